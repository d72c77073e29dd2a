#!/usr/bin/python3
"""Usage: subset_font.py FONT OUT [RANGES...]

Cuts the page's font down to the characters the game draws, with Debian's
fonttools, so the first frame does not wait for the whole font (the page
fetches that one only for a name that needs it). RANGES are code points or
ranges in hex (0020-007E, 2026); without them, the page's own set below.

The subset keeps what the full font does with those characters (outlines,
hinting, metrics, the kerning of GPOS, which browsers read before the old
kern table) and every name record of the Windows platform, the licence
among them. Two runs on one font give the same bytes:
the head table keeps the source font's own times (fonttools would otherwise
write the time of the run), so the file and the name its hash gives change
only when the font or the set does. Fails, saying which, when the font lacks
a character of the set.
"""
import io
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# What the game draws: printable ASCII (every text of its screens, dialogs,
# achievements and numbers, and most names), Latin-1's letters and signs
# (names such as "Zoë" or "José" stay in the subset), the ellipsis that
# shortens a long name and the replacement character of a damaged one.
PAGE_SET = ["0020-007E", "00A0-00FF", "2026", "FFFD"]


def code_points(ranges):
    points = set()
    for r in ranges:
        first, _, last = r.partition("-")
        lo, hi = int(first, 16), int(last or first, 16)
        if lo > hi or hi > 0x10FFFF:
            raise ValueError(f"not a range of code points: {r}")
        points.update(range(lo, hi + 1))
    return points


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    font_path, out_path = argv[1], argv[2]
    wanted = code_points(argv[3:] or PAGE_SET)

    font = TTFont(font_path, recalcTimestamp=False)
    cmap = font.getBestCmap()
    # A character asked for must be drawn by the subset as by the font.
    missing = sorted(c for c in wanted if c not in cmap)
    if missing:
        shown = ", ".join(f"U+{c:04X}" for c in missing[:8])
        print(f"subset_font: {font_path} has no glyph for {shown}", file=sys.stderr)
        return 1

    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.layout_features = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    # FontForge's own time stamps, which no renderer reads.
    options.drop_tables += ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=wanted)
    subsetter.subset(font)

    got = font.getBestCmap()
    lost = sorted(c for c in wanted if c not in got)
    if lost:
        print(f"subset_font: the subset lost U+{lost[0]:04X}", file=sys.stderr)
        return 1
    buf = io.BytesIO()
    font.save(buf)
    # Written whole, then renamed: a build cut short leaves no half font.
    tmp = out_path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(buf.getvalue())
    os.replace(tmp, out_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
