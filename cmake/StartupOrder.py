#!/usr/bin/env python3
"""Writes the functions the program runs while it starts, one mangled name a line, in the order
a callgrind profile of the start first lists them: the link order of the release build's program
(cmake/StartupOrder.txt), so that a start maps a few dozen pages of code instead of most of them.

    valgrind --tool=callgrind --demangle=no --callgrind-out-file=empty.out ./Tallowin
    valgrind --tool=callgrind --demangle=no --callgrind-out-file=project.out ./Tallowin Some.QPK
    python3 cmake/StartupOrder.py Tallowin empty.out project.out > cmake/StartupOrder.txt

(each run ended with Ctrl+C once the window shows, from a release build's folder). Names that later
changes remove are ignored by the linker; new start-up functions are linked where they fall until
the list is made again.
"""
import re
import sys


def functions(profile, program):
    objects, names, listed = {}, {}, []
    current = None
    with open(profile, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            found = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
            if found:
                if found.group(3):
                    objects[found.group(2)] = found.group(3)
                if found.group(1) == "ob":
                    current = objects.get(found.group(2), "")
                continue
            found = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
            if found:
                if found.group(3):
                    names[found.group(2)] = found.group(3)
                if found.group(1) == "fn" and current and current.rsplit("/", 1)[-1] == program:
                    listed.append(found.group(2))
    for key in listed:
        # A recursion level is shown as name'2; addresses are functions without a symbol, and
        # "(below main)" is callgrind's own.
        name = names.get(key, "").split("'")[0]
        if name and not name.startswith("0x") and " " not in name and "(" not in name:
            yield name


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    seen = set()
    for profile in sys.argv[2:]:
        for name in functions(profile, sys.argv[1]):
            if name not in seen:
                seen.add(name)
                print(name)


if __name__ == "__main__":
    main()
