// What the score server spends per post: the verification of typical runs
// (3,000 to 12,000 steps, a few continues) one after another on one thread,
// as one worker does them, each in a world made for it and with the one
// checker a worker keeps, and as the server's worker does (that checker and
// the look at how each run was played). Reports runs per second of that
// thread's CPU and the CPU milliseconds per run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/cpu_time.h"
#include "replay/replay_fixture.h"
#include "replay/replay_verdict.h"
#include "server/score_service.h"

namespace {

using namespace zel;

// Eight runs of the scripted player, each of its own seed and length.
const std::vector<std::string>& typicalRuns() {
  static const std::vector<std::string> runs = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 8; ++i) {
      test::RecordedGame t(static_cast<std::uint64_t>(101 + i));
      std::string r = test::playLongClassic(t, 3000 + i * 1300, 60).replay;
      if (!r.empty()) out.push_back(std::move(r));
    }
    return out;
  }();
  return runs;
}

template <class Verify>
void verifyAll(benchmark::State& state, Verify&& verify) {
  const std::vector<std::string>& runs = typicalRuns();
  long long verified = 0, steps = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double t0 = threadCpuSeconds();
    for (const std::string& r : runs) {
      const ReplayVerdict v = verify(r);
      if (v.kind != ReplayVerdict::Kind::ok) state.SkipWithError(v.error.c_str());
      steps += v.steps;
      ++verified;
    }
    cpu += threadCpuSeconds() - t0;
  }
  if (verified == 0 || cpu <= 0) return;
  state.counters["runs"] = static_cast<double>(runs.size());
  state.counters["steps_per_run"] = static_cast<double>(steps) / static_cast<double>(verified);
  state.counters["runs_per_cpu_s"] = static_cast<double>(verified) / cpu;
  state.counters["cpu_ms_per_run"] = cpu * 1000 / static_cast<double>(verified);
}

// Each run in a world of its own, made for it and dropped after.
void BM_VerifyTypicalRunsFresh(benchmark::State& state) {
  const SpriteAtlas& atlas = test::gameAtlas();
  verifyAll(state, [&](const std::string& r) { return verifyReplay(r, atlas); });
}
BENCHMARK(BM_VerifyTypicalRunsFresh)->Unit(benchmark::kMillisecond)->MinTime(3);

// One checker for every run, as a score server's worker keeps it.
void BM_VerifyTypicalRunsReused(benchmark::State& state) {
  ReplayChecker checker(test::gameAtlas());
  verifyAll(state, [&](const std::string& r) { return checker.verify(r); });
}
BENCHMARK(BM_VerifyTypicalRunsReused)->Unit(benchmark::kMillisecond)->MinTime(3);

// As the score server's worker does it: the kept checker, and beside it the
// look for input no person makes (score_flags.h).
void BM_VerifyTypicalRunsWatched(benchmark::State& state) {
  const ReplayVerifier verifier = workerVerifier(test::gameAtlas());
  verifyAll(state, [&](const std::string& r) { return verifier.verify(r); });
}
BENCHMARK(BM_VerifyTypicalRunsWatched)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
