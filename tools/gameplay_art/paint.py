"""The paint a slashed ball leaves, tinted by the game: splashes (s_splashes)
and flying drops (s_drop), each drawn from a seed of its own.
"""

import math
import random

from .draw import blob, circle_pts, fmt, linear, path, radial, smooth_path, svg


# ---------------------------------------------------------------- paint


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
