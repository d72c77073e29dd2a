// Whole-process cost of a headless run of the game binary: wall time and peak
// memory for 10,000 steps, and for 100,000 to show that memory stays flat.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  double seconds = 0;
  double peakMiB = 0;
  int status = -1;
};

Outcome runGame(long steps) {
  const std::string stepText = std::to_string(steps);
  std::vector<std::string> args = {ZELVORO_BINARY,   "--headless",
                                   "--steps",        stepText,
                                   "--seed",         "7",
                                   "--start-screen", "game",
                                   "--data-dir",     "/tmp/zelvoro-bench-binary"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Outcome out;
  if (posix_spawn(&pid, ZELVORO_BINARY, nullptr, nullptr, argv.data(), environ) != 0) return out;
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.peakMiB = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
  out.status = status;
  return out;
}

void BM_HeadlessBinary(benchmark::State& st) {
  Outcome last;
  for (auto _ : st) {
    last = runGame(st.range(0));
    if (last.status != 0) st.SkipWithError("the game binary failed");
    st.SetIterationTime(last.seconds);
  }
  st.counters["peak_MiB"] = last.peakMiB;
}
BENCHMARK(BM_HeadlessBinary)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
