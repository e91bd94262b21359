"""Reads a CSV file with Python's csv module and prints its rows as JSON, for the export's tests."""
import csv
import json
import sys

with open(sys.argv[1], encoding="utf-8", newline="") as f:
    print(json.dumps(list(csv.reader(f))))
