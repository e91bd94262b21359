#!/usr/bin/env python3
"""Reads an exported archive with Python's zipfile, json and csv, and checks its XML with xmllint.

Prints one JSON object: "entries" lists every entry in archive order (name, compression method,
size, whether it is a folder); "json" holds each ".json" entry parsed; "csv" each ".csv" entry as
the rows csv.reader gives; "text" each ".html" and ".csv" entry as text; "bom" the names of entries that start
with a byte-order mark; "xmllint" the exit code of "xmllint --noout" for each ".xml" entry.
"""
import csv
import io
import json
import subprocess
import sys
import tempfile
import zipfile


def main(path):
    report = {"entries": [], "json": {}, "csv": {}, "text": {}, "bom": [], "xmllint": {}}
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            report["entries"].append([info.filename, info.compress_type, info.file_size, info.is_dir()])
            if info.is_dir():
                continue
            data = archive.read(info)
            if data.startswith(b"\xef\xbb\xbf"):
                report["bom"].append(info.filename)
            name = info.filename
            if name.endswith(".json"):
                report["json"][name] = json.loads(data.decode("utf-8"))
            elif name.endswith(".csv"):
                # newline="" keeps csv's own reading of line ends.
                report["csv"][name] = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
                report["text"][name] = data.decode("utf-8")
            elif name.endswith(".html"):
                report["text"][name] = data.decode("utf-8")
            elif name.endswith(".xml"):
                with tempfile.NamedTemporaryFile(suffix=".xml") as copy:
                    copy.write(data)
                    copy.flush()
                    result = subprocess.run(["xmllint", "--noout", copy.name], capture_output=True)
                    report["xmllint"][name] = result.returncode
    print(json.dumps(report))


if __name__ == "__main__":
    main(sys.argv[1])
