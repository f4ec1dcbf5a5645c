#!/usr/bin/env python3
"""Every link in the given Markdown files leads somewhere: a relative target
(a file or a folder, beside the linking file) exists, and an anchor (#...)
names a heading of its file. A link to the web is not followed; a link to
anything outside the folder given (the checkout, or an unpacked archive) is
broken, as it is for a user who has only that folder.

    check_links.py FOLDER FILE...   (FILE relative to FOLDER)

Prints each broken link as FILE:LINE: TARGET (why) and ends 1 when there is
one, else prints how many links it followed and ends 0."""
import os
import re
import sys

# [text](target) and ![alt](target), the target up to a space or ')'; code
# spans and fenced blocks are not prose and hold no links.
LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
CODE_SPAN = re.compile(r"`[^`]*`")


def slug(heading):
    """The anchor a Markdown viewer gives a heading: lower case, punctuation
    dropped but for - and _, each space a -."""
    text = CODE_SPAN.sub(lambda m: m.group(0)[1:-1], heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def prose_lines(path):
    """(line number, text) of the lines outside fenced code blocks."""
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if line.lstrip().startswith("```"):
                fenced = not fenced
                continue
            if not fenced:
                yield number, line


def anchors(path):
    found = set()
    for _, line in prose_lines(path):
        heading = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if heading:
            base = slug(heading.group(1))
            name, n = base, 1
            while name in found:  # a repeated heading gets -1, -2 ...
                name, n = f"{base}-{n}", n + 1
            found.add(name)
    return found


def prose(path):
    """The file's text with its fenced blocks and code spans blanked (their
    line ends kept, so offsets still give line numbers)."""
    lines = dict(prose_lines(path))
    with open(path, encoding="utf-8") as f:
        count = sum(1 for _ in f)
    text = "\n".join(lines.get(n, "") for n in range(1, count + 1))
    return CODE_SPAN.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder = os.path.realpath(sys.argv[1])
    broken, followed = [], 0
    for name in sys.argv[2:]:
        path = os.path.join(folder, name)
        text = prose(path)
        for link in LINK.finditer(text):  # a link's text may run over a line end
            target = link.group(1)
            if re.match(r"[a-z][a-z0-9+.-]*:", target, re.I):  # https:, mailto: ...
                continue
            followed += 1
            number = text.count("\n", 0, link.start(1)) + 1
            where, _, anchor = target.partition("#")
            file = os.path.realpath(os.path.join(os.path.dirname(path), where)) if where else path
            why = None
            if os.path.commonpath([folder, file]) != folder:
                why = "outside " + sys.argv[1]
            elif not os.path.exists(file):
                why = "no such file"
            elif anchor and file.endswith(".md") and anchor not in anchors(file):
                why = "no heading of that name"
            if why:
                broken.append(f"{name}:{number}: {target} ({why})")
    for line in broken:
        print(line)
    if broken:
        print(f"{len(broken)} broken link(s) in {' '.join(sys.argv[2:])} under {sys.argv[1]}")
        sys.exit(1)
    print(f"{followed} links followed, none broken")


if __name__ == "__main__":
    main()
