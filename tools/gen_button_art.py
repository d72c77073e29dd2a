#!/usr/bin/env python3
# Usage: python3 tools/gen_button_art.py  — rewrites assets/buttons/*.svg and assets/buttons/sprites.json.
"""Button and icon pictures of Zelvoro, drawn as geometry so the set stays one family.

The round base is drawn white and light greys: the game tints it with the
background colour darkened by half. Icons are white with a soft dark outline,
so they read on any tint, and are lit from the top like the rest of the art.

Every icon is drawn on the same 64-unit grid; its size in the manifest is
chosen so that at the scale its button draws it, every icon covers about the
same area of the base (ICON_ON_SCREEN units). SDL_image rasterises an SVG at
the manifest size, so the grid is only a drawing convenience.
"""

import math
import os

from sprite_manifest import write_manifest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "assets", "buttons")

GRID = 64  # every icon's viewBox
ICON_ON_SCREEN = 70  # icon picture size at its button's scale, in canvas units

OUTLINE = "#000000"
OUTLINE_OPACITY = 0.42
OUTLINE_W = 5.0  # extra stroke width of the outline layer, half of it shows outside
DETAIL = "#8a8a8a"  # inner lines drawn over the white (envelope flap)
TOP = "#ffffff"
BOTTOM = "#dedede"


def fmt(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def rrect(x0, y0, x1, y1, r):
    """Rounded rectangle as a closed path (clockwise)."""
    r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
    return (f"M{fmt(x0 + r)},{fmt(y0)} L{fmt(x1 - r)},{fmt(y0)} "
            f"A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x1)},{fmt(y0 + r)} L{fmt(x1)},{fmt(y1 - r)} "
            f"A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x1 - r)},{fmt(y1)} L{fmt(x0 + r)},{fmt(y1)} "
            f"A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x0)},{fmt(y1 - r)} L{fmt(x0)},{fmt(y0 + r)} "
            f"A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x0 + r)},{fmt(y0)} Z")


def circle(cx, cy, r):
    return (f"M{fmt(cx - r)},{fmt(cy)} A{fmt(r)},{fmt(r)} 0 1 1 {fmt(cx + r)},{fmt(cy)} "
            f"A{fmt(r)},{fmt(r)} 0 1 1 {fmt(cx - r)},{fmt(cy)} Z")


def poly(pts):
    return "M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in pts) + " Z"


def rounded_poly(pts, r):
    """Closed polygon whose corners are rounded with radius r (quadratic corners)."""
    n = len(pts)
    out = []
    for i in range(n):
        px, py = pts[i - 1]
        cx, cy = pts[i]
        nx, ny = pts[(i + 1) % n]
        d1 = math.hypot(px - cx, py - cy)
        d2 = math.hypot(nx - cx, ny - cy)
        a = (cx + (px - cx) * min(r / d1, 0.5), cy + (py - cy) * min(r / d1, 0.5))
        b = (cx + (nx - cx) * min(r / d2, 0.5), cy + (ny - cy) * min(r / d2, 0.5))
        out.append(("L" if out else "M") + f"{fmt(a[0])},{fmt(a[1])}")
        out.append(f"Q{fmt(cx)},{fmt(cy)} {fmt(b[0])},{fmt(b[1])}")
    return " ".join(out) + " Z"


def arc_path(cx, cy, r, a0, a1):
    """Open arc from angle a0 to a1 (degrees, y down, clockwise when a1 > a0)."""
    def pt(a):
        return cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))
    x0, y0 = pt(a0)
    x1, y1 = pt(a1)
    large = 1 if abs(a1 - a0) > 180 else 0
    sweep = 1 if a1 > a0 else 0
    return f"M{fmt(x0)},{fmt(y0)} A{fmt(r)},{fmt(r)} 0 {large} {sweep} {fmt(x1)},{fmt(y1)}"


# A shape is ("fill", path[, evenodd]) or ("stroke", path, width) or ("detail", path, width).
def fill(path, evenodd=False):
    return ("fill", path, evenodd)


def stroke(path, width):
    return ("stroke", path, width)


