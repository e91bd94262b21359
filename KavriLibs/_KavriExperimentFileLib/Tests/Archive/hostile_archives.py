#!/usr/bin/env python3
"""Writes the hostile document archives that opening a document must refuse, one file per case.

Usage: hostile_archives.py <folder> [case ...]

The records are packed by hand (struct), so that each archive carries exactly the flaw it is named
after: names that leave the folder, a link entry, sizes far beyond what is stored, entries that share
their stored bytes, more entries than a document may hold, an entry that inflates past its size,
entries that inflate a thousandfold (each within its own cap, or each within the first megabyte
that may inflate freely), entries that together declare more than a document may hold, a "main.xml"
larger than any document's or than its data files allow, a special file, a method no reader has, and
a "main.xml" of more nodes than a document's tree may hold.

One case is no hostile archive but the neighbour of one: "main_scaled_fits" holds a "main.xml" past
the cap of a document without data files, which its 200 data files allow.
"""
import os
import random
import struct
import sys
import zlib

LOCAL = 0x04034B50
CENTRAL = 0x02014B50
END = 0x06054B50
ZIP64_END = 0x06064B50
ZIP64_LOCATOR = 0x07064B50
STORE, DEFLATE = 0, 8
UNIX = 3 << 8
REGULAR = 0o100644 << 16
LINK = 0o120777 << 16
FIFO = 0o010644 << 16
UNKNOWN_METHOD = 98


def deflate(data, level=6):
    packer = zlib.compressobj(level, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


class Entry:
    def __init__(self, name, data=b"", method=DEFLATE, attributes=REGULAR, declared=None):
        self.name = name.encode("utf-8") if isinstance(name, str) else name
        self.crc = zlib.crc32(data)
        self.size = len(data) if declared is None else declared
        self.stored = deflate(data) if method == DEFLATE else data
        self.method = method
        self.attributes = attributes
        self.offset = 0


def zip64_extra(entry):
    return struct.pack("<HHQQQ", 1, 24, entry.size, len(entry.stored), entry.offset)


def wide(entry):
    return entry.size >= 0xFFFFFFFF or len(entry.stored) >= 0xFFFFFFFF


def local_header(entry):
    if wide(entry):
        extra = struct.pack("<HHQQ", 1, 16, entry.size, len(entry.stored))
        sizes = (0xFFFFFFFF, 0xFFFFFFFF)
    else:
        extra = b""
        sizes = (len(entry.stored), entry.size)
    return (struct.pack("<IHHHHHIIIHH", LOCAL, 45, 0, entry.method, 0, 0, entry.crc, sizes[0], sizes[1],
                        len(entry.name), len(extra)) + entry.name + extra)


def central_record(entry):
    if wide(entry):
        extra = zip64_extra(entry)
        sizes = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
    else:
        extra = b""
        sizes = (len(entry.stored), entry.size, entry.offset)
    return (struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, UNIX | 45, 45, 0, entry.method, 0, 0, entry.crc,
                        sizes[0], sizes[1], len(entry.name), len(extra), 0, 0, 0, entry.attributes,
                        sizes[2]) + entry.name + extra)


def end_records(count, directory_offset, directory_size):
    zip64 = count >= 0xFFFF
    out = b""
    if zip64:
        zip64_at = directory_offset + directory_size
        out += struct.pack("<IQHHIIQQQQ", ZIP64_END, 44, 45, 45, 0, 0, count, count, directory_size,
                           directory_offset)
        out += struct.pack("<IIQI", ZIP64_LOCATOR, 0, zip64_at, 1)
        count = 0xFFFF
    return out + struct.pack("<IHHHHIIH", END, 0, 0, count, count, directory_size, directory_offset, 0)


def archive(entries, shared_local=None):
    """The archive bytes; with shared_local, every central record points at that one local entry."""
    parts = []
    size = 0
    if shared_local is not None:
        shared_local.offset = 0
        parts = [local_header(shared_local), shared_local.stored]
        size = sum(len(part) for part in parts)
        for entry in entries:
            entry.offset = 0
    else:
        for entry in entries:
            entry.offset = size
            parts += [local_header(entry), entry.stored]
            size += len(parts[-2]) + len(parts[-1])
    directory = b"".join(central_record(entry) for entry in entries)
    return b"".join(parts) + directory + end_records(len(entries), size, len(directory))


def main_xml():
    return Entry("main.xml", b"<KinejumpExperiment/>\n")


def overlap_bomb():
    # The full-overlap bomb: a hundred names over one stored kernel of 10 MB of zeros.
    kernel = bytes(10 << 20)
    shared = Entry("data/kernel", kernel)
    entries = []
    for i in range(100):
        entry = Entry("data/bomb_%03d" % i, b"")
        entry.crc, entry.size, entry.stored = shared.crc, shared.size, shared.stored
        entries.append(entry)
    return archive(entries, shared_local=shared)


def shared_data():
    # Two data files over the one stored copy of the first.
    first = Entry("data/Z_00000001_1.tmp", b"0123456789" * 100)
    second = Entry("data/Z_00000002_1.tmp", b"")
    second.crc, second.size, second.stored = first.crc, first.size, first.stored
    return archive([first, second], shared_local=first)


def declared_huge():
    # 10 MB of bytes that deflate cannot shrink, declaring 100 GB once inflated.
    data = random.Random(66).randbytes(10 << 20)
    return archive([main_xml(), Entry("data/huge.tmp", data, method=STORE, declared=100 << 30)])


def gf2_times(matrix, vector):
    total, row = 0, 0
    while vector:
        if vector & 1:
            total ^= matrix[row]
        vector >>= 1
        row += 1
    return total


