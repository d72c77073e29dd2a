#!/usr/bin/env bash
# Usage: tools/run-fuzzers.sh [SECONDS] — builds the libFuzzer targets with
# clang in build/fuzz and runs each for SECONDS (default 5) from the seeds in
# fuzz/seeds/<target>/. Says so and does nothing when clang or its fuzzer
# runtime is missing. Exit 1 when a target finds a crash, a leak or a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
runtime=$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null | head -1 || true)
if ! command -v clang++ >/dev/null 2>&1 || [ -z "$runtime" ]; then
  echo "run-fuzzers: clang or its fuzzer runtime is not installed; fuzzing skipped"
  exit 0
fi
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVORO_FUZZ=ON -DZELVORO_TESTS=OFF -DZELVORO_BENCH=OFF >/dev/null
targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build build/fuzz --target $targets
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for t in $targets; do
  corpus=$(mktemp -d)
  [ -d "fuzz/seeds/$t" ] && cp fuzz/seeds/"$t"/* "$corpus"/ 2>/dev/null || true
  echo "run-fuzzers: $t for ${seconds}s"
  if ! (cd "$corpus" && "$OLDPWD/build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=0 "$corpus" >"$corpus.log" 2>&1); then
    tail -40 "$corpus.log"
    echo "run-fuzzers: $t failed; the input is in $corpus" >&2
    exit 1
  fi
  rm -rf "$corpus" "$corpus.log"
done
