// Whole-process cost of a headless run of the game binary: wall time and peak
// memory for 10,000 steps, and for 100,000 to show that memory stays flat.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  double seconds = 0;
  double peakMiB = 0;
  int status = -1;
};

// A data folder of this run's own: one game process owns a folder at a time,
// and other runs of the benchmark may be going on at once.
struct BenchFolder {
  std::string path;
  BenchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelvoro-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~BenchFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

const std::string& benchFolder() {
  static const BenchFolder folder;
  return folder.path;
}

// A finger that sweeps across the screen for the whole run, lifted and put
// down again every 40 steps: slashes all along.
std::string slashScript(long steps) {
  const std::string path = benchFolder() + "/slashes.txt";
  std::ofstream out(path);
  for (long t = 1; t <= steps; ++t) {
    const double x = 384 + 330 * std::sin(t * 0.45);
    const double y = 700 + 350 * std::sin(t * 0.13);
    if (t % 40 == 39)
      out << t << " up\n";
    else
      out << t << (t % 40 == 0 || t == 1 ? " down " : " move ") << x << " " << y << "\n";
  }
  return path;
}

Outcome runGame(long steps, bool slashes) {
  const std::string stepText = std::to_string(steps);
  std::vector<std::string> args = {ZELVORO_BINARY, "--headless", "--steps",        stepText,
                                   "--seed",       "7",          "--start-screen", "game",
                                   "--data-dir",   benchFolder()};
  if (slashes) {
    args.push_back("--input");
    args.push_back(slashScript(steps));
  }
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
    last = runGame(st.range(0), st.range(1) != 0);
    if (last.status != 0) st.SkipWithError("the game binary failed");
    st.SetIterationTime(last.seconds);
  }
  st.counters["peak_MiB"] = last.peakMiB;
}
// Arguments: steps, and whether a finger slashes all along.
BENCHMARK(BM_HeadlessBinary)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
