#!/usr/bin/env python3
"""Before -> after table of two outputs of `pexa_tuning_accuracy --natural` (the same options, two
engines): one markdown row per table row, a cell showing "before→after" where it changed.

usage: bench/compare-natural.py BEFORE.md AFTER.md [--ranges | --over | --changed]
  --ranges   only the rows that sum up a range
  --over     only the rows over the limits before or after (octave errors over 0.1 % of voiced
             hops, or a run of them over 10 ms)
  --changed  only the rows whose octave share, longest run or misread ends changed
"""
import re
import sys

COLUMNS = ["notes", "voiced", "octave", ">50 c", "run", "run ms", "median", "p95", "ends"]
TITLE = re.compile(r"^(Natural|Clean) voices.*?, (\S+) \(.*\), ([\d.]+) kHz, (.*)$")


def rows_of(path):
    rows, table = {}, None
    for line in open(path, encoding="utf-8"):
        title = TITLE.match(line.strip())
        if title:
            table = (title.group(1).lower(), title.group(2), title.group(3), title.group(4))
        elif line.startswith("Summary"):
            table = None
        elif table and line.startswith("| ") and not line.startswith("| range"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) == len(COLUMNS) + 1:
                rows[table + (cells[0],)] = dict(zip(COLUMNS, cells[1:]))
    return rows


def over(row):
    return float(row["octave"]) > 0.1 or float(row["run ms"]) > 10.0


def main(argv):
    if len(argv) < 3 or len(argv) > 4:
        sys.exit(__doc__)
    only = argv[3] if len(argv) == 4 else ""
    before, after = rows_of(argv[1]), rows_of(argv[2])
    shown = ["octave", "run ms", ">50 c", "median", "p95", "ends"]
    print("| voices | set | kHz | vibrato | row | " + " | ".join(shown) + " |")
    print("|---|---|---|---|---|" + "---:|" * len(shown))
    for key, b in before.items():
        a = after.get(key)
        if a is None:
            continue
        if only == "--ranges" and "/" in key[4]:
            continue
        if only == "--over" and not (over(a) or over(b)):
            continue
        if only == "--changed" and all(a[c] == b[c] for c in ("octave", "run ms", "ends")):
            continue
        cells = [b[c] if a[c] == b[c] else f"{b[c]}→{a[c]}" for c in shown]
        print("| " + " | ".join(key) + " | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main(sys.argv)
