#!/usr/bin/env python3
"""Converts the window's and dialogs' images from their SVG sources.

Usage: python3 make_images.py <srcdir> <outdir>

Every <name>.svg becomes <outdir>/Images/<name>.ico (64 x 64, a PNG inside an ICO container); the
toolbar's buttons also get <name>_Disabled.ico, the same image faded. The word mark KAVRILogo.svg
becomes a PNG at its own size. <outdir>/Images.qrc lists them under ":/Resources/Images/". Files whose
content is unchanged are not rewritten.
"""
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from generated_files import ico, write_if_changed  # noqa: E402

SIZE = 64
WITH_DISABLED = {"AppDocument", "HighScores", "AppShowJournal", "AppAbout", "PickProfile", "NewUser",
                 "AppSnapshot", "AppShare"}
AS_PNG = {"KAVRILogo"}
DISABLED_OPACITY = "0.35"


def rasterise(svg, size=None):
    command = ["rsvg-convert", "--format=png"]
    if size:
        command += [f"--width={size}", f"--height={size}"]
    return subprocess.run(command, input=svg, stdout=subprocess.PIPE, check=True).stdout


def faded(svg):
    """The drawing wrapped in a group of lower opacity."""
    text = svg.decode("utf-8")
    opening = re.search(r"<svg[^>]*>", text)
    closing = text.rindex("</svg>")
    body = text[opening.end():closing]
    return (text[:opening.end()] + f'<g opacity="{DISABLED_OPACITY}">' + body + "</g>" +
            text[closing:]).encode("utf-8")


def main(argv):
    if len(argv) != 3:
        print("usage: make_images.py <srcdir> <outdir>", file=sys.stderr)
        return 2
    src, out = argv[1], argv[2]
    images = os.path.join(out, "Images")
    os.makedirs(images, exist_ok=True)
    files = []
    for entry in sorted(os.listdir(src)):
        name, extension = os.path.splitext(entry)
        if extension != ".svg":
            continue
        with open(os.path.join(src, entry), "rb") as f:
            svg = f.read()
        if name in AS_PNG:
            outputs = [(name + ".png", rasterise(svg))]
        else:
            outputs = [(name + ".ico", ico(rasterise(svg, SIZE), SIZE))]
            if name in WITH_DISABLED:
                outputs.append((name + "_Disabled.ico", ico(rasterise(faded(svg), SIZE), SIZE)))
        for file_name, data in outputs:
            write_if_changed(os.path.join(images, file_name), data)
            files.append(file_name)
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/Resources">']
    lines += [f'    <file alias="Images/{f}">Images/{f}</file>' for f in files]
    lines += ['</qresource>', '</RCC>', '']
    write_if_changed(os.path.join(out, "Images.qrc"), "\n".join(lines).encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
