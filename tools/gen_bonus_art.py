#!/usr/bin/env python3
# Usage: python3 tools/gen_bonus_art.py  — rewrites assets/bonus/*.svg and assets/bonus/sprites.json.
"""Pictures of the bonuses and bombs of Zelvoro.

The bonus ball shares the thirteen ball patterns with s_egg (the patterns and
helpers come from gen_gameplay_art.py) and has a plain window in the middle
where the mark of its type is drawn. It is tinted, so it is drawn in greys.

The bomb is drawn tinted black, so its own picture is only a silhouette that
turns with the spin (the body and the neck of the fuse); its light comes from
the unturned halo s_bomb_hallo. The fuse s_lont and the spark s_ignite keep
their own colours. Light comes from the top-left, as everywhere.
"""

import collections
import json
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_gameplay_art as g  # noqa: E402

fmt = g.fmt
ROOT = g.ROOT
OUT = os.path.join(g.ASSETS, "bonus")

WINDOW_R = 23.0  # the plain middle of the bonus ball, where the mark sits

# The bomb: body radius and how far the neck reaches from the middle. The
# fuse is drawn 60 canvas units out at scale 1.62, that is 37 picture units.
BOMB_R = 30.0
NECK_END = 38.0
# The fuse leaves its origin at 65 degrees in its own picture (it is drawn
# turned by the bomb's angle - 65) and ends where the sparks are drawn:
# 142.5 canvas units out at the angle - 15, seen from the fuse's origin.
LONT_ORIGIN = (10.0, 50.0)


# ---------------------------------------------------------------- bonus ball


def bonus_ball(idx):
    C, R = g.C, g.BALL_R
    disc = g.orient_ccw(g.circle_pts(C, C, R - g.RIM_W / 2, 96))
    body = f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="{fmt(R)}" fill="url(#base)"/>\n'
    body += g.path(g.pattern_paths(idx, disc), g.PATTERN)
    body += f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="{fmt(R)}" fill="url(#shade)"/>\n'
    # A ring of short ticks between the pattern and the window, so a bonus
    # never reads as a plain ball even on the plain pattern.
    ticks = ""
    for k in range(16):
        a = 2 * math.pi * k / 16
        r0, r1 = WINDOW_R + 4, WINDOW_R + 9
        ticks += f"M{fmt(C + r0 * math.cos(a))},{fmt(C + r0 * math.sin(a))} L{fmt(C + r1 * math.cos(a))},{fmt(C + r1 * math.sin(a))} "
    body += f'<path d="{ticks}" fill="none" stroke="#ffffff" stroke-width="3" stroke-linecap="round" opacity="0.9"/>\n'
    # The window: light, with its own rim, lit from the top-left.
    body += f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="{fmt(WINDOW_R)}" fill="url(#win)" stroke="{g.OUTLINE}" stroke-width="3"/>\n'
    body += f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="{fmt(R - g.RIM_W / 2)}" fill="none" stroke="{g.OUTLINE}" stroke-width="{fmt(g.RIM_W)}"/>\n'
    defs = g.ball_defs() + g.radial("win", C - 6, C - 6, WINDOW_R + 8, [(0, "#ffffff", 1), (0.6, "#f4f4f4", 1), (1, "#cfcfcf", 1)])
    return g.svg(80, 80, body, defs)


def bonus_badge():
    """s_bonus: the badge a score bonus bursts into; its value is written on it in black."""
    cx = cy = 32.0
    rng = random.Random(7)
    # a rosette: a round-pointed star, so the black number sits on a light field
    pts = []
    n = 14
    for k in range(2 * n):
        r = 29 if k % 2 == 0 else 25.5
        a = math.pi * k / n + rng.uniform(-0.02, 0.02)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    defs = g.radial("gold", 24, 22, 36, [(0, "#fffbe0", 1), (0.5, "#ffe680", 1), (1, "#f2b630", 1)])
    body = g.path(g.smooth_path(pts), "url(#gold)", ' stroke="#9a6200" stroke-width="3" stroke-linejoin="round"')
    body += f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="20" fill="none" stroke="#ffffff" stroke-width="2.5" opacity="0.7"/>\n'
    body += '<ellipse cx="19" cy="15" rx="6" ry="3" transform="rotate(-35 19 15)" fill="#ffffff" opacity="0.9"/>\n'
    return g.svg(64, 64, body, defs)


# ---------------------------------------------------------------- bomb


