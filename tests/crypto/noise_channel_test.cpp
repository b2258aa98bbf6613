// Chunk framing, reassembly and the channel's refusals.
#include "crypto/noise_channel.hpp"

#include <gtest/gtest.h>

#include "crypto/handshakes.hpp"
#include "support/test_device.hpp"

namespace tarn::crypto {
namespace {

// Both ends of one session.
struct ChannelPair {
  NoiseChannel desktop;
  NoiseChannel device;
};

// Runs a whole session handshake with fresh keys, so each call gives channels with new keys and
// counters at their start.
ChannelPair open_session() {
  const KeyPair desktop_key = *generate_keypair();
  tarn::testing::DeviceSession device(tarn::testing::new_device_key(), desktop_key.public_key);
  auto accepted = accept_session_handshake(desktop_key, device.message1());
  auto completed = complete_session_handshake(std::move(accepted->handshake));
  auto device_channel = device.read_message2(completed->message);
  return ChannelPair{std::move(completed->channel), std::move(*device_channel)};
}

Bytes pattern_of(std::size_t size) {
  Bytes bytes(size);
  // The i / 251 term shifts the pattern as it goes on, so it does not repeat every 256 bytes and a
  // lost or misplaced piece changes the comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  return bytes;
}

// Feeds frames to the receiver; the message must come with the last one only.
Bytes receive_all(NoiseChannel& receiver, const std::vector<Bytes>& frames) {
  // Frames must not be empty, since back() is called below; even an empty message is sent as one
  // frame.
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    const auto partial = receiver.decrypt_frame(frames[i]);
    EXPECT_TRUE(partial && !*partial) << "frame " << i;
  }
  auto last = receiver.decrypt_frame(frames.back());
  EXPECT_TRUE(last && *last);
  // On failure an empty message is returned, so the caller's comparison fails instead of an empty
  // result being dereferenced.
  return last && *last ? std::move(**last) : Bytes{};
}

TEST(NoiseChannel, FrameSizesAtTheChunkBoundaries) {
  struct Case {
    std::size_t message;
    std::vector<std::size_t> frames;
  };
  // Each frame adds 17 bytes to its chunk: a flag byte and a 16-byte tag. With frames of at most
  // 65,535 bytes a chunk holds up to 65,518. The last case is 15 full chunks (982,770 bytes) and a
  // rest of 17,230, which makes a frame of 17,247. A message that fills its last chunk exactly
  // gets no empty frame after it.
  const Case cases[] = {
      {0, {17}},
      {1, {18}},
      {65'518, {65'535}},
      {65'519, {65'535, 18}},
      {131'036, {65'535, 65'535}},
      {1'000'000, {65'535, 65'535, 65'535, 65'535, 65'535, 65'535, 65'535, 65'535, 65'535, 65'535, 65'535,
                   65'535, 65'535, 65'535, 65'535, 17'247}},
  };
  // One session serves all cases, so each also starts from the counters and the buffer the
  // previous one left.
  ChannelPair pair = open_session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Bytes message = pattern_of(c.message);
    const auto frames = pair.desktop.encrypt_message(message);
    ASSERT_TRUE(frames);
    std::vector<std::size_t> sizes;
    for (const Bytes& frame : *frames) sizes.push_back(frame.size());
    EXPECT_EQ(sizes, c.frames);
    EXPECT_EQ(receive_all(pair.device, *frames), message);
  }
}

TEST(NoiseChannel, ReplayedReorderedOrAlteredFramesFail) {
  ChannelPair pair = open_session();
  const auto first = pair.device.encrypt_message(as_bytes("one"));
  const auto second = pair.device.encrypt_message(as_bytes("two"));
  // Reordered: the second frame first.
  EXPECT_EQ(pair.desktop.decrypt_frame(second->front()).error().to_string(), "noise: decryption failed");
  // Opens although a frame was refused just before: the receiving counter still stands at this
  // frame.
  ASSERT_TRUE(pair.desktop.decrypt_frame(first->front()));
  // Replayed.
  EXPECT_EQ(pair.desktop.decrypt_frame(first->front()).error().to_string(), "noise: decryption failed");
  // Altered.
  Bytes altered = second->front();
  altered[0] ^= 1;
  EXPECT_EQ(pair.desktop.decrypt_frame(altered).error().to_string(), "noise: decryption failed");
  // Short and long.
  EXPECT_EQ(pair.desktop.decrypt_frame({}).error().kind(), CryptoError::Kind::Noise);
  // One byte less than a tag.
  EXPECT_EQ(pair.desktop.decrypt_frame(Bytes(15, 0)).error().kind(), CryptoError::Kind::Noise);
  // One byte more than the largest frame.
  EXPECT_EQ(pair.desktop.decrypt_frame(Bytes(65'536, 0)).error().kind(), CryptoError::Kind::Noise);
  // The untouched frame still reads: failures did not move the counter.
  EXPECT_EQ(**pair.desktop.decrypt_frame(second->front()), Bytes({'t', 'w', 'o'}));
}

// A desktop channel whose peer is a bare sending cipher, so that the test can
// seal plaintexts our own sender never makes.
struct RawPeer {
  CipherState send;
  NoiseChannel desktop;

  // Seals the parts as one plaintext without adding or checking a flag byte; the caller passes the
  // flag as the first part. Each call moves the sending counter, so frames must be fed to the
  // desktop in the order they were made.
  Bytes frame(std::initializer_list<ByteView> plaintext) {
    std::size_t size = 0;
    for (const ByteView part : plaintext) size += part.size();
    Bytes out(size + kTagSize);
    EXPECT_TRUE(send.seal({}, plaintext, out));
    return out;
  }
};

// Does the two-message handshake by hand, because the raw sending cipher is needed here in place
// of a finished device channel. Each side must read the other's message before both can split.
RawPeer raw_peer() {
  const KeyPair desktop_key = *generate_keypair();
  HandshakeConfig device_config = initiator_config(kPatternIK, tarn::testing::new_device_key());
  device_config.remote_static = desktop_key.public_key;
  auto device = HandshakeState::create(std::move(device_config));
  auto desktop = HandshakeState::create(responder_config(kPatternIK, desktop_key));
  desktop->read_message(*device->write_message({}));
  device->read_message(*desktop->write_message({}));
  // Only the device's sending half is kept, so this peer cannot read replies.
  return RawPeer{std::move(device->split()->send), NoiseChannel(std::move(*desktop->split()))};
}

// Flag 1 says that more chunks follow, flag 0 that this chunk ends the message.
const std::uint8_t kMore[] = {1};
const std::uint8_t kLast[] = {0};

TEST(NoiseChannel, EmptyFrameAndBadChunkFlag) {
  RawPeer peer = raw_peer();
  // The frame itself decrypts, so the receiving counter moves on with the sender's and the next
  // frame still opens, unlike after a failed tag.
  EXPECT_EQ(peer.desktop.decrypt_frame(peer.frame({})).error().to_string(), "empty frame");
  const std::uint8_t two[] = {2};
  EXPECT_EQ(peer.desktop.decrypt_frame(peer.frame({two, as_bytes("ab")})).error().to_string(), "bad chunk flag");
  // The chunk of the refused frame stays in the reassembly buffer.
  EXPECT_EQ(**peer.desktop.decrypt_frame(peer.frame({kLast, as_bytes("c")})), Bytes({'a', 'b', 'c'}));
}

TEST(NoiseChannel, ChunksReassembleInOrderAndTheNextMessageStartsEmpty) {
  RawPeer peer = raw_peer();
  EXPECT_FALSE(*peer.desktop.decrypt_frame(peer.frame({kMore, as_bytes("he")})));
  // A chunk with no bytes is accepted; it adds nothing and does not end the message.
  EXPECT_FALSE(*peer.desktop.decrypt_frame(peer.frame({kMore, as_bytes("")})));
  EXPECT_EQ(**peer.desktop.decrypt_frame(peer.frame({kLast, as_bytes("llo")})), Bytes({'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(**peer.desktop.decrypt_frame(peer.frame({kLast, as_bytes("x")})), Bytes({'x'}));
}

TEST(NoiseChannel, ReassemblyIsCappedAt16MiB) {
  ChannelPair pair = open_session();
  // The cap is inclusive: a message of exactly kMaxMessage bytes is delivered.
  const Bytes largest(kMaxMessage, 0x5a);
  const auto frames = pair.device.encrypt_message(largest);
  ASSERT_TRUE(frames);
  EXPECT_EQ(receive_all(pair.desktop, *frames).size(), kMaxMessage);

  const auto too_large = pair.device.encrypt_message(Bytes(kMaxMessage + 1, 0x5a));
  // The sender does not apply the cap; only the receiving side refuses.
  ASSERT_TRUE(too_large);
  // All frames but the last stay within the cap together: 256 full chunks are 16,772,608 bytes,
  // leaving 4,608 below 16 MiB, and the last chunk brings 4,609.
  for (std::size_t i = 0; i + 1 < too_large->size(); ++i) ASSERT_TRUE(pair.desktop.decrypt_frame((*too_large)[i]));
  const auto refused = pair.desktop.decrypt_frame(too_large->back());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "message too large");
}

TEST(NoiseChannel, OversizeCheckLeavesPendingAsItWas) {
  RawPeer peer = raw_peer();
  const Bytes chunk(kMaxChunk, 7);
  std::size_t pending = 0;
  // Fills the buffer with as many whole chunks as fit, so that less than one chunk of room is
  // left.
  while (pending + kMaxChunk <= kMaxMessage) {
    ASSERT_TRUE(peer.desktop.decrypt_frame(peer.frame({kMore, chunk})));
    pending += kMaxChunk;
  }
  // One byte more than the room left, and still a valid chunk size, so only the cap can refuse it.
  const Bytes overflow(kMaxMessage - pending + 1, 7);
  EXPECT_EQ(peer.desktop.decrypt_frame(peer.frame({kLast, overflow})).error().to_string(), "message too large");
  // Exactly up to the cap still fits afterwards.
  const auto message = peer.desktop.decrypt_frame(peer.frame({kLast, Bytes(kMaxMessage - pending, 7)}));
  ASSERT_TRUE(message && *message);
  // The full size shows that the refused chunk was neither added nor took the pending ones with
  // it.
  EXPECT_EQ((*message)->size(), kMaxMessage);
}

// One huge message must not leave every later message with a buffer of its
// size: a message's buffer stays a small multiple of the message.
TEST(NoiseChannel, AfterALargeMessageSmallerOnesGetBuffersOfTheirOwnSize) {
  ChannelPair pair = open_session();
  const auto largest = pair.device.encrypt_message(Bytes(kMaxMessage, 0x5a));
  ASSERT_TRUE(largest);
  EXPECT_EQ(receive_all(pair.desktop, *largest).size(), kMaxMessage);

  // The sizes run from the smallest message of two chunks to just over kMaxReserve, so each one is
  // put together from several frames.
  for (const std::size_t size : {kMaxChunk + 1, 3 * kMaxChunk, 300 * std::size_t{1000}, kMaxReserve + 1}) {
    const auto frames = pair.device.encrypt_message(pattern_of(size));
    ASSERT_TRUE(frames);
    const Bytes message = receive_all(pair.desktop, *frames);
    EXPECT_EQ(message, pattern_of(size));
    // For a message of kMaxChunk + 1 bytes the bound is 196,556 bytes, far below the 16 MiB a kept
    // buffer would hold.
    EXPECT_LE(message.capacity(), 2 * size + kMaxChunk) << size;
  }
}

TEST(NoiseChannel, ALimitedChannelRefusesALargerMessageAtItsFirstChunkPastTheLimit) {
  constexpr std::size_t kLimit = 100 * 1000;
  struct Case {
    std::size_t size;
    std::size_t frames_taken;  // before the refusal; all of them for a message within the limit
  };
  // A limit of 100,000 takes one full chunk of 65,518 and 34,482 bytes more. One byte over is
  // refused at the second frame. Five chunks are refused there too, as 131,036 is already past the
  // limit, without waiting for the other three.
  const Case cases[] = {
      {kLimit, 2},
      {kLimit + 1, 1},
      {kMaxChunk, 1},
      {5 * kMaxChunk, 1},
  };
  for (const Case& c : cases) {
    // A new session for each case, because a refused message leaves its earlier chunks pending.
    ChannelPair pair = open_session();
    pair.desktop.limit_incoming(kLimit);
    const auto frames = pair.device.encrypt_message(pattern_of(c.size));
    ASSERT_TRUE(frames);
    for (std::size_t i = 0; i < frames->size(); ++i) {
      auto step = pair.desktop.decrypt_frame((*frames)[i]);
      if (c.size <= kLimit) {
        ASSERT_TRUE(step) << c.size;
        // The message appears with the last frame and not sooner.
        EXPECT_EQ(step->has_value(), i + 1 == frames->size()) << c.size;
      } else if (i < c.frames_taken) {
        ASSERT_TRUE(step) << c.size;
      } else {
        ASSERT_FALSE(step) << c.size;
        EXPECT_EQ(step.error().to_string(), "message too large");
        // The rest of a refused message is not fed in.
        break;
      }
    }
  }
}

}  // namespace
}  // namespace tarn::crypto
