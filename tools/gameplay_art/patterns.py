"""The thirteen ball patterns, in the order of s_egg's frames; its halves and
the bonus ball (gen_bonus_art.py) wear the same ones, cut to their shape by
pattern_paths.
"""

import math

from .draw import C, area, circle_pts, clip, heart_pts, pts_path, rotate, star_pts, stroke_poly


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
