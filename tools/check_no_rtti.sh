#!/usr/bin/env bash
# The simulation core (the world, the game, the replays) compiles without
# run-time type information: no dynamic_cast or typeid on a step's path.
# Each file is only parsed (-fsyntax-only), two at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
files=(src/engine/*.cpp src/services/file_leaderboard.cpp src/services/protected_store.cpp src/core/*.cpp src/gameplay/*.cpp src/dialogs/*.cpp
  src/achievements/*.cpp src/menus/*.cpp src/replay/*.cpp src/sim/*.cpp)
printf '%s\n' "${files[@]}" |
  xargs -P2 -I{} "${CXX:-g++}" -std=c++20 -fno-rtti -fsyntax-only -Isrc {}
echo "no RTTI needed in ${#files[@]} files of the simulation core"
