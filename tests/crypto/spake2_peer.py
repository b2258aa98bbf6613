"""One side of a SPAKE2 exchange with the Debian SPAKE2 library, for the
crypto tests. Usage: spake2_peer.py SIDE PASSWORD ID_A ID_B PEER_MESSAGE_HEX

The peer's message is known in advance (neither side's message depends on the
other's), so one run prints this side's message and then the key:
  message <hex>
  key <hex>          or   error <exception class>
"""
import sys

try:
    from spake2 import SPAKE2_A, SPAKE2_B
except ImportError as error:
    print(f"missing module: {error}", file=sys.stderr)
    sys.exit(3)


def main():
    side, password, id_a, id_b, peer_hex = sys.argv[1:6]
    kind = SPAKE2_A if side == "A" else SPAKE2_B
    spake = kind(password.encode(), idA=id_a.encode(), idB=id_b.encode())
    print("message", spake.start().hex(), flush=True)
    try:
        key = spake.finish(bytes.fromhex(peer_hex))
    except Exception as error:  # the library signals every refusal by exception
        print("error", type(error).__name__)
        return
    print("key", key.hex())


main()
