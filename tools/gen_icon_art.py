#!/usr/bin/env python3
# Usage: python3 tools/gen_icon_art.py  — rewrites data/icons/io.github.zelvoro.Zelvoro.svg
# and the web page's favicon, src/hosts/web/page/favicon.svg.
"""The application icon: a paint ball cut in two over its splash, with the blade's trail.

The favicon is the same picture made for 16 to 32 pixels: the splash without
its rays and drops, which would be specks there, and bolder outlines.

Drawn like the game's own art (gen_gameplay_art.py): geometry only, radial
gradients, light from the top-left, and nothing nanosvg cannot draw (no
clipPath, mask, filter or text), since the PNG sizes are rendered from it by
the same library the game uses.
"""

import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# The same number format and curves as the game's own pictures.
from gameplay_art.draw import fmt, smooth_path  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "data", "icons", "io.github.zelvoro.Zelvoro.svg")
FAVICON = os.path.join(ROOT, "src", "hosts", "web", "page", "favicon.svg")

SIZE = 256
C = 128.0
BALL_R = 60.0
CUT = math.radians(-35)  # the slash runs up to the right
GAP = 15.0  # how far each half has moved off the cut


def circle_pts(cx, cy, r, n, a0=0.0):
    return [(cx + r * math.cos(a0 + 2 * math.pi * i / n), cy + r * math.sin(a0 + 2 * math.pi * i / n)) for i in range(n)]


def smooth_path(pts):
    """Closed Catmull-Rom spline through pts as cubic Béziers."""
    n = len(pts)
    d = f"M{fmt(pts[0][0])},{fmt(pts[0][1])}"
    for i in range(n):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[(i + 1) % n], pts[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d += f" C{fmt(c1[0])},{fmt(c1[1])} {fmt(c2[0])},{fmt(c2[1])} {fmt(p2[0])},{fmt(p2[1])}"
    return d + "Z"


def radial(gid, cx, cy, r, stops, fx=None, fy=None):
    focus = f' fx="{fmt(fx)}" fy="{fmt(fy)}"' if fx is not None else ""
    s = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in stops)
    return f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}"{focus}>{s}</radialGradient>'


def splash(cx, cy, seed):
    """A paint splash: a wobbly blob with narrow rays ending in droplets."""
    rng = random.Random(seed)
    outline, drops = [], []
    n = 44
    # spikes at uneven distances, at least four outline points apart
    spikes, k = set(), rng.randrange(3)
    while k < n - 3:
        spikes.add(k)
        k += rng.randint(4, 9)
    for i in range(n):
        a = 2 * math.pi * i / n + rng.uniform(-0.03, 0.03)
        r = 74 + rng.uniform(-6, 6) + 5 * math.sin(3 * a + seed)
        if i in spikes:
            length = rng.uniform(90, 114)
            w = rng.uniform(0.05, 0.08)
            outline.append((cx + (r + 2) * math.cos(a - w), cy + (r + 2) * math.sin(a - w)))
            outline.append((cx + length * math.cos(a), cy + length * math.sin(a)))
            outline.append((cx + (r + 2) * math.cos(a + w), cy + (r + 2) * math.sin(a + w)))
            dr = rng.uniform(5, 7.5)
            drops.append((cx + (length + dr * 0.6) * math.cos(a), cy + (length + dr * 0.6) * math.sin(a), dr))
        else:
            outline.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    body = f'<path d="{smooth_path(outline)}" fill="url(#paint)"/>\n'
    for x, y, r in drops:
        body += f'<circle cx="{fmt(x)}" cy="{fmt(y)}" r="{fmt(r)}" fill="url(#paint)"/>\n'
    return body


def blob(cx, cy, seed):
    """The splash as a plain wobbly blob: what is left of it at a favicon's size."""
    rng = random.Random(seed)
    pts = []
    n = 18
    for i in range(n):
        a = 2 * math.pi * i / n
        r = 92 + rng.uniform(-7, 7) + 6 * math.sin(3 * a + seed)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return f'<path d="{smooth_path(pts)}" fill="url(#paint)"/>\n'


def half(side, stroke=5):
    """One half of the ball: the cut edge and the arc on its side, moved off the cut."""
    ux, uy = math.cos(CUT), math.sin(CUT)  # along the cut
    nx, ny = uy, -ux  # off the cut, towards the upper half for side +1
    ox, oy = C + side * GAP * nx, C + side * GAP * ny
    # the arc on the half's side of the cut, as points (the cut is the closing edge)
    base = math.atan2(uy, ux)
    arc = []
    for k in range(49):
        t = base + side * math.pi * k / 48
        px, py = ox + BALL_R * math.cos(t), oy + BALL_R * math.sin(t)
        arc.append((px, py))
    if side * ((arc[24][0] - ox) * nx + (arc[24][1] - oy) * ny) < 0:  # keep to this half's side
        arc = [(2 * ox - x, 2 * oy - y) for x, y in arc]
    d = "M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in arc) + "Z"
    inner = BALL_R - 6
    ai = (ox - inner * ux, oy - inner * uy)
    bi = (ox + inner * ux, oy + inner * uy)
    # the cut face: the paint inside, lighter than the shell
    face = (f"M{fmt(ai[0])},{fmt(ai[1])} L{fmt(bi[0])},{fmt(bi[1])}"
            f" L{fmt(bi[0] + side * 11 * nx)},{fmt(bi[1] + side * 11 * ny)}"
            f" L{fmt(ai[0] + side * 11 * nx)},{fmt(ai[1] + side * 11 * ny)}Z")
    gid = "shellA" if side > 0 else "shellB"
    return (f'<path d="{d}" fill="url(#{gid})" stroke="#2e0f4d" stroke-width="{stroke}" stroke-linejoin="round"/>\n'
            f'<path d="{face}" fill="#d9b3f5" fill-opacity="0.9"/>\n'), (ox, oy)


