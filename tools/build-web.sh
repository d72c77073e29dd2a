#!/usr/bin/env bash
# Usage: tools/build-web.sh [--debug]
# Builds the WebAssembly version with Debian's Emscripten: configures
# build/web-cmake with emcmake and puts what is served or run into
# build/web/: the node verifier (zelvoro-verify.mjs, with its .cjs and .wasm),
# the pictures (assets/, which the verifier reads for the collision boxes)
# and whatever the browser host's folder adds. Nothing is downloaded.
# ZELVORO_PROMO_BASE, when set, is the promotion server the page asks (its
# content security policy lets it ask only the server the page came from).
set -euo pipefail
cd "$(dirname "$0")/.."
# What is served is optimised and without debug information, which would
# multiply the download; --debug keeps it, for the browser's debugger.
type=Release
[ "${1:-}" = "--debug" ] && type=RelWithDebInfo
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
emcmake cmake -S . -B build/web-cmake -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DZELVORO_TESTS=OFF -DZELVORO_BENCH=OFF -DZELVORO_DEVELOPER_BUILD=OFF \
  -DZELVORO_PROMO_BASE="${ZELVORO_PROMO_BASE:-}" >/dev/null 2>build/web-cmake.log ||
  { cat build/web-cmake.log >&2; exit 1; }
cmake --build build/web-cmake -j "$jobs"

out=build/web
mkdir -p "$out"
cp build/web-cmake/zelvoro-verify-core.cjs build/web-cmake/zelvoro-verify-core.wasm "$out/"
# A program of its own (node runs it by its first line).
install -m 755 tools/web/zelvoro-verify.mjs "$out/"
# The pictures, as a fresh copy: one removed from assets/ is gone here too.
rm -rf "$out/assets"
cp -a assets "$out/assets"
# The browser host's page and game, when its folder (src/hosts/web)
# builds one: what it puts in build/web-cmake/page/ is served as it is.
if [ -d build/web-cmake/page ]; then cp -a build/web-cmake/page/. "$out/"; fi
echo "build-web: $out"
