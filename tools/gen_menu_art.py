#!/usr/bin/env python3
# Usage: python3 tools/gen_menu_art.py  — rewrites assets/menu/*.svg and assets/menu/sprites.json.
"""Menu pictures of Zelvoro: the title and the three mode names.

The loader (nanosvg) has no <text>, so every letter is a stroked skeleton
path drawn here. Letters are white and light greys: the menu tints the title
with the inverted background colour, and the mode names are drawn white.
Light comes from the top-left, as in the rest of the art.
"""

import json
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "menu")

# Skeletons in a cell 100 high (y down), with the cell's width. Strokes are
# drawn with round caps and joins, so the skeleton is the letter's centre line.
GLYPHS = {
    "A": (64, "M0,100 L32,0 L64,100 M14,64 L50,64"),
    "C": (62, "M62,17 A36,50 0 1 0 62,83"),
    "E": (54, "M54,0 L0,0 L0,100 L54,100 M0,50 L42,50"),
    "H": (56, "M0,0 L0,100 M56,0 L56,100 M0,50 L56,50"),
    "I": (0, "M0,0 L0,100"),
    "K": (56, "M0,0 L0,100 M54,0 L4,58 M20,40 L56,100"),
    "L": (52, "M0,0 L0,100 L52,100"),
    "M": (72, "M0,100 L0,0 L36,58 L72,0 L72,100"),
    "O": (72, "M36,0 A36,50 0 1 0 36,100 A36,50 0 1 0 36,0 Z"),
    "R": (56, "M0,100 L0,0 L28,0 A25,25 0 0 1 28,50 L0,50 M24,50 L56,100"),
    "S": (58, "M56,16 C48,-2 4,-4 3,25 C2,52 58,44 58,73 C58,104 8,104 0,83"),
    "U": (60, "M0,0 L0,66 A30,34 0 0 0 60,66 L60,0"),
    "V": (66, "M0,0 L33,100 L66,0"),
    "Z": (60, "M2,0 L60,0 L0,100 L60,100"),
}

# Pairs whose open sides would leave a hole or a crowd at the usual gap.
KERNING = {("L", "V"): -20, ("E", "L"): 6, ("L", "A"): -8, ("A", "S"): -4}

RIM = "#8c8c8c"  # the dark edge that keeps letters readable on any tint
BODY_HI = "#ffffff"
BODY_LO = "#d2d2d2"


def fmt(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def word(text, stroke, gap, bounce=0.0, tilt=0.0):
    """Groups of letters laid out left to right from x = 0, and the total width.

    bounce and tilt lift and turn every other letter, for a playful title."""
    parts = []
    x = stroke / 2
    for i, ch in enumerate(text):
        w, d = GLYPHS[ch]
        sign = 1 if i % 2 == 0 else -1
        dy = -bounce * sign
        angle = tilt * sign
        cx = x + w / 2
        parts.append((x, dy, angle, cx, d))
        x += w + stroke + gap
        if i + 1 < len(text):
            x += KERNING.get((ch, text[i + 1]), 0)
    return parts, x - gap - stroke / 2


def letters_svg(parts, stroke, scale, ox, oy, gid):
    """The two layers of every letter: a dark rim, then the body lit from the top-left."""
    out = []
    for layer, width, paint, extra in (
        ("rim", stroke + 8, RIM, ""),
        ("body", stroke, f"url(#{gid})", ""),
    ):
        out.append(f'<g transform="translate({fmt(ox)},{fmt(oy)}) scale({fmt(scale)})">')
        for x, dy, angle, cx, d in parts:
            t = f"translate({fmt(x)},{fmt(dy)})"
            if angle:
                t += f" rotate({fmt(angle)} {fmt(cx - x)} 50)"
            out.append(
                f'<path transform="{t}" d="{d}" fill="none" stroke="{paint}" stroke-width="{fmt(width)}"'
                f' stroke-linecap="round" stroke-linejoin="round"{extra}/>'
            )
        out.append("</g>")
    return "\n".join(out)


def gradient(gid, w, h):
    return (
        f'<defs><linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="{fmt(w * 0.35)}" y2="{fmt(h)}">'
        f'<stop offset="0" stop-color="{BODY_HI}" stop-opacity="1"/><stop offset="0.55" stop-color="{BODY_HI}" stop-opacity="1"/>'
        f'<stop offset="1" stop-color="{BODY_LO}" stop-opacity="1"/></linearGradient></defs>'
    )


def svg(w, h, body):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n{body}\n</svg>\n'
    )


def write(name, text):
    with open(os.path.join(OUT, name), "w") as f:
        f.write(text)


def title():
    # The game's name: 430 x 112 at scale 1 (the menu draws it at 1.6).
    W, H = 430, 112
    stroke, gap = 26, 8
    parts, width = word("ZELVORO", stroke, gap, bounce=6, tilt=5)
    margin = stroke / 2 + 6
    scale = (W - 2 * margin) / width
    oy = (H - 100 * scale) / 2
    body = gradient("t", W, H) + "\n" + letters_svg(parts, stroke, scale, margin, oy, "t")
    write("title.svg", svg(W, H, body))
    return W, H


def game_modes():
    # One frame per mode, all the same size so the names share one letter size.
    W, H = 220, 44
    stroke, gap = 22, 9
    names = ["CLASSIC", "RUSH", "KAMIKAZE"]
    laid = [word(n, stroke, gap) for n in names]
    widest = max(w for _, w in laid)
    margin = stroke / 2 + 5
    scale = min((W - 2 * 4) / (widest + 2 * margin), (H - 4) / (100 + 2 * margin))
    files = []
    for i, (parts, width) in enumerate(laid):
        ox = (W - width * scale) / 2
        oy = (H - 100 * scale) / 2
        body = gradient("m", W, H) + "\n" + letters_svg(parts, stroke, scale, ox, oy, "m")
        fname = f"mode_{i}.svg"
        write(fname, svg(W, H, body))
        files.append("menu/" + fname)
    return W, H, files


def main():
    tw, th = title()
    mw, mh, frames = game_modes()
    manifest = {
        "_comment": "Menu pictures (generated by tools/gen_menu_art.py).",
        "s_title": {"frames": ["menu/title.svg"], "width": tw, "height": th, "origin": [0, 0]},
        "s_game_modes": {"frames": frames, "width": mw, "height": mh, "origin": [mw / 2, mh / 2]},
    }
    with open(os.path.join(OUT, "sprites.json"), "w") as f:
        f.write("{\n")
        items = list(manifest.items())
        for i, (k, v) in enumerate(items):
            f.write(f"  {json.dumps(k)}: {json.dumps(v)}" + (",\n" if i + 1 < len(items) else "\n"))
        f.write("}\n")


if __name__ == "__main__":
    main()
