#!/usr/bin/env bash
# Usage: tools/build-web.sh [--debug] [--page-only]
# Builds the WebAssembly version with Debian's Emscripten and puts what is
# served or run into build/web/: the node verifier (zelvoro-verify.mjs, with
# its .cjs and .wasm; not with --page-only), the pictures (assets/, which the
# verifier reads for the collision boxes) and the page the browser host's
# folder makes, its files named by their hashes (tools/web/name_by_hash.mjs).
# Nothing is downloaded.
# ZELVORO_PROMO_BASE, when set, is the promotion server the page asks (its
# content security policy lets it ask only the server the page came from).
set -euo pipefail
cd "$(dirname "$0")/.."
# Two builds of one source, each optimised for what it is for: the node
# verifier for speed (build/web-cmake, -O3: it plays whole runs as fast as
# it can), the page for size (build/web-page-cmake, -Os: a player waits for
# every byte of it before the first frame, and a step of the game at 60 a
# second costs little either way: -Os makes the wasm a fifth smaller and a
# verification four times slower). Neither has debug information, which
# would multiply the download; --debug keeps it, for the browser's debugger.
type=Release
page_type=MinSizeRel
verifier=1
for arg in "$@"; do
  case "$arg" in
    --debug) type=RelWithDebInfo page_type=RelWithDebInfo ;;
    --page-only) verifier=0 ;;
    *) echo "usage: tools/build-web.sh [--debug] [--page-only]" >&2; exit 2 ;;
  esac
done
# Emscripten's optimiser is a node program that needs acorn, which Debian
# keeps among its node modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
# Flags meant for the native compiler (dpkg-buildflags' hardening in the
# package build, a developer's shell) are not for wasm32: Clang refuses
# -fcf-protection there. The build sets its own.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
mkdir -p build
# One build of build/web at a time (the tests' build starts one too).
exec 9>build/web.lock
flock 9
jobs="${ZELVORO_JOBS:-$(($(nproc) < 6 ? $(nproc) : 6))}"
# configure DIR TYPE: an emcmake build folder of the game.
configure() {
  emcmake cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" \
    -DZELVORO_TESTS=OFF -DZELVORO_BENCH=OFF -DZELVORO_DEVELOPER_BUILD=OFF \
    -DZELVORO_PROMO_BASE="${ZELVORO_PROMO_BASE:-}" >/dev/null 2>"$1.log" ||
    { cat "$1.log" >&2; exit 1; }
}
if [ "$verifier" = 1 ]; then
  configure build/web-cmake "$type"
  cmake --build build/web-cmake -j "$jobs" --target zelvoro-verify-core
fi
configure build/web-page-cmake "$page_type"
cmake --build build/web-page-cmake -j "$jobs" --target zelvoro-web-page

# build/web is made anew beside the old one and then takes its place, so
# nothing of an earlier build stays in it (a page file under an older hash).
out=build/web
next=build/web.next
rm -rf "$next" build/web.old
mkdir -p "$next"
if [ "$verifier" = 1 ]; then
  cp build/web-cmake/zelvoro-verify-core.cjs build/web-cmake/zelvoro-verify-core.wasm "$next/"
  # A program of its own (node runs it by its first line).
  install -m 755 tools/web/zelvoro-verify.mjs "$next/"
  # The pictures, which it reads (the page has them in pictures.json).
  cp -a assets "$next/assets"
fi
# The page and game of the browser host (src/hosts/web), from
# build/web-page-cmake/page/: every file but index.html named by its
# content's hash, which the score server then lets browsers keep for good
# (a changed file has another name; index.html, which names them, is asked
# again each time).
node tools/web/name_by_hash.mjs build/web-page-cmake/page "$next"
if [ -e "$out" ]; then mv "$out" build/web.old; fi
mv "$next" "$out"
rm -rf build/web.old
echo "build-web: $out"
