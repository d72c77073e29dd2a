#!/usr/bin/env python3
# Usage: python3 tools/gen_gameplay_art.py  — rewrites assets/gameplay/*.svg and their entries in assets/sprites.json.
"""Gameplay pictures of Zelvoro, drawn as geometry so the whole set can be regenerated.

SDL_image rasterises with nanosvg, which has no clipPath or mask, so patterns
are clipped to the ball here, in Python, before they are written out.
Tinted pictures are drawn in white and greys: the game multiplies them with the
ball's colour. Light always comes from the top-left.
"""

import collections
import json
import math
import os
import random

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
OUT = os.path.join(ASSETS, "gameplay")

# Tinted art: base, pattern and outline greys.
BASE_HI = "#ffffff"
BASE_LO = "#e2e2e2"
PATTERN = "#8e8e8e"
OUTLINE = "#5c5c5c"

BALL_R = 38.0  # silhouette radius; the shadow is this disc
RIM_W = 3.0
C = 40.0  # ball centre


# ---------------------------------------------------------------- helpers


def fmt(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pts_path(pts, close=True):
    if len(pts) < 2:
        return ""
    d = "M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in pts)
    return d + ("Z" if close else "")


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


def circle_pts(cx, cy, r, n=64, a0=0.0):
    return [(cx + r * math.cos(a0 + 2 * math.pi * i / n), cy + r * math.sin(a0 + 2 * math.pi * i / n)) for i in range(n)]


def rotate(pts, ang, cx=C, cy=C):
    ca, sa = math.cos(ang), math.sin(ang)
    return [(cx + (x - cx) * ca - (y - cy) * sa, cy + (x - cx) * sa + (y - cy) * ca) for x, y in pts]


def clip(subject, clipper):
    """Sutherland-Hodgman: subject polygon against a convex, counter-clockwise-in-SVG clipper."""

    def inside(p, a, b):
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) >= 0

    def cross(p, q, a, b):
        dx1, dy1 = q[0] - p[0], q[1] - p[1]
        dx2, dy2 = b[0] - a[0], b[1] - a[1]
        den = dx1 * dy2 - dy1 * dx2
        if abs(den) < 1e-12:
            return q
        t = ((a[0] - p[0]) * dy2 - (a[1] - p[1]) * dx2) / den
        return (p[0] + t * dx1, p[1] + t * dy1)

    out = list(subject)
    for i in range(len(clipper)):
        a, b = clipper[i], clipper[(i + 1) % len(clipper)]
        inp, out = out, []
        if not inp:
            break
        s = inp[-1]
        for e in inp:
            if inside(e, a, b):
                if not inside(s, a, b):
                    out.append(cross(s, e, a, b))
                out.append(e)
            elif inside(s, a, b):
                out.append(cross(s, e, a, b))
            s = e
    return out


def area(poly):
    return 0.5 * sum(poly[i - 1][0] * poly[i][1] - poly[i][0] * poly[i - 1][1] for i in range(len(poly)))


def stroke_poly(line, w, round_ends=True):
    """Outline of a polyline of width w (mitred joins, optional round ends)."""
    n = len(line)
    if n < 2:
        return []
    h = w / 2
    left, right = [], []
    for i in range(n):
        a = line[max(i - 1, 0)]
        b = line[min(i + 1, n - 1)]
        dx, dy = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(dx, dy) or 1
        nx, ny = -dy / ln, dx / ln
        x, y = line[i]
        left.append((x + nx * h, y + ny * h))
        right.append((x - nx * h, y - ny * h))
    poly = left[:]
    if round_ends:
        poly += cap(line[-1], line[-2], h)
    poly += right[::-1]
    if round_ends:
        poly += cap(line[0], line[1], h)
    return poly


def cap(p, prev, h):
    ang = math.atan2(p[1] - prev[1], p[0] - prev[0])
    return [(p[0] + h * math.cos(ang + math.pi / 2 - math.pi * k / 8), p[1] + h * math.sin(ang + math.pi / 2 - math.pi * k / 8)) for k in range(1, 8)]


def svg(w, h, body, defs=""):
    d = f"<defs>{defs}</defs>\n" if defs else ""
    return f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n{d}{body}</svg>\n'


