"""Helpers shared by the scripts that generate resource files at configure time."""
import os
import struct

# The languages of the user interface, by the abbreviation that names their files.
LANGUAGES = [
    "arx", "ces", "chx", "chz", "dan", "dex", "enu", "esl", "esm", "esx", "fin", "frc", "frf", "ita",
    "jpn", "kkz", "kor", "nlx", "nor", "pol", "ptb", "ptp", "rux", "skx", "sve", "tha", "trx", "vix",
]


class TableError(Exception):
    pass


def read_language_table(path, key_columns):
    """Reads a UTF-8, tab-separated table whose header names the key columns, then one column per language.

    Returns the languages in column order and, for every row that is not blank, its line number and cells.
    """
    try:
        with open(path, encoding="utf-8", newline="") as f:
            lines = f.read().splitlines()
    except (OSError, UnicodeDecodeError) as e:
        raise TableError(f"{path}: cannot read: {e}")
    if not lines:
        raise TableError(f"{path}: empty")

    header = lines[0].lstrip("\ufeff").split("\t")
    if header[:len(key_columns)] != key_columns:
        names = " and ".join(f"'{c}'" for c in key_columns)
        raise TableError(f"{path}:1: the header must begin with {names}")
    languages = header[len(key_columns):]
    if sorted(languages) != sorted(LANGUAGES) or len(set(languages)) != len(languages):
        raise TableError(f"{path}:1: the language columns must be exactly: {' '.join(LANGUAGES)}")

    rows = []
    for lineno, line in enumerate(lines[1:], start=2):
        if not line.strip():
            continue
        cells = line.split("\t")
        if len(cells) != len(header):
            raise TableError(f"{path}:{lineno}: {len(cells)} cells, expected {len(header)}")
        rows.append((lineno, cells))
    return languages, rows



def write_if_changed(path, data):
    """Writes bytes to path, unless the file already holds them, so that nothing is rebuilt needlessly."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def ico(png, size):
    """An ICO container holding one square PNG image of `size` pixels (256 at most)."""
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), 6 + 16)
    return header + entry + png
