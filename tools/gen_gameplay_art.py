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
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The pictures by family live in the package gameplay_art; gen_bonus_art.py
# draws its bonus ball with the same helpers, patterns and ball gradients,
# reached through this module (hence names this file does not use).
from gameplay_art.balls import ball_defs, egg, egg_hallo, half  # noqa: E402,F401
from gameplay_art.draw import BALL_R, C, OUTLINE, PATTERN, RIM_W, circle_pts, fmt, linear, path, pts_path, radial, smooth_path, star_pts, svg  # noqa: E402,F401
from gameplay_art.paint import drop, splash  # noqa: E402
from gameplay_art.patterns import PATTERNS, orient_ccw, pattern_paths  # noqa: E402,F401
from gameplay_art.pictures import bum, cutter, gui_ball, rate_star  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
OUT = os.path.join(ASSETS, "gameplay")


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