def radial(gid, cx, cy, r, stops, fx=None, fy=None):
    f = f' fx="{fmt(fx)}" fy="{fmt(fy)}"' if fx is not None else ""
    s = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in stops)
    return f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}"{f}>{s}</radialGradient>'


def linear(gid, x1, y1, x2, y2, stops):
    s = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in stops)
    return f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="{fmt(x1)}" y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}">{s}</linearGradient>'


def path(d, fill, extra=""):
    return f'<path d="{d}" fill="{fill}"{extra}/>\n' if d else ""


# ---------------------------------------------------------------- ball patterns
# Each returns polygons in ball coordinates (centre 40,40), drawn in PATTERN grey
# and later clipped to whatever part of the ball is shown.


def pat_plain():
    return []


def pat_stripes():
    polys = []
    for k in (-2, -1, 0, 1, 2):
        y = C + k * 15.5
        polys.append([(0, y - 4.6), (80, y - 4.6), (80, y + 4.6), (0, y + 4.6)])
    return [rotate(p, math.radians(-30)) for p in polys]


def pat_dots():
    polys = []
    step = 17.0
    for row in range(-3, 4):
        for col in range(-3, 4):
            x = C + col * step + (step / 2 if row % 2 else 0)
            y = C + row * step * 0.866
            if math.hypot(x - C, y - C) < 40:
                polys.append(circle_pts(x, y, 5.4, 24))
    return polys


def pat_checks():
    polys = []
    s = 13.0
    for i in range(-4, 4):
        for j in range(-4, 4):
            if (i + j) % 2 == 0:
                x, y = C + i * s, C + j * s
                polys.append([(x, y), (x + s, y), (x + s, y + s), (x, y + s)])
    return polys


def ring(cx, cy, r_in, r_out, n=72):
    outer = circle_pts(cx, cy, r_out, n)
    inner = circle_pts(cx, cy, r_in, n)[::-1]
    # One polygon with a seam: outer ring, across, inner ring backwards.
    return outer + [outer[0], inner[-1]] + inner + [inner[-1]]


def pat_rings():
    return [ring(C, C, 29, 35.5), ring(C, C, 16, 22.5), circle_pts(C, C, 8.5, 40)]


def pat_zigzag():
    polys = []
    for k in (-2, -1, 0, 1, 2):
        y0 = C + k * 15
        top = [(x, y0 - 4 + (5.5 if (i % 2) else -5.5)) for i, x in enumerate(range(-4, 90, 11))]
        line = [(x, y + 4) for x, y in top]
        polys.append(stroke_poly(line, 6.5, round_ends=False))
    return polys


def star_pts(cx, cy, r_out, r_in, n=5, a0=-math.pi / 2):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = a0 + math.pi * i / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def pat_stars():
    polys = [star_pts(C, C, 14, 6)]
    for k in range(6):
        a = math.radians(k * 60 + 30)
        polys.append(star_pts(C + 26 * math.cos(a), C + 26 * math.sin(a), 8.5, 3.6, a0=a))
    return polys


def pat_waves():
    polys = []
    for k in (-2, -1, 0, 1, 2):
        y0 = C + k * 15
        line = [(x / 2, y0 + 4.5 * math.sin(x / 2 / 80 * 2 * math.pi * 2.2)) for x in range(-10, 180, 3)]
        polys.append(stroke_poly(line, 6.5, round_ends=False))
    return polys


def pat_grid():
    polys = []
    for k in range(-3, 4):
        v = C + k * 12 + 6
        polys.append([(v - 1.9, -5), (v + 1.9, -5), (v + 1.9, 85), (v - 1.9, 85)])
        polys.append([(-5, v - 1.9), (85, v - 1.9), (85, v + 1.9), (-5, v + 1.9)])
    return [rotate(p, math.radians(15)) for p in polys]


def pat_spiral():
    line = []
    t = 0.6
    while True:
        r = 3.2 * t
        if r > 37:
            break
        line.append((C + r * math.cos(t), C + r * math.sin(t)))
        t += 0.12
    return [stroke_poly(line, 6.5)]


def pat_triangles():
    polys = []
    s = 16.0
    h = s * 0.866
    for row in range(-3, 4):
        for col in range(-4, 5):
            x = C + col * s + (s / 2 if row % 2 else 0)
            y = C + row * h
            t = [(x, y - h * 0.42), (x + s * 0.34, y + h * 0.26), (x - s * 0.34, y + h * 0.26)]
            polys.append(t)
    return polys