def blade(width=1.0, glow=True):
    """The blade's trail along the cut: thin at its start, widest near the bright tip."""
    ux, uy = math.cos(CUT), math.sin(CUT)
    nx, ny = uy, -ux
    start, end = -112.0, 96.0
    pts_l, pts_r = [], []
    for k in range(13):
        t = k / 12
        s = start + (end - start) * t
        w = (0.6 + 5.4 * t ** 1.5) * width
        px, py = C + s * ux, C + s * uy
        pts_l.append((px + w * nx, py + w * ny))
        pts_r.append((px - w * nx, py - w * ny))
    tip = (C + (end + 6) * ux, C + (end + 6) * uy)
    pts = pts_l + [tip] + pts_r[::-1]
    d = "M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in pts) + "Z"
    tx, ty = C + end * ux, C + end * uy
    if not glow:
        return f'<path d="{d}" fill="#ffffff"/>\n'
    return (f'<path d="{d}" fill="#ffffff"/>\n'
            f'<circle cx="{fmt(tx)}" cy="{fmt(ty)}" r="16" fill="url(#glow)"/>\n'
            f'<circle cx="{fmt(tx)}" cy="{fmt(ty)}" r="5" fill="#ffffff"/>\n')


def gradients(ux0, uy0, lx0, ly0):
    return [
        radial("back", 96, 80, 200, [(0, "#c8202b", 1), (0.6, "#8e0a14", 1), (1, "#5e040c", 1)]),
        radial("paint", C, C + 4, 112, [(0, "#ffd54a", 1), (0.6, "#f5a623", 1), (1, "#d0720c", 1)]),
        radial("shellA", ux0 - 24, uy0 - 26, 80, [(0, "#c98cf2", 1), (0.55, "#8e45cc", 1), (1, "#5a2391", 1)]),
        radial("shellB", lx0 - 24, ly0 - 26, 90, [(0, "#b477e6", 1), (0.55, "#7c38bb", 1), (1, "#4d1c80", 1)]),
        radial("shine", ux0 - 22, uy0 - 24, 24, [(0, "#ffffff", 0.85), (1, "#ffffff", 0)]),
    ]


def write(path, svg):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(svg)
    print(path)


def favicon():
    """Drawn at 64 pixels and fine down to 16: the ball's halves and the blade over a plain blob."""
    upper, (ux0, uy0) = half(+1, stroke=9)
    lower, (lx0, ly0) = half(-1, stroke=9)
    defs = "".join(gradients(ux0, uy0, lx0, ly0))
    body = (
        f'<rect x="4" y="4" width="248" height="248" rx="52" ry="52" fill="url(#back)"/>\n'
        + blob(C + 4, C + 6, 7)
        + lower
        + upper
        + f'<circle cx="{fmt(ux0 - 22)}" cy="{fmt(uy0 - 24)}" r="24" fill="url(#shine)"/>\n'
        + blade(width=2.2, glow=False)
    )
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 {SIZE} {SIZE}">\n'
            f"<defs>{defs}</defs>\n{body}</svg>\n")


def main():
    upper, (ux0, uy0) = half(+1)
    lower, (lx0, ly0) = half(-1)
    defs = "".join(gradients(ux0, uy0, lx0, ly0) + [
        radial("glow", 0, 0, 16, [(0, "#ffffff", 0.9), (1, "#ffffff", 0)]),
    ])
    # the glow's centre moves with its circle
    ux, uy = math.cos(CUT), math.sin(CUT)
    defs = defs.replace('id="glow" gradientUnits="userSpaceOnUse" cx="0" cy="0"',
                        f'id="glow" gradientUnits="userSpaceOnUse" cx="{fmt(C + 96 * ux)}" cy="{fmt(C + 96 * uy)}"')
    body = (
        f'<rect x="10" y="10" width="236" height="236" rx="46" ry="46" fill="url(#back)" stroke="#3e0207" stroke-width="4"/>\n'
        + splash(C + 4, C + 6, 7)
        + lower
        + upper
        + f'<circle cx="{fmt(ux0 - 22)}" cy="{fmt(uy0 - 24)}" r="24" fill="url(#shine)"/>\n'
        + blade()
    )
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">\n'
           f"<defs>{defs}</defs>\n{body}</svg>\n")
    write(OUT, svg)
    write(FAVICON, favicon())


if __name__ == "__main__":
    main()
