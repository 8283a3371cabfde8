#!/usr/bin/env python3
"""Checks the picture beside the installer's first and last pages as NSIS loads it: an
uncompressed 24-bit BMP of twice the pages' 164x314, white, with the logo in the upper third.
    check-wizard-bitmap.py FILE"""
import struct
import sys

data = open(sys.argv[1], "rb").read()
assert data[:2] == b"BM", "not a BMP"
offset = struct.unpack_from("<I", data, 10)[0]
width, height, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
assert (width, height) == (328, 628), f"{width}x{height}, not 328x628"
assert (bits, compression) == (24, 0), f"{bits} bits, compression {compression}"
row = (width * 3 + 3) // 4 * 4


def pixel(x, y):  # y from the top; the rows are stored bottom up, blue first
    at = offset + (height - 1 - y) * row + x * 3
    blue, green, red = data[at : at + 3]
    return red, green, blue


white = (255, 255, 255)
for corner in [(0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)]:
    assert pixel(*corner) == white, f"{corner}: {pixel(*corner)}, not white"
logo = [pixel(x, height // 3) for x in range(width)]
assert sum(colour != white for colour in logo) > width // 2, "no logo across the upper third"
assert all(pixel(x, height * 3 // 4) == white for x in range(width)), "the lower part is not white"
print(f"{sys.argv[1]}: {width}x{height}, {bits} bits, the logo in the upper third")
