"""A scripted device written apart from Tarn's own code: Debian's SPAKE2 and
Noise libraries and a WebSocket client of its own, so that a pairing and a
session against the real server show that the desktop speaks the protocol
as an independent peer reads it.

Usage: python_device.py PORT CODE NAME
Pairs with CODE, opens a session with the key it paired, reads the greeting
and the full state, runs one command and prints one JSON object per line:
  {"step": "paired", "desktop_hello": {...}, "ack": {...}, "close": [code, reason]}
  {"step": "session", "hello": {...}, "slices": [names...], "result": {...}}
Any failure prints {"step": "error", "error": "..."} and exits with 1.
"""
import base64
import hashlib
import json
import os
import socket
import struct
import sys

try:
    from spake2 import SPAKE2_A
    from dissononce.processing.impl.handshakestate import HandshakeState
    from dissononce.processing.impl.symmetricstate import SymmetricState
    from dissononce.processing.impl.cipherstate import CipherState
    from dissononce.processing.handshakepatterns.interactive.XX import XXHandshakePattern
    from dissononce.processing.handshakepatterns.interactive.IK import IKHandshakePattern
    from dissononce.processing.modifiers.psk import PSKPatternModifier
    from dissononce.cipher.chachapoly import ChaChaPolyCipher
    from dissononce.dh.x25519.x25519 import X25519DH
    from dissononce.hash.blake2s import Blake2sHash
except ImportError as error:
    print(f"missing module: {error}", file=sys.stderr)
    sys.exit(3)

PROLOGUE = b"tarn/1"
GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


class WebSocket:
    def __init__(self, port, path):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=15)
        key = base64.b64encode(os.urandom(16))
        request = (
            f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
            f"Connection: Upgrade\r\nSec-WebSocket-Key: {key.decode()}\r\nSec-WebSocket-Version: 13\r\n\r\n"
        )
        self.sock.sendall(request.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise RuntimeError("connection closed during the upgrade")
            head += chunk
        lines = head.decode("latin-1").split("\r\n")
        if " 101 " not in lines[0]:
            raise RuntimeError(f"upgrade refused: {lines[0]}")
        expected = base64.b64encode(hashlib.sha1(key + GUID).digest()).decode()
        headers = {l.split(":", 1)[0].strip().lower(): l.split(":", 1)[1].strip() for l in lines[1:] if ":" in l}
        if headers.get("sec-websocket-accept") != expected:
            raise RuntimeError("bad Sec-WebSocket-Accept")

    def _exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("connection closed mid-frame")
            data += chunk
        return data

    def send(self, opcode, payload):
        header = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def send_binary(self, payload):
        self.send(0x2, payload)

    def recv(self):
        """("binary", bytes), ("text", str) or ("close", code, reason)."""
        message = b""
        kind = None
        while True:
            first, second = self._exact(2)
            opcode = first & 0x0F
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._exact(8))[0]
            payload = self._exact(n)
            if opcode == 0x8:
                code = struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else None
                return ("close", code, payload[2:].decode())
            if opcode == 0x9:
                self.send(0xA, payload)
                continue
            if opcode == 0xA:
                continue
            if opcode in (0x1, 0x2):
                kind = "text" if opcode == 0x1 else "binary"
            message += payload
            if first & 0x80:
                return (kind, message)

    def recv_binary(self):
        item = self.recv()
        if item[0] != "binary":
            raise RuntimeError(f"expected a binary frame, got {item}")
        return item[1]

    def close(self, code=1000):
        self.send(0x8, struct.pack(">H", code))
        try:
            while self.recv()[0] != "close":
                pass
        except RuntimeError:
            pass
        self.sock.close()


def handshake_state():
    return HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), Blake2sHash()), X25519DH())


class Channel:
    """Chunk framing over the Noise transport: each frame seals a flag byte
    (1 = more chunks follow, 0 = last) and one chunk."""

    def __init__(self, send, receive):
        self.send_state = send
        self.receive_state = receive

    def encrypt(self, message):
        chunks = [message[i:i + 65518] for i in range(0, len(message), 65518)] or [b""]
        frames = []
        for i, chunk in enumerate(chunks):
            flag = b"\x01" if i + 1 < len(chunks) else b"\x00"
            frames.append(self.send_state.encrypt_with_ad(b"", flag + chunk))
        return frames

    def read_message(self, ws):
        message = b""
        while True:
            plain = self.receive_state.decrypt_with_ad(b"", ws.recv_binary())
            message += plain[1:]
            if plain[0] == 0:
                return message


def pair(port, code, name, keypair):
    ws = WebSocket(port, "/pair")
    spake = SPAKE2_A(code.encode(), idA=b"tarn-device", idB=b"tarn-desktop")
    ws.send_binary(spake.start())
    psk = spake.finish(ws.recv_binary())

    hs = handshake_state()
    hs.initialize(PSKPatternModifier(3).modify(XXHandshakePattern()), True, PROLOGUE, s=keypair, psks=(psk,))
    buffer = bytearray()
    hs.write_message(b"", buffer)
    ws.send_binary(bytes(buffer))
    payload = bytearray()
    hs.read_message(ws.recv_binary(), payload)
    desktop_hello = json.loads(bytes(payload))
    desktop_key = hs.rs
    buffer = bytearray()
    ciphers = hs.write_message(json.dumps({"name": name, "model": "scripted"}).encode(), buffer)
    ws.send_binary(bytes(buffer))
    channel = Channel(ciphers[0], ciphers[1])
    ack = json.loads(channel.read_message(ws))
    close = ws.recv()
    ws.sock.close()
    print(json.dumps({"step": "paired", "desktop_hello": desktop_hello, "ack": ack, "close": list(close[1:])}),
          flush=True)
    return desktop_key


def session(port, keypair, desktop_key):
    ws = WebSocket(port, "/ws")
    hs = handshake_state()
    hs.initialize(IKHandshakePattern(), True, PROLOGUE, s=keypair, rs=desktop_key)
    buffer = bytearray()
    hs.write_message(b"", buffer)
    ws.send_binary(bytes(buffer))
    ciphers = hs.read_message(ws.recv_binary(), bytearray())
    channel = Channel(ciphers[0], ciphers[1])

    hello = json.loads(channel.read_message(ws))
    slices = []
    for _ in range(13):
        message = json.loads(channel.read_message(ws))
        slices.append(message["slice"]["slice"])
    command = {"type": "command", "id": 1, "cmd": {"cmd": "leave_lobby"}}
    for frame in channel.encrypt(json.dumps(command).encode()):
        ws.send_binary(frame)
    while True:
        message = json.loads(channel.read_message(ws))
        if message.get("type") == "result":
            break
    ws.close()
    print(json.dumps({"step": "session", "hello": hello, "slices": slices, "result": message}), flush=True)


def main():
    port, code, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    keypair = X25519DH().generate_keypair()
    try:
        desktop_key = pair(port, code, name, keypair)
        session(port, keypair, desktop_key)
    except Exception as error:  # report every failure to the test, then fail
        print(json.dumps({"step": "error", "error": f"{type(error).__name__}: {error}"}), flush=True)
        sys.exit(1)


main()
