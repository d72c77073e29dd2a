#!/usr/bin/env python3
# Usage: python3 tools/gen_achievement_art.py  — rewrites assets/achievements/*.svg and assets/achievements/sprites.json.
"""Achievement list pictures of Zelvoro: the goal bar, the claim button and the
completion notification.

Like the dialog panels they are white and light greys with a soft offset
shadow, a grey rim and a highlight at the top-left, so the game's tint
(the background colour, or a darker shade of it) gives them their colour.
All three are placed by their top-left corner.

The goal bar leaves room for what the game draws over it: the progress
frame and fill over the track on the left (5..410 by 5..95) and, on the
right (415..595), either the words "NOT COMPLETE" or the claim button.
"""

import math
import os

from sprite_manifest import write_manifest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "assets", "achievements")

SHADOW = "#8c8c8c"
SHADOW_OPACITY = 0.55
RIM = "#b4b4b4"
BODY_HI = "#ffffff"
BODY_LO = "#e4e4e4"
TRACK = "#cfcfcf"  # under the progress fill
TRACK_EDGE = "#bdbdbd"
SLOT = "#a9a9a9"  # darker, so the white "NOT COMPLETE" reads on any tint


def fmt(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def svg(w, h, defs, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n<defs>{defs}</defs>\n' + "\n".join(body) + "\n</svg>\n")


def vgrad(gid, y0, y1, stops):
    s = "".join(f'<stop offset="{fmt(o)}" stop-color="{c}" stop-opacity="1"/>' for o, c in stops)
    return (f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="0" y1="{fmt(y0)}" '
            f'x2="0" y2="{fmt(y1)}">{s}</linearGradient>')


def rect(x, y, w, h, r, extra):
    return (f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" '
            f'rx="{fmt(r)}" ry="{fmt(r)}" {extra}/>')


def corner_gloss(x, y, r, width):
    """The highlight arc at a panel's top-left corner, as on the dialogs."""
    return (f'<path d="M{fmt(x)},{fmt(y + r)} A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x + r)},{fmt(y)}" '
            f'fill="none" stroke="#ffffff" stroke-width="{fmt(width)}" stroke-linecap="round"/>')


def sparkle(cx, cy, r):
    """A four-pointed glint."""
    k = r * 0.28
    pts = [(cx, cy - r), (cx + k, cy - k), (cx + r, cy), (cx + k, cy + k),
           (cx, cy + r), (cx - k, cy + k), (cx - r, cy), (cx - k, cy - k)]
    d = "M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in pts) + " Z"
    return f'<path d="{d}" fill="#ffffff" opacity="0.9"/>'


def panel(w, h, r, gid):
    """Offset shadow, lit body with its rim, inner white line: the dialogs' panel."""
    return [
        rect(5, 6, w - 7, h - 8, r, f'fill="{SHADOW}" opacity="{fmt(SHADOW_OPACITY)}"'),
        rect(2, 2, w - 7, h - 8, r, f'fill="url(#{gid})" stroke="{RIM}" stroke-width="3"'),
        rect(7, 7, w - 17, h - 18, max(r - 5, 2),
             'fill="none" stroke="#ffffff" stroke-width="2" opacity="0.8"'),
    ]


def goal_bar():
    w, h = 600, 100
    defs = vgrad("body", 0, h, [(0, BODY_HI), (1, BODY_LO)])
    body = panel(w, h, 18, "body")
    # The track behind the progress fill, inside the game's frame.
    body.append(rect(8, 8, 400, 84, 3, f'fill="{TRACK}" stroke="{TRACK_EDGE}" stroke-width="1"'))
    body.append(rect(10, 11, 396, 10, 3, 'fill="#ffffff" opacity="0.35"'))
    # The slot on the right, under "NOT COMPLETE" or the claim button.
    body.append(rect(417, 8, 174, 84, 14, f'fill="{SLOT}" stroke="{TRACK_EDGE}" stroke-width="1"'))
    body.append(rect(421, 11, 166, 12, 6, 'fill="#ffffff" opacity="0.25"'))
    return svg(w, h, defs, body)


def claim_button():
    w, h = 180, 90
    defs = (vgrad("body", 0, h, [(0, "#ffffff"), (0.55, "#ececec"), (1, "#c6c6c6")])
            + vgrad("gloss", 6, 44, [(0, "#ffffff"), (1, "#f4f4f4")]))
    body = [
        rect(5, 7, w - 7, h - 9, 30, f'fill="{SHADOW}" opacity="{fmt(SHADOW_OPACITY)}"'),
        rect(2, 2, w - 7, h - 9, 30, f'fill="url(#body)" stroke="#9c9c9c" stroke-width="3"'),
        # The upper half catches the light: a raised button, not a panel.
        rect(9, 7, w - 21, 34, 17, 'fill="url(#gloss)" opacity="0.7"'),
        corner_gloss(12, 10, 20, 4),
    ]
    return svg(w, h, defs, body)


def notification():
    w, h = 600, 100
    defs = vgrad("body", 0, h, [(0, BODY_HI), (1, "#dcdcdc")])
    body = panel(w, h, 26, "body")
    body.append(rect(14, 12, w - 31, 16, 8, 'fill="#ffffff" opacity="0.3"'))
    body.append(corner_gloss(14, 14, 24, 5))
    # Glints at both ends, clear of the centred name and "COMPLETED".
    for cx in (48, w - 52):
        body.append(sparkle(cx, 50, 15))
        body.append(sparkle(cx + 17, 33, 6))
    return svg(w, h, defs, body)


PICTURES = [
    ("s_achievement_bar", "goal_bar.svg", goal_bar, 600, 100),
    ("s_achievement_button", "claim_button.svg", claim_button, 180, 90),
    ("s_achievement_notification", "notification.svg", notification, 600, 100),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    entries = []
    for name, file, draw, w, h in PICTURES:
        with open(os.path.join(OUT, file), "w") as f:
            f.write(draw())
        entries.append((name, {"frames": ["achievements/" + file], "width": w, "height": h,
                               "origin": [0, 0], "box": [0, 0, w, h]}))
    write_manifest(
        os.path.join(OUT, "sprites.json"),
        'The achievement list and notification, generated by '
        'tools/gen_achievement_art.py. White and light greys, tinted by the game, placed '
        'by their top-left corner. The star on the claim button is NUXs_rate_button '
        '(assets/sprites.json).',
        entries)


if __name__ == "__main__":
    main()
