#!/usr/bin/env python3
"""Draws the sensor icons named by the catalogue's "IconID" attributes.

Usage: python3 make_icons.py <outdir>

Writes <outdir>/Icon<n>.ico: one 32 x 32 image per sensor family (a white pictogram on a coloured
rounded square), stored as a PNG inside an ICO container. Files whose content is unchanged are not
rewritten.
"""
import math
import os
import struct
import sys
import zlib

# The shared helper lives one folder up; running from the source tree must leave no byte code there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from generated_files import ico, write_if_changed  # noqa: E402

SIZE = 32
SUBSAMPLES = 4  # per axis, for smooth edges


# Shapes are predicates over a point (x, y) in pixel units, origin top left.
def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def line(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2

    return inside


def polygon(*points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


def arc(cx, cy, r, width, start, end):
    """A ring segment between two angles in degrees (0 points right, counter-clockwise)."""
    band = ring(cx, cy, r, width)

    def inside(x, y):
        angle = math.degrees(math.atan2(cy - y, x - cx))
        return band(x, y) and start <= angle <= end

    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


ICONS = {
    # 1 ultrasonic motion: a transducer sending waves
    1: ((0x1F, 0x6F, 0xB4), union(rect(6, 11, 11, 21), arc(10, 16, 8, 2.2, -40, 40), arc(10, 16, 13, 2.2, -40, 40),
                                  arc(10, 16, 18, 2.2, -40, 40))),
    # 2 cart: body on two wheels
    2: ((0xC0, 0x39, 0x2B), union(rect(5, 11, 27, 19), disc(10, 22, 4), disc(22, 22, 4))),
    # 3 rotary: wheel with a spoke
    3: ((0x8E, 0x44, 0xAD), union(ring(16, 16, 11, 3), line(16, 16, 24, 9, 3), disc(16, 16, 3))),
    # 4 photogate: a fork with a beam
    4: ((0xD3, 0x54, 0x00), union(rect(7, 7, 11, 26), rect(21, 7, 25, 26), rect(7, 22, 25, 26),
                                  line(12, 12, 20, 12, 1.5))),
    # 5 temperature: thermometer
    5: ((0xE6, 0x7E, 0x22), union(rect(14, 5, 18, 21), disc(16, 4.5, 2), disc(16, 23, 5))),
    # 6 force: arrow
    6: ((0x27, 0xAE, 0x60), union(line(6, 16, 19, 16, 4), polygon((18, 8), (27, 16), (18, 24)))),
    # 7 electricity: lightning bolt
    7: ((0xF1, 0xC4, 0x0F), polygon((18, 3), (8, 18), (15, 18), (12, 29), (24, 13), (17, 13), (21, 3))),
    # 8 light: sun with rays
    8: ((0xF3, 0x9C, 0x12), union(disc(16, 16, 6), *[line(16 + 9 * math.cos(a), 16 + 9 * math.sin(a),
                                                          16 + 13 * math.cos(a), 16 + 13 * math.sin(a), 2.2)
                                                     for a in [i * math.pi / 4 for i in range(8)]])),
    # 9 sound: speaker with waves
    9: ((0x16, 0xA0, 0x85), union(polygon((5, 12), (10, 12), (16, 6), (16, 26), (10, 20), (5, 20)),
                                  arc(16, 16, 7, 2, -45, 45), arc(16, 16, 12, 2, -45, 45))),
    # 10 chemistry and gases: flask
    10: ((0x29, 0x80, 0xB9), union(rect(13, 4, 19, 13), polygon((13, 12), (19, 12), (27, 27), (5, 27)))),
    # 11 adapter: plug
    11: ((0x7F, 0x8C, 0x8D), union(rect(8, 12, 24, 24), rect(11, 5, 13, 12), rect(19, 5, 21, 12),
                                   rect(15, 24, 17, 29))),
    # 12 instruments: balance
    12: ((0x34, 0x49, 0x5E), union(rect(6, 9, 26, 11), rect(15, 9, 17, 25), rect(10, 24, 22, 27),
                                   polygon((3, 20), (9, 12), (15, 20)), polygon((17, 20), (23, 12), (29, 20)))),
    # 13 position and field: compass
    13: ((0x2C, 0x3E, 0x50), union(ring(16, 16, 12, 2.5), polygon((16, 6), (20, 16), (16, 26), (12, 16)))),
    # 14 heart rate: heart
    14: ((0xE7, 0x4C, 0x3C), union(disc(11.5, 12.5, 5.5), disc(20.5, 12.5, 5.5), polygon((6.3, 15), (25.7, 15),
                                                                                      (16, 26)))),
}

BACKGROUND = minus(rect(1, 1, 31, 31), union(*[minus(rect(x, y, x + 4, y + 4), disc(cx, cy, 4))
                                               for x, y, cx, cy in [(1, 1, 5, 5), (27, 1, 27, 5), (1, 27, 5, 27),
                                                                    (27, 27, 27, 27)]]))


def render(colour, glyph):
    rows = []
    step = 1.0 / SUBSAMPLES
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            back = fore = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    x, y = px + (sx + 0.5) * step, py + (sy + 0.5) * step
                    if BACKGROUND(x, y):
                        back += 1
                        if glyph(x, y):
                            fore += 1
            total = SUBSAMPLES * SUBSAMPLES
            alpha = back / total
            white = fore / back if back else 0.0
            rgb = [round(c * (1 - white) + 255 * white) for c in colour]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    # Four bytes a pixel: the rows give the image's size.
    header = struct.pack(">IIBBBBB", len(rows[0]) // 4, len(rows), 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main(argv):
    if len(argv) != 2:
        print("usage: make_icons.py <outdir>", file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for number, (colour, glyph) in ICONS.items():
        write_if_changed(os.path.join(argv[1], f"Icon{number}.ico"), ico(png(render(colour, glyph)), SIZE))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