def detail(path, width):
    return ("detail", path, width)


def icon_svg(shapes, size, grid=GRID):
    grad = (f'<defs><linearGradient id="lit" gradientUnits="userSpaceOnUse" x1="0" y1="8" x2="0" '
            f'y2="{fmt(grid - 8)}"><stop offset="0" stop-color="{TOP}" stop-opacity="1"/>'
            f'<stop offset="1" stop-color="{BOTTOM}" stop-opacity="1"/></linearGradient></defs>')
    under, over = [], []
    for s in shapes:
        kind, path = s[0], s[1]
        if kind == "fill":
            rule = ' fill-rule="evenodd"' if s[2] else ""
            under.append(f'<path d="{path}"{rule} fill="{OUTLINE}" stroke="{OUTLINE}" '
                         f'stroke-width="{fmt(OUTLINE_W)}" stroke-linejoin="round"/>')
            over.append(f'<path d="{path}"{rule} fill="url(#lit)"/>')
        elif kind == "stroke":
            w = s[2]
            under.append(f'<path d="{path}" fill="none" stroke="{OUTLINE}" '
                         f'stroke-width="{fmt(w + OUTLINE_W)}" stroke-linecap="round" '
                         f'stroke-linejoin="round"/>')
            over.append(f'<path d="{path}" fill="none" stroke="url(#lit)" stroke-width="{fmt(w)}" '
                        f'stroke-linecap="round" stroke-linejoin="round"/>')
        else:
            over.append(f'<path d="{path}" fill="none" stroke="{DETAIL}" stroke-width="{fmt(s[2])}" '
                        f'stroke-linecap="round" stroke-linejoin="round"/>')
    # The loader gives each path of the group the group's opacity; outline
    # overlaps mostly hide under the white layer.
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {grid} {grid}">\n{grad}\n'
            f'<g opacity="{fmt(OUTLINE_OPACITY)}">\n' + "\n".join(under) + "\n</g>\n"
            + "\n".join(over) + "\n</svg>\n")


# ---------------------------------------------------------------- icons


def menu_bars():
    return [fill(rrect(13, y, 51, y + 8, 4)) for y in (15, 28, 41)]


def fast_forward():
    # Two rounded triangles: "go on", clearly not the single play triangle.
    a = rounded_poly([(9, 16), (33, 32), (9, 48)], 4)
    b = rounded_poly([(31, 16), (55, 32), (31, 48)], 4)
    return [fill(a), fill(b)]


def trophy():
    cup = ("M17,12 L47,12 L46,26 C45,36 39,41 32,41 C25,41 19,36 18,26 Z")
    handles = ("M18,17 C9,17 9,30 20,32 M46,17 C55,17 55,30 44,32")
    stem = rrect(28.5, 39, 35.5, 47, 1)
    foot = rrect(20, 46, 44, 53, 3)
    return [stroke(handles, 4), fill(cup), fill(stem), fill(foot)]


def share():
    a, b, c = (44, 15), (18, 32), (44, 49)
    lines = f"M{a[0]},{a[1]} L{b[0]},{b[1]} L{c[0]},{c[1]}"
    return [stroke(lines, 4.5), fill(circle(*a, 8)), fill(circle(*b, 8)), fill(circle(*c, 8))]


def repeat_arrow():
    r = 17
    ring = arc_path(32, 33, r, -35, 245)
    # Arrowhead at the arc's start, pointing along the turn (counter-clockwise back up).
    ax, ay = 32 + r * math.cos(math.radians(-35)), 33 + r * math.sin(math.radians(-35))
    head = rounded_poly([(ax - 12, ay - 5), (ax + 9, ay - 9), (ax + 3, ay + 11)], 2)
    return [stroke(ring, 7), fill(head)]


def gear():
    teeth, r_out, r_in, r_hole = 8, 26, 19, 8.5
    pts = []
    for i in range(teeth):
        base = i * 360 / teeth
        for da, r in ((-15, r_in), (-9, r_out), (9, r_out), (15, r_in)):
            a = math.radians(base + da)
            pts.append((32 + r * math.cos(a), 32 + r * math.sin(a)))
    return [fill(rounded_poly(pts, 1.6) + " " + circle(32, 32, r_hole), evenodd=True)]


