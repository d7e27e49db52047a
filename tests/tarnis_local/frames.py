"""Frames of the TCP result channel: little-endian header, body, trailer repeating the length."""

import struct

MAGIC = 0x3C2A2A2A
HEADER = struct.Struct("<IHHI")  # magic, type, reserved, body length
TRAILER = struct.Struct("<I")

STATUS = 1
RESULT = 2
HEART_BEAT = 3
ACK = 4


def encode(body, msg_type, *, trailer=None, length=None, magic=MAGIC, reserved=0):
    """One frame. `trailer` and `length` override the honest values, to send broken frames."""
    if isinstance(body, str):
        body = body.encode("utf-8")
    n = len(body) if length is None else length
    t = n if trailer is None else trailer
    return HEADER.pack(magic, msg_type, reserved, n & 0xFFFFFFFF) + body + TRAILER.pack(t & 0xFFFFFFFF)


def describe(header, body, trailer_bytes):
    """The record of one received or sent frame, as the control API hands it out."""
    magic, msg_type, reserved, length = HEADER.unpack(header)
    trailer = TRAILER.unpack(trailer_bytes)[0] if len(trailer_bytes) == 4 else None
    return {
        "magic": magic,
        "magic_ok": magic == MAGIC,
        "type": msg_type,
        "reserved": reserved,
        "length": length,
        "body": body.decode("utf-8", errors="replace"),
        "trailer": trailer,
        "trailer_ok": trailer == length,
        "size": len(header) + len(body) + len(trailer_bytes),
    }


class FrameReader:
    """Reads whole frames from a blocking socket; a frame whose announced length is beyond
    `max_length` is reported once and ends the reading, since nothing after it can be framed."""

    def __init__(self, sock, max_length=64 * 1024 * 1024):
        self.sock = sock
        self.max_length = max_length

    def _exact(self, n):
        chunks = []
        while n:
            data = self.sock.recv(min(n, 1 << 20))
            if not data:
                return None
            chunks.append(data)
            n -= len(data)
        return b"".join(chunks)

    def read(self):
        """Next frame record, or None at the end of the stream."""
        header = self._exact(HEADER.size)
        if header is None:
            return None
        length = HEADER.unpack(header)[3]
        if length > self.max_length:
            rec = describe(header, b"", b"")
            rec["oversized"] = True
            return rec
        body = self._exact(length)
        if body is None:
            return None
        trailer = self._exact(TRAILER.size)
        if trailer is None:
            return None
        return describe(header, body, trailer)
