#!/usr/bin/env python3
"""is_excerpt.py EXCERPT SOURCE: the excerpt, a code block the README shows,
is the source's own text. A line that is only a comment leader and "..."
("; ...", "// ...", "# ...") stands for lines left out; every run of lines
between such markers must appear in the source as it stands, whole and in
one piece, and the runs in the source's order. Exit 1, saying which run is
not there, otherwise 0."""
import re
import sys

OMISSION = re.compile(r"^\s*(;|//|#)\s*\.\.\.\s*$")


def runs(lines):
    run = []
    for line in lines + ["; ..."]:
        if OMISSION.match(line):
            while run and not run[0].strip():
                run.pop(0)
            while run and not run[-1].strip():
                run.pop()
            if run:
                yield run
            run = []
        else:
            run.append(line)


def main():
    excerpt = open(sys.argv[1], encoding="utf-8").read().splitlines()
    source = [line.rstrip() for line in open(sys.argv[2], encoding="utf-8").read().splitlines()]
    at = 0
    found = 0
    for run in runs([line.rstrip() for line in excerpt]):
        for start in range(at, len(source) - len(run) + 1):
            if source[start:start + len(run)] == run:
                at = start + len(run)
                found += 1
                break
        else:
            print("not in %s as shown, or not in this order:" % sys.argv[2])
            print("\n".join("    " + line for line in run))
            return 1
    if found == 0:
        print("the excerpt is empty")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