def gift_box():
    # A wrapped box with a bow: the lid is its own shape, so the outline parts
    # it from the box; the ribbon is drawn in the detail grey over both.
    box = rrect(13, 31, 51, 54, 3)
    lid = rrect(9, 22, 55, 31, 3)
    left_loop = "M32,22 C27,11 15,10 15,17 C15,22 25,22 32,22 Z"
    right_loop = "M32,22 C37,11 49,10 49,17 C49,22 39,22 32,22 Z"
    ribbon = "M32,23 L32,53"
    return [fill(left_loop), fill(right_loop), fill(box), fill(lid), detail(ribbon, 4)]


def play_triangle():
    # Nudged right so it looks centred: a triangle's weight is on its flat side.
    return [fill(rounded_poly([(19, 11), (53, 32), (19, 53)], 6))]


def social_f():
    square = rrect(8, 8, 56, 56, 12)
    f = ("M27,52 L27,33 L21,33 L21,26 L27,26 L27,22 C27,15 31,11.5 38,11.5 L44,11.5 L44,18.5 "
         "L40,18.5 C36.5,18.5 35,20 35,23 L35,26 L43.5,26 L42.5,33 L35,33 L35,52 Z")
    return [fill(square + " " + f, evenodd=True)]


def bird():
    body = ("M9,22 C15,30 23,33 31,32 C29,27 30,21 35,17 C40,13 47,14 50,19 L57,16 L53,22 "
            "L58,24 L52,26 C52,39 42,49 28,49 C20,49 14,46 9,41 C17,42 22,40 26,36 "
            "C17,35 11,30 9,22 Z")
    return [fill(body)]


def envelope():
    body = rrect(8, 16, 56, 48, 5)
    flap = "M12,21 L32,36 L52,21"
    return [fill(body), detail(flap, 3)]


def my_apps():
    return [fill(rrect(x, y, x + 20, y + 20, 5)) for x in (10, 34) for y in (10, 34)]


def podium():
    return [fill(rrect(25, 14, 39, 53, 3)), fill(rrect(8, 28, 23, 53, 3)),
            fill(rrect(41, 36, 56, 53, 3))]


def globe():
    # The earth as lines: its rim, the equator, two parallels and one meridian.
    rim = circle(32, 32, 22)
    meridian = ("M32,10 C19,16 19,48 32,54 C45,48 45,16 32,10 Z")
    lines = "M10,32 L54,32 M14,21 L50,21 M14,43 L50,43"
    return [stroke(rim, 5), stroke(meridian, 4), stroke(lines, 4)]


def speaker():
    return fill(rounded_poly([(8, 25), (18, 25), (31, 13), (31, 51), (18, 39), (8, 39)], 2.5))


def sound_on():
    waves = [arc_path(31, 32, r, -45, 45) for r in (10, 19)]
    return [speaker()] + [stroke(w, 4.5) for w in waves]


def sound_off():
    cross = "M39,24 L55,40 M55,24 L39,40"
    return [speaker(), stroke(cross, 5)]


def pause_bars():
    return [fill(rrect(16, 12, 28, 52, 4)), fill(rrect(36, 12, 48, 52, 4))]


# ---------------------------------------------------------------- the base


BASE = 116  # picture size; the disc has radius 56, the size the 1.5-times halo is drawn for
BASE_R = 56


