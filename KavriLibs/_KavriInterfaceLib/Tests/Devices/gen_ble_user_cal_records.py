#!/usr/bin/env python3
"""Prints the records of the wireless-interface record tests, packed with Python's struct module, as
hexadecimal text for QByteArray::fromHex.

Layout, little-endian: a two-point record is the byte 1, the measurement ID byte and four 32-bit floats
(raw 1, calibrated 1, raw 2, calibrated 2), 18 bytes; an offset-zero record is the byte 2, the
measurement ID byte and one 32-bit float, 6 bytes. The stored constant is one double; a factory
calibration is groups of four 32-bit floats (raw 1, calibrated 1, raw 2, calibrated 2), or, from a sensor
on a port, 16.16 fixed-point 32-bit integers.
With --seed FOLDER it also writes the fuzz target's seeds into FOLDER."""
import os
import struct
import sys


def two_point(measurement_id, raw1, cal1, raw2, cal2):
    out = struct.pack("<BB4f", 1, measurement_id, raw1, cal1, raw2, cal2)
    assert len(out) == 18
    return out


def offset_zero(measurement_id, offset):
    out = struct.pack("<BBf", 2, measurement_id, offset)
    assert len(out) == 6
    return out


# The test sensor's channel: measurement 1 with a two-point calibration and an offset zero, then
# measurement 2 with a two-point calibration only.
CASES = {
    "two_point": two_point(1, 0.25, 1.5, 3.0, 42.125),
    "offset_zero": offset_zero(1, -0.75),
    "rounded": two_point(7, 0.1, -2.2, 1e-3, 65504.5),
    "channel": two_point(1, 0.5, 10.0, 2.5, 30.0) + offset_zero(1, 0.2) + two_point(2, -1.0, -5.0, 1.0, 5.0),
    "constant": struct.pack("<d", 0.1234),
    "factory": struct.pack("<8f", 0.5, 10.0, 2.5, 30.0, -1.0, -5.0, 1.0, 5.0),
    "factory_equal_raw": struct.pack("<8f", 0.5, 10.0, 2.5, 30.0, 0.5, 10.0, 0.5, 30.0),
    "factory_equal_calibrated": struct.pack("<4f", 0.5, 10.0, 2.5, 10.0),
    "fixed_point": struct.pack("<4i", 65536, -32768, 196608, 6553600),
}


def main():
    for name, data in CASES.items():
        print('%s: "%s"' % (name, data.hex()))
    if len(sys.argv) == 3 and sys.argv[1] == "--seed":
        folder = sys.argv[2]
        os.makedirs(folder, exist_ok=True)
        for name in ("two_point", "offset_zero", "channel"):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(CASES[name])


if __name__ == "__main__":
    main()