def crc32_combine(crc1, crc2, length2):
    """zlib's crc32_combine: the CRC of two blocks from theirs, without reading the second again."""
    odd = [0xEDB88320] + [1 << n for n in range(31)]
    even = [gf2_times(odd, odd[n]) for n in range(32)]
    odd = [gf2_times(even, even[n]) for n in range(32)]
    while True:
        even = [gf2_times(odd, odd[n]) for n in range(32)]
        if length2 & 1:
            crc1 = gf2_times(even, crc1)
        length2 >>= 1
        if not length2:
            break
        odd = [gf2_times(even, even[n]) for n in range(32)]
        if length2 & 1:
            crc1 = gf2_times(odd, crc1)
        length2 >>= 1
        if not length2:
            break
    return crc1 ^ crc2


def zero_stream(mebibytes):
    """Deflated zeros, built from one flushed megabyte repeated: the stream of `mebibytes` MiB of zeros
    without compressing them all, and its CRC."""
    chunk = bytes(1 << 20)
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = packer.compress(chunk) + packer.flush(zlib.Z_FULL_FLUSH)
    again = packer.compress(chunk) + packer.flush(zlib.Z_FULL_FLUSH)
    assert first == again
    stream = first * mebibytes + packer.flush()
    crc, power, length, left = 0, zlib.crc32(chunk), len(chunk), mebibytes
    while left:
        if left & 1:
            crc = crc32_combine(crc, power, length)
        power, length, left = crc32_combine(power, power, length), length * 2, left >> 1
    return stream, crc


def zero_entry(name, mebibytes, stream_and_crc=None):
    stream, crc = stream_and_crc or zero_stream(mebibytes)
    entry = Entry(name, b"")
    entry.crc, entry.size, entry.stored = crc, mebibytes << 20, stream
    return entry


ZERO_MEBIBYTE = zero_stream(1)


def three_entry_bomb():
    # 9.8 MB holding three entries of 3.36 GB each: every entry below the per-entry cap, 10 GB in all.
    zeros = zero_stream(3204)
    return archive([main_xml()] + [zero_entry("data/Z_0000000%d_1.tmp" % i, 3204, zeros) for i in range(3)])


def oversized_main():
    # A "main.xml" of 20 MiB that deflates only some 80 to 1: far more text than any document holds.
    block = random.Random(7).choice
    text = "".join(block("abcdefghij <>/=\"") for _ in range(16384)).encode()
    return archive([Entry("main.xml", (text * 1281)[:20 << 20])])


def total_too_large():
    # Two entries of 8.5 GiB each, stored (their declared sizes beyond what they hold) just beyond the
    # ratio that would refuse them alone: 17 GiB together.
    data = random.Random(17).randbytes(9 << 20)
    return archive([main_xml()] + [Entry("data/Z_0000000%d_1.tmp" % i, data, method=STORE,
                                         declared=(17 << 30) // 2) for i in range(2)])


def description(mebibytes, seed):
    # Text that deflates some 80 to 1, as a document's description does.
    block = random.Random(seed).choice
    text = "".join(block("abcdefghij <>/=\"") for _ in range(16384)).encode()
    return (text * (mebibytes * 64 + 1))[:mebibytes << 20]


def main_with_data_files(mebibytes, files):
    # A "main.xml" of that size beside that many data files: the cap is 16 MiB and 8 KiB a file.
    return archive([Entry("main.xml", description(mebibytes, 11))] +
                   [Entry("data/Z_%08x_1.tmp" % i, b"12345678") for i in range(files)])


def too_many_nodes():
    # A million and one empty elements and the root: more nodes than a document without data files has.
    return archive([Entry("main.xml", b"<KinejumpExperiment>" + b"<a/>" * 1000001 + b"</KinejumpExperiment>")])


def understated():
    entry = Entry("data/a.tmp", bytes(1 << 20))
    entry.size = 10
    return archive([main_xml(), entry])


CASES = {
    "parent_folder": lambda: archive([main_xml(), Entry("../x", b"outside")]),
    "parent_inside_path": lambda: archive([main_xml(), Entry("data/../../x", b"outside")]),
    "absolute_path": lambda: archive([main_xml(), Entry("/abs", b"outside")]),
    "backslash": lambda: archive([main_xml(), Entry("a\\b", b"outside")]),
    "link_entry": lambda: archive([main_xml(), Entry("data/link", b"../../outside", attributes=LINK)]),
    "declared_huge": declared_huge,
    "overlap_bomb": overlap_bomb,
    "shared_data": shared_data,
    "too_many_entries": lambda: archive([Entry("e%05d" % i, b"", method=STORE) for i in range(65537)]),
    "understated_size": understated,
    "three_entry_bomb": three_entry_bomb,
    "ratio_bomb": lambda: archive([main_xml(), zero_entry("data/Z_00000001_1.tmp", 200)]),
    "oversized_main": oversized_main,
    "total_too_large": total_too_large,
    "main_scaled_fits": lambda: main_with_data_files(17, 200),
    "main_scaled_over": lambda: main_with_data_files(17, 100),
    "special_file": lambda: archive([main_xml(), Entry("data/pipe", b"", attributes=FIFO)]),
    "unknown_method": lambda: archive([main_xml(), Entry("data/Z_00000001_1.tmp", b"abcdef",
                                                           method=UNKNOWN_METHOD)]),
    "too_many_nodes": too_many_nodes,
    "many_small_bombs": lambda: archive([main_xml()] + [zero_entry("data/Z_%08x_1.tmp" % i, 1, ZERO_MEBIBYTE)
                                                        for i in range(2000)]),
}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name in sys.argv[2:] or sorted(CASES):
        with open(os.path.join(folder, name + ".kj"), "wb") as out:
            out.write(CASES[name]())


if __name__ == "__main__":
    main()
