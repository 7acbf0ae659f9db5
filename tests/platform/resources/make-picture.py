#!/usr/bin/env python3
"""Writes picture.png, the 3 x 2 RGBA test picture the platform tests load as resource PNG 5002:
row 0: opaque red, opaque green, fully transparent; row 1: opaque blue, half-transparent white, opaque black."""
import struct
import zlib

rows = [
    [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 0, 0)],
    [(0, 0, 255, 255), (255, 255, 255, 128), (0, 0, 0, 255)],
]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 2, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(raw))
png += chunk(b"IEND", b"")
with open("picture.png", "wb") as out:
    out.write(png)