def heart_pts(cx, cy, size, ang=0.0):
    pts = []
    for i in range(48):
        t = 2 * math.pi * i / 48
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        pts.append((cx + x * size / 32, cy + y * size / 32))
    return rotate(pts, ang, cx, cy)


def pat_hearts():
    polys = [heart_pts(C, C + 1, 20)]
    for k in range(6):
        a = math.radians(k * 60)
        polys.append(heart_pts(C + 25 * math.cos(a), C + 25 * math.sin(a) + 1, 12, a + math.pi / 2))
    return polys


def pat_scales():
    polys = []
    r = 9.0
    for row in range(-5, 6):
        for col in range(-4, 5):
            x = C + col * 2 * r + (r if row % 2 else 0)
            y = C + row * r * 0.9
            # a cup: the lower half ring of each scale
            outer = [(x + r * math.cos(a), y + r * math.sin(a)) for a in [math.pi * i / 16 for i in range(17)]]
            inner = [(x + (r - 3) * math.cos(a), y + (r - 3) * math.sin(a)) for a in [math.pi * i / 16 for i in range(16, -1, -1)]]
            polys.append(outer + inner)
    return polys


PATTERNS = [
    pat_plain,
    pat_stripes,
    pat_dots,
    pat_checks,
    pat_rings,
    pat_zigzag,
    pat_stars,
    pat_waves,
    pat_grid,
    pat_spiral,
    pat_triangles,
    pat_hearts,
    pat_scales,
]


def orient_ccw(poly):
    # Clippers must run so that "inside" is on the left in SVG coordinates.
    return poly if area(poly) > 0 else poly[::-1]


def pattern_paths(idx, clipper):
    d = ""
    for poly in PATTERNS[idx]():
        if area(poly) < 0:
            poly = poly[::-1]
        cp = clip(poly, clipper)
        if len(cp) >= 3 and abs(area(cp)) > 0.05:
            d += pts_path(cp)
    return d


# ---------------------------------------------------------------- balls


def ball_defs():
    return (
        radial("base", C, C, BALL_R, [(0, BASE_HI, 1), (0.55, BASE_HI, 1), (1, BASE_LO, 1)])
        + radial("shade", C, C, BALL_R, [(0, "#000000", 0), (0.62, "#000000", 0), (0.9, "#000000", 0.1), (1, "#000000", 0.26)])
    )


def egg(idx):
    disc = orient_ccw(circle_pts(C, C, BALL_R - RIM_W / 2, 96))
    body = f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="{fmt(BALL_R)}" fill="url(#base)"/>\n'
    body += path(pattern_paths(idx, disc), PATTERN)
    if idx == 0:
        # the plain ball gets a soft concentric sheen so it still looks glossy while it spins
        body += f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="24" fill="none" stroke="#ffffff" stroke-width="3" stroke-opacity="0.8"/>\n'
    body += f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="{fmt(BALL_R)}" fill="url(#shade)"/>\n'
    body += f'<circle cx="{fmt(C)}" cy="{fmt(C)}" r="{fmt(BALL_R - RIM_W / 2)}" fill="none" stroke="{OUTLINE}" stroke-width="{fmt(RIM_W)}"/>\n'
    return svg(80, 80, body, ball_defs())


