#!/bin/sh
# Usage: tools/check_svg.sh [-s WxH] file.svg...  — flags SVG features nanosvg (SDL_image) drops or mis-renders.
# Exit status is non-zero if any file fails; each problem is one line "file: reason".
size=""
if [ "$1" = "-s" ]; then
  size="$2"
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [-s WxH] file.svg..." >&2; exit 2; }
status=0
for f in "$@"; do
  if [ ! -r "$f" ]; then
    echo "$f: cannot read"
    status=1
    continue
  fi
  # nanosvg silently ignores these, so the picture would come out incomplete
  for tag in text tspan filter mask style image use clipPath pattern foreignObject script; do
    if grep -q "<$tag[ >/]" "$f"; then
      echo "$f: contains <$tag>, which the loader ignores"
      status=1
    fi
  done
  if grep -Eq 'href=|url\((http|file|data)' "$f"; then
    echo "$f: external or embedded reference"
    status=1
  fi
  root=$(tr '\n' ' ' <"$f" | sed -n 's/.*\(<svg[^>]*>\).*/\1/p')
  if [ -z "$root" ]; then
    echo "$f: no <svg> root element"
    status=1
    continue
  fi
  w=$(echo "$root" | sed -n 's/.* width="\([0-9.]*\)".*/\1/p')
  h=$(echo "$root" | sed -n 's/.* height="\([0-9.]*\)".*/\1/p')
  vb=$(echo "$root" | sed -n 's/.* viewBox="\([^"]*\)".*/\1/p')
  if [ -z "$w" ] || [ -z "$h" ] || [ -z "$vb" ]; then
    echo "$f: root needs explicit numeric width, height and viewBox"
    status=1
    continue
  fi
  if [ -n "$size" ] && [ "${w}x${h}" != "$size" ]; then
    echo "$f: size ${w}x${h}, expected $size"
    status=1
  fi
done
exit $status
