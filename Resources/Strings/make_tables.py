#!/usr/bin/env python3
"""Writes the per-language string tables and their Qt resource file from strings.tsv.

Usage: python3 make_tables.py <strings.tsv> <outdir>

strings.tsv is UTF-8, tab-separated: a header row "name", "number", then one column per language
abbreviation ("enu" first). An empty cell in another language's column takes the English text.
U+240A in a text stands for a line break and is kept as it is; "~" (a line-break opportunity) is
only allowed in the Thai column.

Output: <outdir>/Strings/<module>_<abbr>.txt, UTF-16 with a byte-order mark, and <outdir>/Strings.qrc.
Files whose content is unchanged are not rewritten, so the resources are not rebuilt needlessly.
"""
import os
import re
import sys

# The shared helper lives one folder up; running from the source tree must leave no byte code there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from generated_files import LANGUAGES, TableError, read_language_table, write_if_changed  # noqa: E402

MODULE = "Kinejump"

# Every table must carry these header rows, filled for its own language.
HEADER_ROWS = {
    5000: "STR_PRIMARY_LANGUAGE_ID",
    5001: "STR_SUB_LANGUAGE_ID",
    5002: "STR_NATIVE_LANGUAGE_DESCRIPTION",
    5003: "STR_NATIVE_LANGUAGE_ABBREVIATION",
    5004: "STR_DECIMAL_POINT",
    5005: "STR_NUMERIC_SEPERATOR",
    5006: "STR_FUNCTION_ARGUMENT_SEPARATOR",
    5007: "STR_HOURS_MINUTES_SEPARATOR",
    5008: "STR_MINUTES_SECONDS_SEPARATOR",
    5009: "STR_NUMERIC_DATE_SEPARATOR",
    5010: "STR_DEFAULT_DATE_COMPONENT_ORDER",
    5011: "STR_24_HOUR_CLOCK_BOOLEAN",
    5012: "STR_NATIVE_LANGUAGE_DESCRIPTION2",
    5021: "STR_UI_LAYOUT_RIGHT_TO_LEFT",
}

# Banners naming the sheets and groups, by first number.
GROUPS = [
    (5000, 5026, "Common text: language header and common buttons"),
    (9000, 9053, "Calculator function tokens"),
    (9054, 9069, "Calculator operator and other tokens"),
    (9070, 9072, "Non-numeric results"),
    (9073, 9096, "Greek letter names"),
    (9097, 9100, "Number formats with exponents"),
    (9101, 9103, "Number formats with uncertainty"),
    (10000, 10109, "Shared application texts"),
    (11000, 11059, "Application texts"),
    (11100, 11139, "Refused documents"),
]

NAME_PATTERN = re.compile(r"^STR_[A-Z0-9_]+$")
LINE_BREAK_SYMBOL = "\u240a"


def read_rows(path):
    languages, table = read_language_table(path, ["name", "number"])
    rows = {}
    names = set()
    for lineno, cells in table:
        name, number_text = cells[0], cells[1]
        if not NAME_PATTERN.match(name):
            raise TableError(f"{path}:{lineno}: bad string name {name!r}")
        if not number_text.isdigit():
            raise TableError(f"{path}:{lineno}: bad string number {number_text!r}")
        number = int(number_text)
        if number in rows:
            raise TableError(f"{path}:{lineno}: number {number} defined twice")
        if name in names:
            raise TableError(f"{path}:{lineno}: name {name} defined twice")
        if number in HEADER_ROWS and HEADER_ROWS[number] != name:
            raise TableError(f"{path}:{lineno}: number {number} must be named {HEADER_ROWS[number]}")
        texts = dict(zip(languages, cells[2:]))
        for abbr, text in texts.items():
            if "~" in text and abbr != "tha":
                raise TableError(f"{path}:{lineno}: '~' is only allowed in the Thai column ({abbr})")
            if "\r" in text or "\n" in text:
                raise TableError(f"{path}:{lineno}: line breaks are written as U+240A")
        names.add(name)
        rows[number] = (name, texts)

    for number, name in HEADER_ROWS.items():
        if number not in rows:
            raise TableError(f"{path}: header row {number} ({name}) is missing")
        for abbr in LANGUAGES:
            if not rows[number][1][abbr]:
                raise TableError(f"{path}: header row {number} has no value for {abbr}")
    for abbr in LANGUAGES:
        if rows[5003][1][abbr] != abbr:
            raise TableError(f"{path}: the abbreviation row of column {abbr} says {rows[5003][1][abbr]!r}")
    return rows


def text_for(rows, number, abbr):
    texts = rows[number][1]
    text = texts[abbr]
    return text or texts["enu"]


def table_text(rows, abbr):
    description = rows[5002][1][abbr]
    out = [
        "//" + "=" * 78,
        f"// {MODULE} string table: {description} ({abbr})",
        "// Generated from strings.tsv; edit that file instead.",
        "//" + "=" * 78,
    ]
    current_group = None
    for number in sorted(rows):
        group = next((g for g in GROUPS if g[0] <= number <= g[1]), None)
        if group is not current_group:
            current_group = group
            title = group[2] if group else "Other texts"
            out += ["", "// " + "-" * 40, f"// {title}", "// " + "-" * 40]
        name = rows[number][0]
        text = text_for(rows, number, abbr)
        if text:
            out.append(f"{name}\t {number}\t{text}")
        else:
            out.append(f"{name}\t {number}")
    return "\r\n".join(out) + "\r\n"


def main(argv):
    if len(argv) != 3:
        print("usage: make_tables.py <strings.tsv> <outdir>", file=sys.stderr)
        return 2
    source, outdir = argv[1], argv[2]
    try:
        rows = read_rows(source)
    except TableError as e:
        print(f"make_tables.py: {e}", file=sys.stderr)
        return 1

    strings_dir = os.path.join(outdir, "Strings")
    os.makedirs(strings_dir, exist_ok=True)
    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/Resources">']
    for abbr in LANGUAGES:
        file_name = f"{MODULE}_{abbr}.txt"
        data = b"\xff\xfe" + table_text(rows, abbr).encode("utf-16-le")
        write_if_changed(os.path.join(strings_dir, file_name), data)
        qrc.append(f'    <file alias="Strings/{file_name}">Strings/{file_name}</file>')
    qrc += ["</qresource>", "</RCC>"]
    write_if_changed(os.path.join(outdir, "Strings.qrc"), ("\n".join(qrc) + "\n").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
