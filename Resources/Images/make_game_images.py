#!/usr/bin/env python3
"""Draws the game screen's images.

Usage: python3 make_game_images.py <outdir>

Writes <outdir>/Images/KinejumpLogo.png (the logo panel's picture: a target curve in black and a
player's trace in red over the graph's white, on a blue band), <outdir>/Images/general_Warning.ico
(a warning triangle, 32 x 32, as a PNG inside an ICO container), one picture per icon name of the
challenges in ../Template/targets.tsv (the target curve in black over white in a blue frame, within
the challenge's value range; a name shared by several challenges shows the first one's curve), and
<outdir>/GameImages.qrc listing them under ":/Resources/Images/". Files whose content is unchanged
are not rewritten.
"""
import csv
import math
import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "Hardware"))
from generated_files import write_if_changed  # noqa: E402
from make_icons import disc, ico, line, png, polygon, rect, union  # noqa: E402

SUBSAMPLES = 3
BLUE = (0x44, 0x7F, 0xC1)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)
YELLOW = (0xF2, 0xC2, 0x1B)


def curve(points, width):
    return union(*[line(x0, y0, x1, y1, width) for (x0, y0), (x1, y1) in zip(points, points[1:])])


def draw(width, height, layers):
    """Layers: (colour, shape) from the bottom up; uncovered samples stay transparent."""
    rows = []
    step = 1.0 / SUBSAMPLES
    total = SUBSAMPLES * SUBSAMPLES
    for py in range(height):
        row = bytearray()
        for px in range(width):
            acc = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    x, y = px + (sx + 0.5) * step, py + (sy + 0.5) * step
                    colour = None
                    for c, shape in layers:
                        if shape(x, y):
                            colour = c
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += colour[i]
            rgb = [round(a / covered) if covered else 0 for a in acc]
            row += bytes(rgb + [round(255 * covered / total)])
        rows.append(bytes(row))
    return rows


def logo():
    width, height = 240, 96
    target = [(28 + 4 * i, 62 - 26 * math.sin(i / 46 * math.pi)) for i in range(47)]
    trace = [(28 + 4 * i, 60 - 24 * math.sin(i / 44 * math.pi) + 2 * math.sin(i)) for i in range(36)]
    layers = [
        (BLUE, rect(0, 0, width, height)),
        (WHITE, rect(14, 12, width - 14, height - 12)),
        (BLACK, line(22, 76, width - 22, 76, 2)),
        (BLACK, line(22, 18, 22, 76, 2)),
        (BLACK, curve(target, 3)),
        (RED, curve(trace, 4)),
        (RED, disc(trace[-1][0], trace[-1][1], 5)),
    ]
    return png(draw(width, height, layers))


def warning():
    size = 32  # the icon container's size
    triangle = polygon((16, 2), (30.5, 29), (1.5, 29))
    mark = union(rect(14.5, 10, 17.5, 21), disc(16, 25, 1.9))
    layers = [(YELLOW, triangle), (BLACK, mark)]
    return ico(png(draw(size, size, layers)), size)


PICTURE = 64
TARGETS = os.path.join(os.path.dirname(HERE), "Template", "targets.tsv")


def challenges():
    """The first challenge of every icon name, as (name, knots, stop, ymin, ymax)."""
    with open(TARGETS, encoding="utf-8", newline="") as f:
        rows = csv.DictReader([line for line in f if not line.startswith("#")], delimiter="\t")
        seen = {}
        for row in rows:
            if row["icon"] in seen:
                continue
            knots = [tuple(float(v) for v in knot.split(":")) for knot in row["knots"].split()]
            seen[row["icon"]] = (knots, float(row["stop"]), float(row["ymin"]), float(row["ymax"]))
    return seen


def challenge_picture(knots, stop, ymin, ymax):
    inner = (6, 6, PICTURE - 6, PICTURE - 6)

    def at(t, v):
        x = inner[0] + (inner[2] - inner[0]) * t / stop
        y = inner[3] - (inner[3] - inner[1]) * (v - ymin) / (ymax - ymin)
        return (x, y)

    points = [at(t, v) for t, v in knots]
    layers = [
        (BLUE, rect(0, 0, PICTURE, PICTURE)),
        (WHITE, rect(3, 3, PICTURE - 3, PICTURE - 3)),
        (BLACK, curve(points, 3)),
    ]
    return png(draw(PICTURE, PICTURE, layers))


def main(argv):
    if len(argv) != 2:
        print("usage: make_game_images.py <outdir>", file=sys.stderr)
        return 2
    images = os.path.join(argv[1], "Images")
    os.makedirs(images, exist_ok=True)
    files = {"KinejumpLogo.png": logo(), "general_Warning.ico": warning()}
    for name, (knots, stop, ymin, ymax) in challenges().items():
        picture = challenge_picture(knots, stop, ymin, ymax)
        files[name] = ico(picture, PICTURE) if name.endswith(".ico") else picture
    for name, data in files.items():
        write_if_changed(os.path.join(images, name), data)
    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/Resources">']
    qrc += [f'    <file alias="Images/{name}">Images/{name}</file>' for name in sorted(files)]
    qrc += ["</qresource>", "</RCC>"]
    write_if_changed(os.path.join(argv[1], "GameImages.qrc"), ("\n".join(qrc) + "\n").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