def bomb():
    """The silhouette: a round body and the neck that the fuse comes out of, pointing right."""
    C = 40.0
    body = f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="{fmt(BOMB_R)}" fill="#ffffff"/>\n'
    # the neck: a short, slightly tapering collar with rounded corners
    x0, x1 = C + BOMB_R - 6, C + NECK_END
    d = (
        f"M{fmt(x0)},{fmt(C - 11)} L{fmt(x1 - 3)},{fmt(C - 9)} Q{fmt(x1)},{fmt(C - 9)} {fmt(x1)},{fmt(C - 6)}"
        f" L{fmt(x1)},{fmt(C + 6)} Q{fmt(x1)},{fmt(C + 9)} {fmt(x1 - 3)},{fmt(C + 9)} L{fmt(x0)},{fmt(C + 11)}Z"
    )
    body += g.path(d, "#ffffff")
    return g.svg(80, 80, body)


def bomb_hallo():
    """Drawn white at 0.7 over the black body and never turned: the light on the body."""
    C = 40.0
    defs = g.radial("glow", 29, 28, 20, [(0, "#ffffff", 0.55), (0.5, "#ffffff", 0.18), (1, "#ffffff", 0)])
    body = f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="{fmt(BOMB_R)}" fill="url(#glow)"/>\n'
    # crescent highlight on the upper left of the body
    r1 = BOMB_R - 4
    a0, a1 = math.radians(165), math.radians(280)
    p0 = (C + r1 * math.cos(a0), C + r1 * math.sin(a0))
    p1 = (C + r1 * math.cos(a1), C + r1 * math.sin(a1))
    d = f"M{fmt(p0[0])},{fmt(p0[1])} A{fmt(r1)},{fmt(r1)} 0 0 1 {fmt(p1[0])},{fmt(p1[1])} A{fmt(r1 - 4)},{fmt(r1 - 4)} 0 0 0 {fmt(p0[0])},{fmt(p0[1])}Z"
    body += g.path(d, "#ffffff", ' opacity="0.85"')
    body += '<ellipse cx="27" cy="25" rx="4.5" ry="2.8" transform="rotate(-40 27 25)" fill="#ffffff"/>\n'
    # a cool rim light low on the right, so a black bomb still shows on a dark background
    b0, b1 = math.radians(5), math.radians(95)
    r2 = BOMB_R - 2
    q0 = (C + r2 * math.cos(b0), C + r2 * math.sin(b0))
    q1 = (C + r2 * math.cos(b1), C + r2 * math.sin(b1))
    body += f'<path d="M{fmt(q0[0])},{fmt(q0[1])} A{fmt(r2)},{fmt(r2)} 0 0 1 {fmt(q1[0])},{fmt(q1[1])}" fill="none" stroke="#cfe6ff" stroke-width="2.5" stroke-linecap="round" stroke-opacity="0.8"/>\n'
    # a thin outline round the whole body
    body += f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="{fmt(BOMB_R - 0.8)}" fill="none" stroke="#ffffff" stroke-width="1.4" stroke-opacity="0.35"/>\n'
    return g.svg(80, 80, body, defs)


def lont_tip():
    """Where the sparks sit, in the fuse's own picture (see LONT_ORIGIN)."""
    size = 1.62
    base = 40 + 40 * (size - 1.12)
    spark = 95 + 95 * (size - 1.12)
    # bomb at angle 0: the fuse's origin at (base, 0), the sparks at -15 degrees
    sx = spark * math.cos(math.radians(-15)) - base
    sy = -spark * math.sin(math.radians(-15))
    # into the fuse's frame, which is turned by -65 degrees (clockwise on screen)
    a = math.radians(-65)
    ux = (sx * math.cos(a) + (-sy) * math.sin(a)) / size
    uy = -(-sx * math.sin(a) + (-sy) * math.cos(a)) / size
    return LONT_ORIGIN[0] + ux, LONT_ORIGIN[1] + uy


def bezier(p0, p1, p2, p3, n):
    out = []
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        out.append(
            (
                u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1],
            )
        )
    return out


