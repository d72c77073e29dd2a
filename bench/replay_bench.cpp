// Replays: how fast the verifier re-simulates a long run (one that reaches
// level 60 and beyond), and what recording adds to a step.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>

#include <cstdlib>
#include <fstream>

#include "gameplay/o_controler.h"
#include "replay/replay_fixture.h"
#include "replay/replay_sim.h"
#include "replay/replay_verdict.h"
#include "replay/state_hash.h"

extern char** environ;

namespace {

using namespace zel;

// A Classic run of `steps` steps (level 120 is reached at about step
// 10,700), played once per process by the scripted player with stars for
// every continue.
struct LongRun {
  explicit LongRun(int steps) {
    test::RecordedGame t(5);
    run = test::playLongClassic(t, steps, 1LL << 50);
    if (!t.runs.empty()) {
      this->steps = t.runs.front().result.steps;
      score = t.runs.front().result.score;
    }
  }
  test::ScriptedRun run;
  long long steps = 0;
  long long score = 0;
};

void verify(benchmark::State& state, const LongRun& r) {
  (void)replayAtlas();
  for (auto _ : state) {
    const ReplayVerdict v = verifyReplay(r.run.replay);
    if (v.kind != ReplayVerdict::Kind::ok) state.SkipWithError(v.error.c_str());
    benchmark::DoNotOptimize(v.score);
  }
  state.counters["steps"] = static_cast<double>(r.steps);
  state.counters["level"] = r.run.level;
  state.counters["bytes"] = static_cast<double>(r.run.replay.size());
  state.counters["steps_per_s"] =
      benchmark::Counter(static_cast<double>(r.steps) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_VerifyLongRun(benchmark::State& state) {
  static const LongRun r(12000);
  verify(state, r);
}
BENCHMARK(BM_VerifyLongRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest run a replay may hold: an hour (108,000 steps).
void BM_VerifyHourLongRun(benchmark::State& state) {
  static const LongRun r(108000);
  // For a profile of the verifier alone: the run's file, for `zelvoro
  // --headless --replay FILE --verify`.
  if (const char* keep = std::getenv("ZELVORO_BENCH_KEEP_REPLAY")) {
    std::ofstream out(keep, std::ios::binary);
    out << r.run.replay;
  }
  verify(state, r);
}
BENCHMARK(BM_VerifyHourLongRun)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef ZELVORO_WEB_VERIFIER
// The hour-long run verified by the WebAssembly build under node (the whole
// command: node's start and the module's compile included), against the
// native verifier in this process: "wasm_vs_native" is how many times
// longer the node one takes (the target is 2.5 at most).
void BM_VerifyHourLongRunWasm(benchmark::State& state) {
  static const LongRun r(108000);
  (void)replayAtlas();
  char dir[] = "/tmp/zelvoro-bench-XXXXXX";
  if (!::mkdtemp(dir)) return state.SkipWithError("no scratch folder");
  const std::string file = std::string(dir) + "/hour.replay";
  std::ofstream(file, std::ios::binary) << r.run.replay;
  using Clock = std::chrono::steady_clock;
  const auto n0 = Clock::now();
  const ReplayVerdict v = verifyReplay(r.run.replay);
  const double native = std::chrono::duration<double>(Clock::now() - n0).count();
  if (v.kind != ReplayVerdict::Kind::ok) state.SkipWithError(v.error.c_str());
  const std::string command = "node '" ZELVORO_WEB_VERIFIER "' '" + file + "' >/dev/null";
  double wasm = 0;
  for (auto _ : state) {
    const auto w0 = Clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("the node verifier disagreed");
    wasm = std::chrono::duration<double>(Clock::now() - w0).count();
    state.SetIterationTime(wasm);
  }
  std::filesystem::remove_all(dir);
  state.counters["steps"] = static_cast<double>(r.steps);
  state.counters["native_steps_per_s"] = static_cast<double>(r.steps) / native;
  state.counters["wasm_steps_per_s"] = static_cast<double>(r.steps) / wasm;
  state.counters["wasm_vs_native"] = wasm / native;
}
BENCHMARK(BM_VerifyHourLongRunWasm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
#endif

// A whole verifier process on a 1,000-step run, as a player or a script
// runs it: start, loading, reading the file, the check and the exit.
// range(0) 0 is the game's `zelvoro --headless --replay FILE --verify`, 1 the
// verifier alone, `zelvoro-verify FILE`. ZELVORO_BENCH_GAME names another
// game program to time in place of this build's (an older build, say).
void BM_VerifyProgramThousandSteps(benchmark::State& state) {
  static const LongRun r(1000);
  const bool alone = state.range(0) == 1;
  const char* other = std::getenv("ZELVORO_BENCH_GAME");
  const std::string program = alone ? ZELVORO_VERIFY_BINARY : other ? other : ZELVORO_BINARY;
  char dir[] = "/tmp/zelvoro-bench-XXXXXX";
  if (!::mkdtemp(dir)) return state.SkipWithError("no scratch folder");
  const std::string file = std::string(dir) + "/run.replay";
  std::ofstream(file, std::ios::binary) << r.run.replay;
  std::vector<std::string> args = {program};
  if (!alone)
    args.insert(args.end(), {"--headless", "--replay", file, "--verify"});
  else
    args.push_back(file);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the verifier did not agree with the run");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
  std::filesystem::remove_all(dir);
  state.counters["steps"] = static_cast<double>(r.steps);
  state.counters["bytes"] = static_cast<double>(r.run.replay.size());
}
BENCHMARK(BM_VerifyProgramThousandSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One step of a busy run (level 80, a swipe every step), with or without the
// recorder between the host and the world: range(0) is 1 when recording.
void BM_StepRecording(benchmark::State& state) {
  const bool recording = state.range(0) == 1;
  test::RecordedGame t(9);
  t.game.game->startScreen = "game";
  for (int i = 0; i < 10; ++i) t.step();
  if (auto* ctl = t.world().first<o_controler>()) {
    ctl->gameLevel = 80;
    ctl->levelDelay = 1e9;
  }
  t.state().playerLives = 1 << 30;
  Runner& runner = recording ? static_cast<Runner&>(t.recorder) : t.world();
  long long n = 0;
  InputEvent down;
  down.kind = InputEvent::Kind::down;
  down.x = 100;
  down.y = 700;
  runner.queueInput(down);
  for (auto _ : state) {
    InputEvent move;
    move.kind = InputEvent::Kind::move;
    move.x = 100 + static_cast<double>(n % 57) * 10.25;
    move.y = 700 - static_cast<double>(n % 13) * 20.5;
    runner.queueInput(move);
    runner.step();
    ++n;
  }
  state.counters["entities"] = static_cast<double>(t.world().entityCount());
}
BENCHMARK(BM_StepRecording)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One checkpoint's hash of that busy run's state (taken every 30 steps).
void BM_StateHash(benchmark::State& state) {
  test::RecordedGame t(9);
  t.game.game->startScreen = "game";
  for (int i = 0; i < 10; ++i) t.step();
  if (auto* ctl = t.world().first<o_controler>()) ctl->gameLevel = 80;
  t.state().playerLives = 1 << 30;
  for (int i = 0; i < 300; ++i) t.recorder.step();
  for (auto _ : state) benchmark::DoNotOptimize(stateHash(t.world(), t.state(), currentRules()));
  state.counters["entities"] = static_cast<double>(t.world().entityCount());
}
BENCHMARK(BM_StateHash)->Unit(benchmark::kMicrosecond);

// The heap's bytes in use, the large blocks malloc maps apart included.
std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// What a run's recording holds per 100,000 input events (one a step, as a
// pointer moving all the time gives; it hovers, so that no bomb ends the
// run): the events' records, and the whole heap's growth over those steps
// (the world's own churn included).
void BM_RecordingMemory(benchmark::State& state) {
  for (auto _ : state) {
    test::RecordedGame t(9);
    t.game.game->startScreen = "game";
    for (int i = 0; i < 400 && !t.recorder.runOn(); ++i) t.step();
    if (!t.recorder.runOn()) state.SkipWithError("no run began");
    t.state().playerLives = 1 << 30;
    const std::size_t heapBefore = heapInUse();
    constexpr int kEvents = 100000;
    for (int n = 0; n < kEvents; ++n) {
      InputEvent move;
      move.kind = InputEvent::Kind::move;
      move.x = 100 + static_cast<double>(n % 57) * 10.25;
      move.y = 700 - static_cast<double>(n % 13) * 20.5;
      t.queue(move);
      t.recorder.step();
    }
    if (!t.recorder.runOn()) state.SkipWithError("the run ended");
    const double heapGrowth = static_cast<double>(heapInUse()) - static_cast<double>(heapBefore);
    state.counters["events_MB_per_100k"] = static_cast<double>(t.recorder.events().bytes()) / 1e6 *
                                           100000 / static_cast<double>(t.recorder.events().size());
    state.counters["heap_MB_per_100k"] = heapGrowth / 1e6;
  }
}
BENCHMARK(BM_RecordingMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
