#!/usr/bin/env python3
"""Prints the 488-byte instrument calibration block of the calibration tests, packed with Python's
struct module, as C++ string-literal lines of hexadecimal digits for QByteArray::fromHex.

Layout, little-endian: magic 0x74C5, length 488, 4 zero bytes; four 112-byte slots (IndUnits, DepUnits,
coefficient count, zero, 8 doubles, creation time in signed ms since 1970 UTC, 16 UTF-16 name units);
then four doubles of a two-point calibration.
With --seed FILE it also writes the block to FILE (the fuzz target's seed)."""
import struct
import sys
from datetime import datetime, timezone

SLOTS = {
    1: ("ABCDEFGHIJKLMNOPQRST", 1281, 1280, [1.5, -2.0, 0.25],
        datetime(2026, 1, 5, 10, 0, tzinfo=timezone.utc)),
    3: ("Z\u00e9ro", 4096, 4097, [0.5 * k for k in range(1, 9)],
        datetime(1970, 1, 1, tzinfo=timezone.utc)),
}
TRAILER = (1.0, 2.0, 11.0, 42.0)


def slot(entry):
    if entry is None:
        return bytes(112)
    name, ind, dep, coefficients, created = entry
    units = name.encode("utf-16-le")[:32]
    ms = int(created.timestamp() * 1000)
    padded = coefficients + [0.0] * (8 - len(coefficients))
    out = struct.pack("<HHHH8dq32s", ind, dep, len(coefficients), 0, *padded, ms, units)
    assert len(out) == 112
    return out


def block():
    out = struct.pack("<HHI", 0x74C5, 488, 0)
    for k in range(4):
        out += slot(SLOTS.get(k))
    out += struct.pack("<4d", *TRAILER)
    assert len(out) == 488
    return out


def main():
    data = block()
    hexdigits = data.hex()
    for i in range(0, len(hexdigits), 96):
        print('"%s"' % hexdigits[i:i + 96])
    if len(sys.argv) == 3 and sys.argv[1] == "--seed":
        with open(sys.argv[2], "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
