#!/usr/bin/env python3
"""The spectrometer calibration file of the settings tests, packed with Python's struct module.

Layout, little-endian: uint32 signature 0x469AC327, uint32 pixel count n, then n doubles of the
reference, n of the dark and n of the wavelengths (24 n + 8 bytes).
Prints the size and SHA-256 of the tests' file. With --write FILE [N] it writes a file of N pixels
(the tests' pattern; a fuzz seed); with --read FILE it prints the count and the first values of a file.
"""
import hashlib
import struct
import sys

SIGNATURE = 0x469AC327


def pattern(n):
    reference = [50.0 + i / 100.0 for i in range(n)]
    dark = [1.0 + i / 1000.0 for i in range(n)]
    wavelengths = [350.0 + 0.5 * i for i in range(n)]
    return reference, dark, wavelengths


def pack(reference, dark, wavelengths):
    n = len(reference)
    assert len(dark) == n and len(wavelengths) == n
    return struct.pack("<II", SIGNATURE, n) + struct.pack("<%dd" % (3 * n), *reference, *dark, *wavelengths)


def read(data):
    signature, n = struct.unpack_from("<II", data, 0)
    values = struct.unpack_from("<%dd" % (3 * n), data, 8)
    return signature, n, values[:n], values[n:2 * n], values[2 * n:]


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--write":
        n = int(sys.argv[3]) if len(sys.argv) > 3 else 1024
        with open(sys.argv[2], "wb") as out:
            out.write(pack(*pattern(n)))
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--read":
        with open(sys.argv[2], "rb") as f:
            signature, n, reference, dark, wavelengths = read(f.read())
        print("signature=%08x n=%d reference[0]=%r dark[0]=%r wavelength[0]=%r"
              % (signature, n, reference[0], dark[0], wavelengths[0]))
        return
    data = pack(*pattern(1024))
    print("size", len(data))
    print("sha256", hashlib.sha256(data).hexdigest())
    print("reference[1023]", repr(pattern(1024)[0][1023]), "dark[1023]", repr(pattern(1024)[1][1023]))


if __name__ == "__main__":
    main()
