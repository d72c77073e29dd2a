#!/usr/bin/env bash
# Records the replay corpus of this build's rules into
# tests/replay/corpus/rules<N>, N being kRules in src/core/rules.h, after a
# change that raised the rules (docs/replays.md). The corpora of older rules
# are never recorded again: they hold what older versions wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
rules=$(sed -n 's/^inline constexpr int kRules = \([0-9][0-9]*\);.*/\1/p' src/core/rules.h)
[ -n "$rules" ] || { echo "record-replay-corpus: no kRules in src/core/rules.h" >&2; exit 1; }
build=build/corpus
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zelvoro_record_corpus
out=tests/replay/corpus/rules$rules
rm -rf "$out"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/tests/zelvoro_record_corpus" "$out"
echo "recorded $(ls "$out"/*.replay | wc -l) replays under rules $rules in $out"