def lont():
    ox, oy = LONT_ORIGIN
    tx, ty = lont_tip()
    # leaves the neck straight out (65 degrees here), then bends over to the tip
    out = (math.cos(math.radians(65)), -math.sin(math.radians(65)))
    p1 = (ox + 20 * out[0], oy + 20 * out[1])
    p2 = (tx - 18, ty - 4)
    line = bezier((ox - 2 * out[0], oy - 2 * out[1]), p1, p2, (tx, ty), 40)
    d = g.pts_path(line, close=False)
    body = f'<path d="{d}" fill="none" stroke="#4a2c10" stroke-width="8" stroke-linecap="round" stroke-linejoin="round"/>\n'
    body += f'<path d="{d}" fill="none" stroke="url(#cord)" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>\n'
    # the twist of the cord: short dark strokes across it
    twist = ""
    for i in range(3, len(line) - 2, 4):
        (ax, ay), (bx, by) = line[i - 1], line[i + 1]
        dx, dy = bx - ax, by - ay
        ln = math.hypot(dx, dy) or 1
        nx, ny = -dy / ln, dx / ln
        cx, cy = line[i]
        twist += f"M{fmt(cx + 2.4 * nx - 1.2 * dx / ln)},{fmt(cy + 2.4 * ny - 1.2 * dy / ln)} L{fmt(cx - 2.4 * nx + 1.2 * dx / ln)},{fmt(cy - 2.4 * ny + 1.2 * dy / ln)} "
    body += f'<path d="{twist}" fill="none" stroke="#7a4e1e" stroke-width="1.4" stroke-linecap="round"/>\n'
    # the burnt end
    body += f'<circle cx="{fmt(tx)}" cy="{fmt(ty)}" r="3.2" fill="#2a1a0a"/>\n'
    defs = g.linear("cord", 0, 0, 60, 60, [(0, "#f2d39a", 1), (1, "#c89650", 1)])
    return g.svg(64, 60, body, defs)


def ignite():
    """One spark: a hot white core with yellow and orange rays."""
    defs = g.radial("hot", 20, 20, 20, [(0, "#ffffff", 1), (0.2, "#fff6b0", 1), (0.55, "#ffc030", 0.9), (1, "#ff6a00", 0)])
    body = '<circle cx="20" cy="20" r="20" fill="url(#hot)"/>\n'
    body += g.path(g.pts_path(g.star_pts(20, 20, 19, 3.2, 6, 0)), "#ffd040", ' opacity="0.9"')
    body += g.path(g.pts_path(g.star_pts(20, 20, 12, 2.6, 6, math.pi / 6)), "#fff8d0")
    body += '<circle cx="20" cy="20" r="4.5" fill="#ffffff"/>\n'
    return g.svg(40, 40, body, defs)


# ---------------------------------------------------------------- output


def main():
    os.makedirs(OUT, exist_ok=True)
    entries = collections.OrderedDict()
    written = set()

    def put(name, text):
        with open(os.path.join(OUT, name), "w") as f:
            f.write(text)
        written.add(name)
        return "bonus/" + name

    def add(name, frames, w, h, origin, box):
        entries[name] = {"frames": frames, "width": w, "height": h, "origin": origin, "box": box}

    n = len(g.PATTERNS)
    add("s_bonus_ball", [put(f"bonus_ball_{i:02d}.svg", bonus_ball(i)) for i in range(n)], 80, 80, [40, 40], [6, 6, 74, 74])
    add("s_bonus", [put("bonus.svg", bonus_badge())], 64, 64, [32, 32], [0, 0, 64, 64])
    add("s_bomb", [put("bomb.svg", bomb())], 80, 80, [40, 40], [10, 10, 70, 70])
    add("s_bomb_hallo", [put("bomb_hallo.svg", bomb_hallo())], 80, 80, [40, 40], [0, 0, 80, 80])
    add("s_lont", [put("lont.svg", lont())], 64, 60, [fmt_num(LONT_ORIGIN[0]), fmt_num(LONT_ORIGIN[1])], [0, 0, 64, 60])
    add("s_ignite", [put("ignite.svg", ignite())], 40, 40, [20, 20], [0, 0, 40, 40])

    # Only files this script writes live in bonus/; drop stale ones.
    for f in os.listdir(OUT):
        if f.endswith(".svg") and f not in written:
            os.remove(os.path.join(OUT, f))

    doc = collections.OrderedDict()
    doc["_comment"] = "Bonuses and bombs, written by tools/gen_bonus_art.py; same format as assets/sprites.json."
    doc.update(entries)
    lines = ["  " + json.dumps(k) + ": " + json.dumps(v) for k, v in doc.items()]
    with open(os.path.join(OUT, "sprites.json"), "w") as f:
        f.write("{\n" + ",\n".join(lines) + "\n}\n")


def fmt_num(v):
    return int(v) if float(v).is_integer() else v


if __name__ == "__main__":
    main()