def button_base_svg():
    c = BASE / 2
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{BASE}" height="{BASE}" viewBox="0 0 {BASE} {BASE}">
<defs><radialGradient id="face" gradientUnits="userSpaceOnUse" cx="{fmt(c - 14)}" cy="{fmt(c - 16)}" r="{fmt(BASE_R * 1.35)}"><stop offset="0" stop-color="#ffffff" stop-opacity="1"/><stop offset="0.55" stop-color="#f1f1f1" stop-opacity="1"/><stop offset="1" stop-color="#c9c9c9" stop-opacity="1"/></radialGradient>
<linearGradient id="rim" gradientUnits="userSpaceOnUse" x1="0" y1="{fmt(c - BASE_R)}" x2="0" y2="{fmt(c + BASE_R)}"><stop offset="0" stop-color="#d4d4d4" stop-opacity="1"/><stop offset="1" stop-color="#9c9c9c" stop-opacity="1"/></linearGradient></defs>
<circle cx="{fmt(c)}" cy="{fmt(c)}" r="{fmt(BASE_R - 1.5)}" fill="url(#face)" stroke="url(#rim)" stroke-width="3"/>
<path d="{arc_path(c, c, BASE_R - 6, 20, 160)}" fill="none" stroke="#000000" stroke-opacity="0.07" stroke-width="5" stroke-linecap="round"/>
<path d="{arc_path(c, c, BASE_R - 6, 200, 250)}" fill="none" stroke="#ffffff" stroke-opacity="0.9" stroke-width="3" stroke-linecap="round"/>
</svg>
"""


# name: (file, shapes, scale at which its button draws it, or an explicit size)
ICONS = [
    ("s_icon_menu", "icon_menu.svg", menu_bars, 0.825),
    ("s_icon_continue", "icon_continue.svg", fast_forward, 1.5),
    ("s_icon_achievements", "icon_achievements.svg", trophy, 1.0),
    ("s_icon_share", "icon_share.svg", share, 1.5),
    ("s_icon_repeat", "icon_repeat.svg", repeat_arrow, 1.05),
    ("s_icon_settings", "icon_settings.svg", gear, 1.125),
    ("s_icon_gift", "icon_gift.svg", gift_box, 1.125),
    ("s_icon_facebook", "icon_facebook.svg", social_f, 0.75),
    ("s_icon_twitter", "icon_twitter.svg", bird, 1.0),
    ("s_icon_mail", "icon_mail.svg", envelope, 0.75),
    ("s_icon_myapps", "icon_myapps.svg", my_apps, 1.125),
    ("s_icon_leaderboards", "icon_leaderboards.svg", podium, 1.05),
    ("s_icon_sound_on", "icon_sound_on.svg", sound_on, 0.9),
    ("s_icon_sound_off", "icon_sound_off.svg", sound_off, 0.9),
    ("s_icon_online", "icon_online.svg", globe, 1.0),
]
# Pictures with a size of their own: the play icon serves both the play
# buttons (at 1.5) and the paused pause button (at 1, beside its 70-unit pause
# picture), so it is sized between the two.
FIXED = [
    ("NUXs_play", "icon_play.svg", play_triangle, 56),
    ("s_pause_button", "pause_button.svg", pause_bars, 70),
    ("s_menu_button", "menu_button.svg", menu_bars, 70),
]


def entry(name, file, size, origin, box):
    return name, {"frames": ["buttons/" + file], "width": size, "height": size,
                  "origin": origin, "box": box}


def main():
    os.makedirs(OUT, exist_ok=True)
    entries = []
    with open(os.path.join(OUT, "button.svg"), "w") as f:
        f.write(button_base_svg())
    c = BASE // 2
    entries.append(entry("s_button", "button.svg", BASE, [c, c],
                         [c - BASE_R, c - BASE_R, c + BASE_R, c + BASE_R]))
    sized = [(n, fi, fn, round(ICON_ON_SCREEN / s)) for n, fi, fn, s in ICONS] + FIXED
    for name, file, shapes, size in sized:
        with open(os.path.join(OUT, file), "w") as f:
            f.write(icon_svg(shapes(), size))
        entries.append(entry(name, file, size, [size / 2, size / 2], [0, 0, size, size]))
    manifest = os.path.join(OUT, "sprites.json")
    write_manifest(
        manifest,
        'Buttons and icons, generated by tools/gen_button_art.py. The base s_button is '
        'white and greys (tinted by the game); icons are white with a dark outline, '
        'origin at their centre, sized so each covers about the same part of the base at '
        "its button's scale.",
        entries)


if __name__ == "__main__":
    main()