def half(idx, right):
    """One half of a cut ball. right=True keeps x >= 40."""
    s = 1 if right else -1
    r = BALL_R
    # outer shell: a half disc (convex, so it can clip the pattern)
    arc = [(C + s * r * math.sin(math.pi * i / 48), C - r * math.cos(math.pi * i / 48)) for i in range(49)]
    shell = orient_ccw(arc)
    inner_arc = [(C + s * (r - RIM_W / 2) * math.sin(math.pi * i / 48), C - (r - RIM_W / 2) * math.cos(math.pi * i / 48)) for i in range(49)]
    sweep = 1 if right else 0
    half_d = f"M{fmt(C)},{fmt(C - r)} A{fmt(r)},{fmt(r)} 0 0 {sweep} {fmt(C)},{fmt(C + r)} Z"
    body = path(half_d, "url(#base)")
    body += path(pattern_paths(idx, orient_ccw(inner_arc)), PATTERN)
    body += path(half_d, "url(#shade)")
    body += f'<path d="{pts_path(inner_arc, close=False)}" fill="none" stroke="{OUTLINE}" stroke-width="{fmt(RIM_W)}" stroke-linecap="round"/>\n'
    # The cut face: the flat inside seen slightly from the side, a half ellipse
    # that bulges into the half. A white shell edge, then the paint inside.
    fw = 15.0
    face_d = f"M{fmt(C)},{fmt(C - r + 0.5)} A{fmt(fw)},{fmt(r - 0.5)} 0 0 {sweep} {fmt(C)},{fmt(C + r - 0.5)} Z"
    paint_d = f"M{fmt(C)},{fmt(C - r + 5)} A{fmt(fw - 4)},{fmt(r - 5)} 0 0 {sweep} {fmt(C)},{fmt(C + r - 5)} Z"
    body += path(face_d, "#fbfbfb")
    body += path(paint_d, "url(#paint)")
    # wet gloss on the paint, lit from the top-left like everything else
    hx = C + s * 4.5
    body += f'<ellipse cx="{fmt(hx)}" cy="{fmt(C - 13)}" rx="2" ry="10" fill="#ffffff" opacity="0.8"/>\n'
    body += f'<circle cx="{fmt(hx)}" cy="{fmt(C + 5)}" r="1.6" fill="#ffffff" opacity="0.7"/>\n'
    # one outline round the whole face; the straight side is the cut
    body += f'<path d="{face_d}" fill="none" stroke="{OUTLINE}" stroke-width="2.5" stroke-linejoin="round"/>\n'
    defs = ball_defs() + linear("paint", C, C - r, C, C + r, [(0, "#d6d6d6", 1), (0.55, "#b4b4b4", 1), (1, "#999999", 1)])
    return svg(80, 80, body, defs)


def egg_hallo():
    # Drawn white at 0.7 over the tinted ball and never turned, so it carries the
    # light direction: a crescent highlight top-left, a soft shade bottom-right
    # and a thin reflected-light rim.
    defs = radial("glow", 27, 25, 22, [(0, "#ffffff", 0.85), (0.45, "#ffffff", 0.35), (1, "#ffffff", 0)])
    defs += radial("dark", 30, 28, 44, [(0, "#000000", 0), (0.7, "#000000", 0), (0.93, "#000000", 0.22), (1, "#000000", 0.3)])
    body = f'<circle cx="40" cy="40" r="{fmt(BALL_R)}" fill="url(#dark)"/>\n'
    body += '<circle cx="40" cy="40" r="38" fill="url(#glow)"/>\n'
    # crescent: outer arc on the ball's edge, inner arc bulging inwards
    a0, a1 = math.radians(160), math.radians(290)
    r1 = 31.0
    p0 = (C + r1 * math.cos(a0), C + r1 * math.sin(a0))
    p1 = (C + r1 * math.cos(a1), C + r1 * math.sin(a1))
    d = f"M{fmt(p0[0])},{fmt(p0[1])} A{fmt(r1)},{fmt(r1)} 0 0 1 {fmt(p1[0])},{fmt(p1[1])} A26,26 0 0 0 {fmt(p0[0])},{fmt(p0[1])}Z"
    body += path(d, "#ffffff", ' opacity="0.9"')
    body += '<ellipse cx="24" cy="22" rx="4.5" ry="3" transform="rotate(-40 24 22)" fill="#ffffff"/>\n'
    # reflected light low on the right
    b0, b1 = math.radians(10), math.radians(80)
    r2 = 34.5
    q0 = (C + r2 * math.cos(b0), C + r2 * math.sin(b0))
    q1 = (C + r2 * math.cos(b1), C + r2 * math.sin(b1))
    body += f'<path d="M{fmt(q0[0])},{fmt(q0[1])} A{fmt(r2)},{fmt(r2)} 0 0 1 {fmt(q1[0])},{fmt(q1[1])}" fill="none" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round" stroke-opacity="0.55"/>\n'
    return svg(80, 80, body, defs)


# ---------------------------------------------------------------- paint


def blob(rng, cx, cy, r, n, jitter):
    return [
        (cx + r * (1 + rng.uniform(-jitter, jitter)) * math.cos(2 * math.pi * i / n), cy + r * (1 + rng.uniform(-jitter, jitter)) * math.sin(2 * math.pi * i / n))
        for i in range(n)
    ]


