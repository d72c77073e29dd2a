"""The gameplay pictures of Zelvoro by family, written out by
tools/gen_gameplay_art.py: draw (what all of them draw with), patterns, balls,
paint, and pictures (those that keep their own colours).
"""
