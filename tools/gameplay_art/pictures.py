"""The gameplay pictures that keep their own colours: the bomb's explosion
(s_bum), the cutter's spark (s_cutter), the life ball (s_gui_ball) and the
rate button's star (NUXs_rate_button).
"""

import math
import random

from .draw import blob, fmt, heart_pts, linear, path, pts_path, radial, smooth_path, star_pts, svg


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