def splash(seed):
    rng = random.Random(seed)
    cx = cy = 100.0
    outline = []
    extras = []
    n = 40
    # spikes at least three outline points apart, so neighbours never fuse into a fan
    start = rng.randrange(n)
    spikes, k = set(), 0
    while k < n - 3:
        spikes.add((start + k) % n)
        k += rng.randint(4, 8)
    for i in range(n):
        a = 2 * math.pi * i / n + rng.uniform(-0.03, 0.03)
        r = 50 + rng.uniform(-7, 7) + 6 * math.sin(3 * a + seed)
        if i in spikes:
            # a spike: a narrow ray that ends in a droplet
            length = rng.uniform(66, 88)
            w = rng.uniform(0.06, 0.1)
            outline.append((cx + (r + 2) * math.cos(a - w), cy + (r + 2) * math.sin(a - w)))
            outline.append((cx + length * math.cos(a), cy + length * math.sin(a)))
            outline.append((cx + (r + 2) * math.cos(a + w), cy + (r + 2) * math.sin(a + w)))
            dr = rng.uniform(3.5, 6)
            extras.append(circle_pts(cx + (length + dr * 0.6) * math.cos(a), cy + (length + dr * 0.6) * math.sin(a), dr, 20))
        else:
            outline.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    # flying droplets around the splash
    for _ in range(rng.randint(7, 11)):
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(60, 92)
        extras.append(circle_pts(cx + d * math.cos(a), cy + d * math.sin(a), rng.uniform(2, 5.5), 18))
    # inner wet-paint highlight, lighter, offset to the top-left
    inner = blob(rng, cx - 6, cy - 6, 30, 14, 0.18)
    hl = blob(rng, cx - 18, cy - 18, 7, 8, 0.25)
    defs = radial("sp", cx, cy, 90, [(0, "#ffffff", 1), (0.5, "#f2f2f2", 1), (1, "#c8c8c8", 1)])
    body = path(smooth_path(outline), "url(#sp)")
    body += path("".join(smooth_path(e[::2]) for e in extras), "#d4d4d4", ' stroke="#a8a8a8" stroke-width="1.5"')
    body += path(smooth_path(inner), "#ffffff", ' opacity="0.8"')
    body += path(smooth_path(hl), "#ffffff")
    # darker edge so the splash reads against a light background after tinting
    body += f'<path d="{smooth_path(outline)}" fill="none" stroke="#a8a8a8" stroke-width="3" stroke-linejoin="round"/>\n'
    return svg(200, 200, body, defs)


def drop(i):
    """Paint drops pointing right: the head leads, the tail trails to the left."""
    rng = random.Random(100 + i)
    kind = i % 5
    fill = "url(#dg)"
    body = ""
    if kind == 0:  # teardrop
        R = rng.uniform(3.6, 5.2)
        hx = rng.uniform(14.5, 16.5)
        tx = hx - R - rng.uniform(6, 11)
        d = (
            f"M{fmt(tx)},12 Q{fmt(hx - R * 0.4)},{fmt(12 - R)} {fmt(hx)},{fmt(12 - R)}"
            f" A{fmt(R)},{fmt(R)} 0 0 1 {fmt(hx)},{fmt(12 + R)}"
            f" Q{fmt(hx - R * 0.4)},{fmt(12 + R)} {fmt(tx)},12Z"
        )
        body += path(d, fill)
    elif kind == 1:  # round dot with a smaller follower
        R = rng.uniform(4, 5.5)
        body += f'<circle cx="14.5" cy="12" r="{fmt(R)}" fill="{fill}"/>\n'
        body += f'<circle cx="{fmt(14.5 - R - 3)}" cy="{fmt(12 + rng.uniform(-1.2, 1.2))}" r="{fmt(R * 0.42)}" fill="{fill}"/>\n'
    elif kind == 2:  # elongated splat, fat at the front
        L = rng.uniform(16, 20)
        W = rng.uniform(3, 4.2)
        pts = []
        for k in range(20):
            t = 2 * math.pi * k / 20
            x = 12 + 1.5 + (L / 2) * math.cos(t)
            y = 12 + W * math.sin(t) * (0.6 + 0.4 * math.cos(t))
            pts.append((x, y))
        body += path(smooth_path(pts), fill)
        body += f'<circle cx="{fmt(12 + 1.5 - L / 2 - 2)}" cy="12" r="1.1" fill="{fill}"/>\n'
    elif kind == 3:  # wobbly blob with a broken tail
        R = rng.uniform(4.2, 5.2)
        hx = 15.5
        body += path(smooth_path(blob(rng, hx, 12, R, 10, 0.1)), fill)
        tx = hx - R - 5
        body += path(f"M{fmt(hx - R + 1)},{fmt(12 - 1.8)} Q{fmt(tx + 1)},11.6 {fmt(tx)},12 Q{fmt(tx + 1)},12.4 {fmt(hx - R + 1)},{fmt(12 + 1.8)}Z", fill)
        body += f'<circle cx="{fmt(tx - 2.2)}" cy="12" r="1" fill="{fill}"/>\n'
    else:  # plain round dot
        R = rng.uniform(3, 5.5)
        body += f'<circle cx="12" cy="12" r="{fmt(R)}" fill="{fill}"/>\n'
    return svg(24, 24, body, linear("dg", 0, 7, 0, 17, [(0, "#ffffff", 1), (0.6, "#f4f4f4", 1), (1, "#d2d2d2", 1)]))


