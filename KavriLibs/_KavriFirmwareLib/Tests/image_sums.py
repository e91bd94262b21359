#!/usr/bin/env python3
"""Sums of an image file, as the device programmer's checksums are defined.

usage: image_sums.py <file> [offset]

Prints the first four little-endian 32-bit words from the offset, then the sum of the bytes and the
sum of the little-endian 32-bit words from the offset to the end, each to 32 bits, in hexadecimal.
"""
import struct
import sys

data = open(sys.argv[1], "rb").read()[int(sys.argv[2], 0) if len(sys.argv) > 2 else 0:]
words = struct.unpack("<%dI" % (len(data) // 4), data[:len(data) // 4 * 4])
print(" ".join("%08x" % w for w in words[:4]))
print("%08x %08x" % (sum(data) & 0xFFFFFFFF, sum(words) & 0xFFFFFFFF))
