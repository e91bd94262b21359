#!/usr/bin/env python3
"""Random Intel HEX and S-record images, with what two independent readers make of a span of each.

usage: image_oracles.py <folder> <seed> <images per format>

The images are made by srec_cat (Intel HEX with extended linear addresses, S1, S2 and S3 records from
several segments) and by objcopy (one block as Intel HEX and as S3 records). For every image the folder
gets <image>.srec_cat.bin, the span base..base+size-1 as srec_cat reads it, and <image>.intelhex.bin,
the same as python3-intelhex reads it (S-records go through objcopy to Intel HEX first): gaps hold the
fill byte and each ends after the highest byte in the span. cases.txt lists "name base size fill".
Segments and spans lie on 16-byte bounds and records hold at most 16 bytes, so no record crosses an
edge of the span.
"""
import os
import random
import subprocess
import sys

from intelhex import IntelHex

SRECORD_FORMATS = [
    # name, srec_cat format, address length, lowest address, address room
    ("hex", "-intel", 4, 0x0, 0x40000),
    ("s19", "-motorola", 2, 0x0, 0x10000),
    ("s28", "-motorola", 3, 0x100000, 0x40000),
    ("s37", "-motorola", 4, 0x10000000, 0x40000),
]


def run(*args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        sys.exit("%s failed:\n%s" % (" ".join(args), done.stdout.decode(errors="replace")))


def segments(rng, low, room):
    """Non-overlapping 16-byte aligned blocks of random bytes: [(address, bytes)]."""
    taken = []
    for _ in range(rng.randint(1, 6)):
        length = 16 * rng.randint(1, 48)
        address = low + 16 * rng.randrange((room - length) // 16)
        if all(address + length <= a or address >= a + len(d) for a, d in taken):
            taken.append((address, bytes(rng.randrange(256) for _ in range(length))))
    return sorted(taken)


def span(rng, blocks):
    """Starts near a block, before it or inside it, and may reach past the last one."""
    address, data = rng.choice(blocks)
    base = max(0, 16 * ((address + rng.randint(-0x200, len(data) // 2)) // 16))
    last = blocks[-1][0] + len(blocks[-1][1])
    size = 16 * rng.randint(1, max(1, (last - base + 0x200) // 16))
    return base, size


def srec_cat_span(folder, name, fmt, base, size, fill, empty):
    out = os.path.join(folder, name + ".srec_cat.bin")
    if empty:
        # Nothing to fill up to: srec_cat would take the whole address space.
        open(out, "wb").close()
        return
    source = [os.path.join(folder, name), fmt, "-crop", hex(base), hex(base + size), "-offset", hex(-base)]
    run("srec_cat", *source, "-fill", hex(fill), "0", "-maximum-address", *source, "-o", out, "-binary")


def intelhex_span(folder, name, hex_path, base, size, fill):
    image = IntelHex(hex_path)
    inside = [a for a in image.addresses() if base <= a < base + size]
    end = max(inside) - base + 1 if inside else 0
    data = bytes(image[base + i] if base + i in inside else fill for i in range(end))
    with open(os.path.join(folder, name + ".intelhex.bin"), "wb") as out:
        out.write(data)


def main():
    folder, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    cases = []
    for n in range(count):
        for kind, fmt, address_length, low, room in SRECORD_FORMATS:
            name = "random%d.%s" % (n, kind)
            blocks = segments(rng, low, room)
            inputs = []
            for i, (address, data) in enumerate(blocks):
                part = os.path.join(folder, "%s.part%d" % (name, i))
                with open(part, "wb") as out:
                    out.write(data)
                inputs += [part, "-binary", "-offset", hex(address)]
            run("srec_cat", *inputs, "-o", os.path.join(folder, name), fmt,
                "-address-length=%d" % address_length, "-output-block-size=16")
            cases.append((name, fmt, blocks))

        # objcopy: one block, as Intel HEX and as S3 records.
        address = 16 * rng.randrange(0x2000)
        data = bytes(rng.randrange(256) for _ in range(16 * rng.randint(1, 64)))
        block = os.path.join(folder, "block%d.bin" % n)
        with open(block, "wb") as out:
            out.write(data)
        for kind, fmt, extra in (("objcopy.hex", "-intel", ["-O", "ihex"]),
                                 ("objcopy.s37", "-motorola", ["-O", "srec", "--srec-forceS3", "--srec-len=16"])):
            name = "random%d.%s" % (n, kind)
            run("objcopy", "-I", "binary", *extra, "--change-addresses=%d" % address, block,
                os.path.join(folder, name))
            cases.append((name, fmt, [(address, data)]))

    with open(os.path.join(folder, "cases.txt"), "w") as listing:
        for name, fmt, blocks in cases:
            base, size = span(rng, blocks)
            fill = rng.randrange(256)
            empty = all(a + len(d) <= base or a >= base + size for a, d in blocks)
            srec_cat_span(folder, name, fmt, base, size, fill, empty)
            hex_path = os.path.join(folder, name)
            if fmt == "-motorola":
                hex_path += ".as.hex"
                run("objcopy", "-I", "srec", "-O", "ihex", os.path.join(folder, name), hex_path)
            intelhex_span(folder, name, hex_path, base, size, fill)
            listing.write("%s %d %d %d\n" % (name, base, size, fill))


if __name__ == "__main__":
    main()