# ---------------------------------------------------------------- own-coloured pictures


def burst(rng, cx, cy, r_in, r_out, n, jitter):
    pts = []
    for k in range(2 * n):
        r = (r_out if k % 2 == 0 else r_in) * (1 + rng.uniform(-jitter, jitter))
        a = math.pi * k / n + rng.uniform(-0.08, 0.08)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def bum(i):
    rng = random.Random(200 + i)
    defs = radial("fire", 46, 46, 40, [(0, "#ffffff", 1), (0.25, "#fff6a0", 1), (0.55, "#ffb020", 1), (1, "#e8400c", 1)], 44, 44)
    defs += radial("smoke", 50, 50, 50, [(0, "#6a6a6a", 0.9), (1, "#2e2e2e", 0.85)])
    body = ""
    # smoke puffs behind the fire
    for _ in range(6 + i % 3):
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(24, 31)
        body += f'<circle cx="{fmt(50 + d * math.cos(a))}" cy="{fmt(50 + d * math.sin(a))}" r="{fmt(rng.uniform(9, 13))}" fill="url(#smoke)"/>\n'
    outer = burst(rng, 50, 50, 26, 42, 9 + i, 0.1)
    body += path(pts_path(outer), "#d8300c", ' stroke="#8c1c06" stroke-width="3" stroke-linejoin="round"')
    mid = burst(rng, 50, 50, 21, 34, 8 + i, 0.12)
    body += path(smooth_path(mid), "url(#fire)")
    core = blob(rng, 47, 47, 13, 9, 0.2)
    body += path(smooth_path(core), "#ffffff")
    body += path(smooth_path(blob(rng, 44, 43, 5, 6, 0.2)), "#ffffff", ' opacity="0.9"')
    # sparks thrown out
    for _ in range(5):
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(37, 44)
        body += f'<circle cx="{fmt(50 + d * math.cos(a))}" cy="{fmt(50 + d * math.sin(a))}" r="{fmt(rng.uniform(1.5, 3))}" fill="#ffe060" stroke="#ff8a00" stroke-width="1"/>\n'
    return svg(100, 100, body, defs)


def cutter():
    defs = radial("glow", 20, 20, 20, [(0, "#ffffff", 1), (0.25, "#d8fbff", 0.9), (0.6, "#7ee8ff", 0.35), (1, "#40d0ff", 0)])
    body = '<circle cx="20" cy="20" r="20" fill="url(#glow)"/>\n'
    body += path(pts_path(star_pts(20, 20, 19, 2.6, 4, 0)), "#e8fdff", ' opacity="0.95"')
    body += path(pts_path(star_pts(20, 20, 11, 2.2, 4, math.pi / 4)), "#ffffff", ' opacity="0.85"')
    body += '<circle cx="20" cy="20" r="4.2" fill="#ffffff"/>\n'
    return svg(40, 40, body, defs)


