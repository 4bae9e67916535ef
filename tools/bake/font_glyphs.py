#!/usr/bin/env python3
"""Writes the list of characters the game's font must carry.

The list is the union of a fixed base (printable ASCII and Latin-1, common
punctuation, all of JIS X 0208 -- kana, full-width forms and the 6,355 kanji of
both levels -- and half-width katakana) and every character found in the text
sources given on the command line. Texts added later are picked up on the next
build without anyone editing a list.

The output is rewritten only when its content changes, so the (slow) subsetting
step that depends on it runs only when the glyph set really changed.
"""

import argparse
import os
import sys


def base_characters():
    chars = set(chr(c) for c in range(0x20, 0x7F))
    chars.update(chr(c) for c in range(0xA0, 0x100))
    # General punctuation: dashes, quotes, ellipsis, per mille, reference mark.
    chars.update(chr(c) for c in range(0x2010, 0x2028))
    chars.update(chr(c) for c in range(0x2030, 0x203C))
    chars.update("\u2190\u2191\u2192\u2193\u2212\u2264\u2265\u2248\u00d7\u00f7\u2605\u2606\u266a\u266b")
    # JIS X 0208 rows 1-84, read through the EUC-JP codec so that no table has to
    # be kept in the tree.
    for row in range(1, 85):
        for cell in range(1, 95):
            try:
                chars.add(bytes([0xA0 + row, 0xA0 + cell]).decode("euc_jp"))
            except UnicodeDecodeError:
                pass
    # Half-width katakana and the ideographic space.
    chars.update(chr(c) for c in range(0xFF61, 0xFFA0))
    chars.add("\u3000")
    return chars


def scanned_characters(paths):
    chars = set()
    for path in paths:
        for root, _dirs, files in os.walk(path) if os.path.isdir(path) else [("", [], [path])]:
            for name in files:
                full = os.path.join(root, name) if root else name
                try:
                    with open(full, encoding="utf-8") as f:
                        text = f.read()
                except (UnicodeDecodeError, OSError):
                    continue  # binary or unreadable files carry no texts
                chars.update(c for c in text if ord(c) >= 0x20 and c not in "\x7f")
    return chars


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--output", required=True, help="glyph list to write (UTF-8)")
    parser.add_argument("--font", help="font file to check coverage against")
    parser.add_argument("--font-number", type=int, default=0)
    parser.add_argument("sources", nargs="*", help="files or folders to scan for texts")
    args = parser.parse_args()

    scanned = scanned_characters(args.sources)
    chars = base_characters() | scanned
    # Control and private-use characters never belong in a text font.
    chars = {c for c in chars if not (0xE000 <= ord(c) <= 0xF8FF) and c.isprintable() or c == " "}

    if args.font:
        from fontTools.ttLib import TTFont

        font = TTFont(args.font, fontNumber=args.font_number, lazy=True)
        cmap = font.getBestCmap()
        missing = sorted(c for c in scanned if ord(c) not in cmap and c.isprintable())
        if missing:
            print("font_glyphs: warning: the font has no glyph for "
                  + " ".join("U+%04X" % ord(c) for c in missing), file=sys.stderr)

    text = "".join(sorted(chars))
    try:
        with open(args.output, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.output)
    print("font_glyphs: %d characters (%d found in texts)" % (len(chars), len(scanned)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
