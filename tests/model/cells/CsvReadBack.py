"""Reads a CSV file with Python's csv module and compares its rows with the rows a JSON file
expects (a list of lists of texts). Exit status 0 when they are equal; else the first difference
is printed and the status is 1. Used by CellValuesTest to read the exported file back with a
reader of its own."""

import csv
import json
import sys


def main() -> int:
    csv_path, expected_path = sys.argv[1], sys.argv[2]
    with open(csv_path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    if len(rows) != len(expected):
        print(f"{len(rows)} rows read, {len(expected)} expected")
        return 1
    for number, (row, want) in enumerate(zip(rows, expected), start=1):
        if row != want:
            print(f"row {number}: read {row!r}, expected {want!r}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
