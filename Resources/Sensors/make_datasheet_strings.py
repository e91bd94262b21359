#!/usr/bin/env python3
"""Writes the catalogue's per-language string files from datasheet_strings.tsv.

Usage: python3 make_datasheet_strings.py <datasheet_strings.tsv> <outdir>

The source is UTF-8, tab-separated: a header row "section", "tag", then one column per language
abbreviation ("enu" first), then one row per text. The section is one of the seven the catalogue reads
(without brackets). An empty cell in another language's column takes the English text.

Output: <outdir>/DatasheetStrings_<abbr>.txt, UTF-16 with a byte-order mark and CRLF line ends: the
section headers, each followed by its "tag=text" lines. Files whose content is unchanged are not rewritten.
"""
import os
import sys

# The shared helper lives one folder up; running from the source tree must leave no byte code there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from generated_files import LANGUAGES, TableError, read_language_table, write_if_changed  # noqa: E402

SECTIONS = [
    "UnitStrings", "SensorStrings", "MeasurementStrings", "GenericMeasurementStrings", "SymbolStrings",
    "InterfaceStrings", "DescriptionStrings",
]
# The reader takes at most this many characters per line; a longer one would be split in two.
MAX_LINE = 256


def read_rows(path):
    languages, table = read_language_table(path, ["section", "tag"])
    rows = {section: {} for section in SECTIONS}
    for lineno, cells in table:
        section, tag = cells[0], cells[1]
        if section not in rows:
            raise TableError(f"{path}:{lineno}: unknown section {section!r}")
        if not tag or "=" in tag or tag != tag.strip():
            raise TableError(f"{path}:{lineno}: bad tag {tag!r}")
        if tag in rows[section]:
            raise TableError(f"{path}:{lineno}: {section} {tag} defined twice")
        texts = dict(zip(languages, cells[2:]))
        if not texts["enu"]:
            raise TableError(f"{path}:{lineno}: {tag} has no English text")
        for abbr, text in texts.items():
            full = f"{tag}={text or texts['enu']}"
            if len(full) > MAX_LINE:
                raise TableError(f"{path}:{lineno}: the {abbr} line is longer than {MAX_LINE} characters")
            if "\r" in text or "\n" in text:
                raise TableError(f"{path}:{lineno}: texts hold no line breaks")
        rows[section][tag] = texts
    return rows


def file_text(rows, abbr):
    out = [f"// Catalogue strings ({abbr}), generated from datasheet_strings.tsv; edit that file instead."]
    for section in SECTIONS:
        out += ["", f"[{section}]"]
        for tag, texts in rows[section].items():
            out.append(f"{tag}={texts[abbr] or texts['enu']}")
    return "\r\n".join(out) + "\r\n"


def main(argv):
    if len(argv) != 3:
        print("usage: make_datasheet_strings.py <datasheet_strings.tsv> <outdir>", file=sys.stderr)
        return 2
    try:
        rows = read_rows(argv[1])
    except TableError as e:
        print(f"make_datasheet_strings.py: {e}", file=sys.stderr)
        return 1
    os.makedirs(argv[2], exist_ok=True)
    for abbr in LANGUAGES:
        data = b"\xff\xfe" + file_text(rows, abbr).encode("utf-16-le")
        write_if_changed(os.path.join(argv[2], f"DatasheetStrings_{abbr}.txt"), data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
