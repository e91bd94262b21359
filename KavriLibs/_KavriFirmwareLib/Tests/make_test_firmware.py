#!/usr/bin/env python3
"""Writes the synthetic firmware folder the image tests read (and the image fuzz target starts from).

usage: make_test_firmware.py [folder]   (default: Firmware beside this script)

Every image is made up here: record checksums are computed by this script, independently of the
reader under test. The output is committed; run again after changing a case.
"""
import os
import random
import sys


def hex_record(address, record_type, data=b""):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, record_type]) + data
    return ":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF) + "\n"


def hex_data(address, data, size=16):
    return "".join(hex_record(address + i, 0, data[i:i + size]) for i in range(0, len(data), size))


HEX_END = hex_record(0, 1)


def s_record(record_type, address, data=b""):
    address_size = {0: 2, 1: 2, 2: 3, 3: 4, 5: 2, 7: 4, 8: 3, 9: 2}[record_type]
    body = bytes([address_size + len(data) + 1]) + address.to_bytes(address_size, "big") + data
    return "S%d" % record_type + body.hex().upper() + "%02X" % (~sum(body) & 0xFF) + "\n"


def chunks(data, size=16):
    return [(i, data[i:i + size]) for i in range(0, len(data), size)]


def cyacd_row(array, row, data):
    body = bytes([array]) + row.to_bytes(2, "big") + len(data).to_bytes(2, "big") + data
    return ":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF) + "\n"


def pattern(seed, size):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(size))


