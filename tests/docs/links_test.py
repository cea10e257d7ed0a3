#!/usr/bin/env python3
"""Every relative link in the docs leads somewhere: links_test.py ROOT FILE...

A link to a file needs the file (or folder) in the tree; a link with #anchor
needs a heading in the target that GitHub would give that anchor. Links to
other sites are left alone.
"""
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```")


def anchors(path):
    """The anchors of a Markdown file's headings, as GitHub makes them."""
    found, inside = set(), False
    with open(path, encoding="utf-8") as text:
        for line in text:
            if FENCE.match(line):
                inside = not inside
            elif not inside and line.startswith("#"):
                title = line.lstrip("#").strip().lower()
                anchor = re.sub(r"[^\w\- ]", "", title).replace(" ", "-")
                # A heading met again gets -1, -2, ... after its anchor.
                repeated, n = anchor, 0
                while repeated in found:
                    n += 1
                    repeated = f"{anchor}-{n}"
                found.add(repeated)
    return found


def links(path):
    inside = False
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if FENCE.match(line):
                inside = not inside
            elif not inside:
                for target in LINK.findall(line):
                    yield number, target


def main():
    root, files = sys.argv[1], sys.argv[2:]
    broken = 0
    for name in files:
        source = os.path.join(root, name)
        for number, target in links(source):
            if re.match(r"^[a-z]+:", target):
                continue
            where, _, anchor = target.partition("#")
            path = os.path.normpath(os.path.join(os.path.dirname(source), where)) if where else source
            if not os.path.exists(path):
                print(f"FAIL: {name}:{number}: {target}: no such file")
                broken += 1
            elif anchor and (not path.endswith(".md") or anchor not in anchors(path)):
                print(f"FAIL: {name}:{number}: {target}: no such heading")
                broken += 1
    if broken:
        return 1
    print(f"ok: every relative link in {len(files)} files leads somewhere")
    return 0


if __name__ == "__main__":
    sys.exit(main())
