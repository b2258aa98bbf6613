// Heap bytes in use per side of a benchmark that runs servers and their
// clients in one process. Every operator new and every OpenSSL allocation
// carries a small header naming the side of the thread that made it, so that
// a free on any thread gives the bytes back to the side that took them.
//
// This header replaces the global allocation functions: include it in the one
// source file of a benchmark program, and call count_openssl_heap() first in
// main, before OpenSSL allocates anything.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <openssl/crypto.h>

namespace tarn::bench {

enum class HeapSide : std::uint8_t { Server = 0, Client = 1 };

namespace heap_detail {

// Room for the size, the side and the distance back to the block, keeping
// malloc's 16-byte alignment.
inline constexpr std::size_t kHeader = 16;

struct Header {
  std::uint64_t size;
  std::uint32_t side;
  std::uint32_t offset;  // from the block's start to the bytes handed out
};
static_assert(sizeof(Header) == kHeader);

inline std::atomic<std::int64_t> in_use[2];
inline thread_local HeapSide thread_side = HeapSide::Server;

inline void* take(std::size_t size, std::size_t alignment = kHeader) {
  const std::size_t offset = alignment > kHeader ? alignment : kHeader;
  void* block = alignment > kHeader ? std::aligned_alloc(alignment, (size + offset + alignment - 1) / alignment * alignment)
                                    : std::malloc(size + offset);
  if (block == nullptr) return nullptr;
  auto* bytes = static_cast<unsigned char*>(block) + offset;
  const auto side = static_cast<std::uint32_t>(thread_side);
  const Header header{size, side, static_cast<std::uint32_t>(offset)};
  std::memcpy(bytes - kHeader, &header, kHeader);
  in_use[side].fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  return bytes;
}

inline Header header_of(void* bytes) {
  Header header{};
  std::memcpy(&header, static_cast<unsigned char*>(bytes) - kHeader, kHeader);
  return header;
}

inline void give(void* bytes) {
  if (bytes == nullptr) return;
  const Header header = header_of(bytes);
  in_use[header.side].fetch_sub(static_cast<std::int64_t>(header.size), std::memory_order_relaxed);
  std::free(static_cast<unsigned char*>(bytes) - header.offset);
}

inline void* take_or_throw(std::size_t size, std::size_t alignment = kHeader) {
  void* bytes = take(size, alignment);
  if (bytes == nullptr) throw std::bad_alloc();
  return bytes;
}

inline void* openssl_take(std::size_t size, const char*, int) { return take(size); }
inline void openssl_give(void* bytes, const char*, int) { give(bytes); }
inline void* openssl_resize(void* bytes, std::size_t size, const char*, int) {
  if (bytes == nullptr) return take(size);
  void* moved = take(size);
  if (moved == nullptr) return nullptr;
  const std::size_t kept = header_of(bytes).size;
  std::memcpy(moved, bytes, kept < size ? kept : size);
  give(bytes);
  return moved;
}

}  // namespace heap_detail

// The side whose count the calling thread's allocations go to (Server
// unless set).
inline void set_heap_side(HeapSide side) { heap_detail::thread_side = side; }

inline std::int64_t heap_in_use(HeapSide side) {
  return heap_detail::in_use[static_cast<std::size_t>(side)].load(std::memory_order_relaxed);
}

// False when OpenSSL had already allocated and keeps its own functions.
inline bool count_openssl_heap() {
  return CRYPTO_set_mem_functions(heap_detail::openssl_take, heap_detail::openssl_resize,
                                  heap_detail::openssl_give) == 1;
}

}  // namespace tarn::bench

void* operator new(std::size_t size) { return tarn::bench::heap_detail::take_or_throw(size); }
void* operator new[](std::size_t size) { return tarn::bench::heap_detail::take_or_throw(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return tarn::bench::heap_detail::take_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return tarn::bench::heap_detail::take_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return tarn::bench::heap_detail::take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return tarn::bench::heap_detail::take(size); }
void operator delete(void* bytes) noexcept { tarn::bench::heap_detail::give(bytes); }
void operator delete[](void* bytes) noexcept { tarn::bench::heap_detail::give(bytes); }
void operator delete(void* bytes, std::size_t) noexcept { tarn::bench::heap_detail::give(bytes); }
void operator delete[](void* bytes, std::size_t) noexcept { tarn::bench::heap_detail::give(bytes); }
void operator delete(void* bytes, std::align_val_t) noexcept { tarn::bench::heap_detail::give(bytes); }
void operator delete[](void* bytes, std::align_val_t) noexcept { tarn::bench::heap_detail::give(bytes); }
void operator delete(void* bytes, std::size_t, std::align_val_t) noexcept { tarn::bench::heap_detail::give(bytes); }
void operator delete[](void* bytes, std::size_t, std::align_val_t) noexcept { tarn::bench::heap_detail::give(bytes); }
void operator delete(void* bytes, const std::nothrow_t&) noexcept { tarn::bench::heap_detail::give(bytes); }
void operator delete[](void* bytes, const std::nothrow_t&) noexcept { tarn::bench::heap_detail::give(bytes); }