def bank(shared, upper, index, as_srecords=False):
    """A bank file: the shared part at 0 and this bank's part at 0xC000."""
    if as_srecords:
        return (s_record(0, 0, b"bank") + "".join(s_record(1, a, upper[a - 0xC000:a - 0xC000 + 16] if a >= 0xC000
                                                          else shared[a:a + 16])
                                                 for a in list(range(0, len(shared), 16)) +
                                                 list(range(0xC000, 0xC000 + len(upper), 16))) +
                s_record(9, 0))
    return hex_data(0, shared) + hex_data(0xC000, upper) + HEX_END


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                "Firmware")
    os.makedirs(folder, exist_ok=True)
    files = {}

    files["versions.txt"] = (
        "# Versions of the test images, as the image reader looks them up.\n"
        "listed.bin 2.07\n"
        "LISTED.HEX 3\n"
        "pre.hex2 9.9\n"
        "pre.hex 1.2\n"
        "four.h06 6.1\n")

    # Raw binaries: the header carries 01.05 unless versions.txt lists the file.
    files["header.bin"] = b"Version-0105\r\n" + bytes(range(32))
    files["listed.bin"] = b"Version-0105\r\n" + bytes(range(32, 64))
    files["short.bin"] = b"Version-0105\r\n"
    files["plain.bin"] = pattern(1, 64)

    # Intel HEX.
    files["linear.hex"] = hex_record(0, 4, b"\x00\x01") + hex_data(0, pattern(2, 16)) + HEX_END
    files["records.hex"] = (
        hex_record(0, 4, b"\x00\x02") + hex_data(0x10, pattern(3, 8)) +  # 0x20010
        HEX_END +  # the extended address starts again at 0
        hex_record(0, 2, b"\x10\x00") + hex_data(0x20, pattern(4, 4)) +  # 0x10020
        hex_record(0, 5, b"\x00\x01\x23\x45") +  # start address
        hex_record(0, 3, b"\x00\x00\x12\x34") +  # start segment: skipped
        hex_record(0, 4, b"\x01") +  # wrong length: skipped
        hex_data(0x30, pattern(5, 4)) +  # 0x10030
        hex_record(0, 6, b"\x55") +  # unknown type: skipped
        HEX_END)
    files["header.hex"] = "Version-0203\n" + hex_data(0, pattern(6, 16)) + HEX_END
    files["listed.hex"] = "Version-0203\r\n" + hex_data(0, pattern(7, 16)) + HEX_END
    files["pre.hex"] = hex_data(0, pattern(8, 4)) + HEX_END
    files["blank.hex"] = hex_data(0, pattern(9, 16)) + "\n   \r\n" + hex_data(0x10, pattern(10, 16)) + HEX_END + "\n\n"
    bad = hex_data(0, pattern(11, 16))
    files["badsum.hex"] = bad[:-3] + "%02X" % ((int(bad[-3:-1], 16) + 1) & 0xFF) + "\n" + HEX_END
    # One record crosses 0x1000, the edge of the span the tests read; one lies inside.
    files["straddle.hex"] = hex_data(0x0FF8, pattern(12, 16)) + hex_data(0x1010, pattern(13, 16)) + HEX_END

    # S-records: S2 with count 0x14 carries 16 data bytes.
    files["s2.s28"] = s_record(0, 0, b"s2") + s_record(2, 0x012340, pattern(14, 16)) + s_record(8, 0)

    # PSoC rows of 288 bytes; row 0x5F lies below the span that starts at row 0x60.
    header = "1E9602AA0000\n"
    files["rows.cyacd"] = (header + cyacd_row(0, 0x60, pattern(15, 288)) + cyacd_row(0, 0x61, pattern(16, 288)) +
                           cyacd_row(0, 0x5F, pattern(17, 288)))
    files["shortrow.cyacd"] = header + cyacd_row(0, 0x60, pattern(18, 256))

    # Banked images: "<stem>.h03" to "<stem>.h06" share their lower 48 KB.
    shared = pattern(19, 32)
    files["one.h03"] = bank(shared, pattern(20, 32), 3)
    files["nobank3.h04"] = bank(shared, pattern(21, 32), 4)
    files["differ.h03"] = bank(shared, pattern(22, 32), 3)
    files["differ.h04"] = bank(shared[:16] + pattern(23, 16), pattern(24, 32), 4)
    files["four.h03"] = bank(shared, pattern(25, 32), 3)
    files["four.h04"] = bank(shared, pattern(26, 32), 4)
    files["four.h06"] = bank(shared, pattern(27, 32), 6, as_srecords=True)

    # An ARM controller's program as the firmware manager writes it: flash from 0x3000 on.
    files["Skyhop2.hex"] = hex_data(0x3000, pattern(28, 1024)) + HEX_END

    # The direct-write families, under the names of the program's image table.
    files["RoamexBoot.hex"] = hex_data(0, pattern(29, 1500)) + HEX_END
    files["Roamex.hex"] = hex_data(0, pattern(30, 0x2400)) + HEX_END
    files["HelvixExtendedBoot.s19"] = (s_record(0, 0, b"xb") + "".join(
        s_record(3, 0x20000000 + a, chunk) for a, chunk in chunks(pattern(31, 512))) + s_record(7, 0))
    files["HelvixPowerManager.s19"] = (s_record(0, 0, b"pm") + "".join(
        s_record(1, 0x8000 + a, chunk) for a, chunk in chunks(pattern(32, 700))) + s_record(9, 0))
    files["Helvix.s19"] = (s_record(0, 0, b"main") + "".join(
        s_record(3, 0x10000000 + a, chunk) for a, chunk in chunks(pattern(33, 6000))) + s_record(7, 0))
    files["HelvixFpga.rbf"] = pattern(34, 3000)
    # The older interface keeps its first 96 KB: the image reaches 6 KB past them.
    files["Voltaro.s19"] = (s_record(0, 0, b"v") + "".join(
        s_record(2, 0x18000 + a, chunk) for a, chunk in chunks(pattern(35, 0x1800))) + s_record(8, 0))

    # The catalogue's sensor data sheets, as the handheld logger is given them.
    sheets = {
        "Alpha.sds": pattern(40, 700),
        "sensor1.sds": pattern(41, 300),
        "SENSOR7.sds": pattern(42, 200),
        "sensorA.sds": pattern(43, 2500),
        "VexoSensor3.sds": pattern(44, 100),
        "VexoSensorX.sds": pattern(45, 150),
        "empty.sds": b"",
        "VexoSensors_enu.swr": pattern(46, 400),
        "VexoSensors_deu.swr": pattern(47, 350),
        "datasheet.lang": b"enu\r\ndeu\r\n",
        "notes.txt": b"not a data sheet\n",
    }
    for name, content in sheets.items():
        files[os.path.join("DataSheets", name)] = content
    os.makedirs(os.path.join(folder, "DataSheets"), exist_ok=True)

    for name, content in sorted(files.items()):
        mode = "wb" if isinstance(content, bytes) else "w"
        with open(os.path.join(folder, name), mode, newline="" if mode == "w" else None) as out:
            out.write(content)


if __name__ == "__main__":
    main()
