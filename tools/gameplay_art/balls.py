"""The paint ball, tinted by the game: whole (s_egg), cut in two (s_half1,
s_half2), and its light, never turned (s_egg_hallo).
"""

import math

from .draw import BALL_R, BASE_HI, BASE_LO, C, OUTLINE, PATTERN, RIM_W, circle_pts, fmt, linear, path, pts_path, radial, svg
from .patterns import orient_ccw, pattern_paths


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
