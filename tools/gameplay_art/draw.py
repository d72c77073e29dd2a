"""What every family of the gameplay pictures draws with.

The tinted greys and the ball's measures, number formatting, paths, the
geometry the patterns are cut with (nanosvg has no clipPath, so polygons are
clipped here), gradients and the SVG wrapper, and the shapes more than one
family draws (stars, hearts, paint blobs).
"""

import math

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


# ---------------------------------------------------------------- shapes


def star_pts(cx, cy, r_out, r_in, n=5, a0=-math.pi / 2):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = a0 + math.pi * i / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def heart_pts(cx, cy, size, ang=0.0):
    pts = []
    for i in range(48):
        t = 2 * math.pi * i / 48
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        pts.append((cx + x * size / 32, cy + y * size / 32))
    return rotate(pts, ang, cx, cy)


def blob(rng, cx, cy, r, n, jitter):
    return [
        (cx + r * (1 + rng.uniform(-jitter, jitter)) * math.cos(2 * math.pi * i / n), cy + r * (1 + rng.uniform(-jitter, jitter)) * math.sin(2 * math.pi * i / n))
        for i in range(n)
    ]