def gui_ball():
    defs = radial("red", 11, 10, 14, [(0, "#ff7a7a", 1), (0.55, "#e8222e", 1), (1, "#a10f1a", 1)])
    body = '<circle cx="14" cy="14" r="12.5" fill="url(#red)" stroke="#6e0a12" stroke-width="1.6"/>\n'
    heart = heart_pts(14, 15, 12)
    body += path(smooth_path(heart[::2]), "#ffffff")
    body += '<ellipse cx="9" cy="7.8" rx="3.2" ry="1.8" transform="rotate(-35 9 7.8)" fill="#ffffff" opacity="0.85"/>\n'
    return svg(28, 28, body, defs)


def rate_star():
    defs = linear("gold", 14, 6, 44, 54, [(0, "#fff2a0", 1), (0.4, "#ffd23a", 1), (1, "#f08c00", 1)])
    d = pts_path(star_pts(29, 30.5, 23, 10.5))
    # A wide round-joined stroke under the fill rounds the points and leaves a
    # dark outline; the fill's own stroke in gold rounds the inner shape too.
    body = f'<path d="{d}" fill="#8a4a00" stroke="#8a4a00" stroke-width="9" stroke-linejoin="round"/>\n'
    body += f'<path d="{d}" fill="url(#gold)" stroke="url(#gold)" stroke-width="3.5" stroke-linejoin="round"/>\n'
    inner = pts_path(star_pts(27.8, 29, 12.5, 5.8))
    body += f'<path d="{inner}" fill="#fff6c4" stroke="#fff6c4" stroke-width="2" stroke-linejoin="round" opacity="0.5"/>\n'
    body += '<ellipse cx="21.5" cy="21.5" rx="4.2" ry="2.2" transform="rotate(-35 21.5 21.5)" fill="#ffffff" opacity="0.9"/>\n'
    return svg(58, 58, body, defs)


# ---------------------------------------------------------------- output


def main():
    os.makedirs(OUT, exist_ok=True)
    entries = collections.OrderedDict()
    written = set()

    def put(name, text):
        with open(os.path.join(OUT, name), "w") as f:
            f.write(text)
        written.add(name)
        return "gameplay/" + name

    def add(name, frames, w, h, origin, box):
        entries[name] = {"frames": frames, "width": w, "height": h, "origin": origin, "box": box}

    n = len(PATTERNS)
    add("s_egg", [put(f"egg_{i:02d}.svg", egg(i)) for i in range(n)], 80, 80, [40, 40], [6, 6, 74, 74])
    add("s_half1", [put(f"half1_{i:02d}.svg", half(i, True)) for i in range(n)], 80, 80, [40, 40], [0, 0, 80, 80])
    add("s_half2", [put(f"half2_{i:02d}.svg", half(i, False)) for i in range(n)], 80, 80, [40, 40], [0, 0, 80, 80])
    add("s_egg_hallo", [put("egg_hallo.svg", egg_hallo())], 80, 80, [40, 40], [0, 0, 80, 80])
    add("s_splashes", [put(f"splash_{i:02d}.svg", splash(i)) for i in range(4)], 200, 200, [100, 100], [40, 40, 160, 160])
    add("s_drop", [put(f"drop_{i:02d}.svg", drop(i)) for i in range(19)], 24, 24, [12, 12], [0, 0, 24, 24])
    add("s_bum", [put(f"bum_{i:02d}.svg", bum(i)) for i in range(4)], 100, 100, [50, 50], [0, 0, 100, 100])
    add("s_cutter", [put("cutter.svg", cutter())], 40, 40, [20, 20], [0, 0, 40, 40])
    add("s_gui_ball", [put("gui_ball.svg", gui_ball())], 28, 28, [14, 14], [0, 0, 28, 28])
    add("NUXs_rate_button", [put("rate_star.svg", rate_star())], 58, 58, [29, 29], [0, 0, 58, 58])

    # Only files this script writes live in gameplay/; drop stale ones.
    for f in os.listdir(OUT):
        if f.endswith(".svg") and f not in written:
            os.remove(os.path.join(OUT, f))

    # Keep every other entry of the manifest as it is, in its order.
    manifest = os.path.join(ASSETS, "sprites.json")
    with open(manifest) as f:
        doc = json.load(f, object_pairs_hook=collections.OrderedDict)
    for k, v in entries.items():
        doc[k] = v
    lines = ["  " + json.dumps(k) + ": " + json.dumps(v) for k, v in doc.items()]
    with open(manifest, "w") as f:
        f.write("{\n" + ",\n".join(lines) + "\n}\n")


if __name__ == "__main__":
    main()
