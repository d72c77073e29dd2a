// What the simulation alone costs, without drawing: a long run whose level
// rises past 60 to the top, single steps at levels 60 and 120, the type
// queries a step makes, and reading an input script.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "dialogs/o_dialog_over.h"
#include "dialogs/o_menu_button.h"
#include "game_scene.h"
#include "gameplay/flying_object.h"
#include "sim/input_script.h"

namespace {

using namespace zel;

// A run of 20,000 steps (about 11 minutes of play): the level passes 60
// after about 5,400 steps and reaches its top after about 11,000.
void BM_LongRun(benchmark::State& st) {
  const int steps = static_cast<int>(st.range(0));
  int level = 0;
  std::size_t entities = 0;
  for (auto _ : st) {
    bench::GameScene scene;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) scene.step();
    st.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    level = scene.ctl->gameLevel;
    entities = scene.world->entityCount();
  }
  st.SetItemsProcessed(st.iterations() * steps);  // items per second = steps per second
  st.counters["final_level"] = level;
  st.counters["final_entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_LongRun)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One step of a busy scene at a fixed level, full waves every few steps.
void BM_StepAtLevel(benchmark::State& st) {
  bench::GameScene scene(static_cast<int>(st.range(0)));
  for (int i = 0; i < 600; ++i) scene.step();
  for (auto _ : st) scene.step();
  st.SetItemsProcessed(st.iterations());
  st.counters["entities"] = static_cast<double>(scene.world->entityCount());
}
BENCHMARK(BM_StepAtLevel)->Arg(60)->Arg(120)->Unit(benchmark::kMicrosecond);

// The queries a busy step and frame make: every flying object (the shadow
// drawer), and whether a dialog or a menu button exists (the pause button).
void BM_TypeQueries(benchmark::State& st) {
  bench::GameScene scene(120);
  for (int i = 0; i < 600; ++i) scene.step();
  const World& w = *scene.world;
  for (auto _ : st) {
    double sum = 0;
    for (const FlyingObject* f : w.all<FlyingObject>()) sum += f->x;
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(w.exists<o_dialog_over>());
    benchmark::DoNotOptimize(w.exists<o_menu_button>());
  }
  st.counters["entities"] = static_cast<double>(w.entityCount());
}
BENCHMARK(BM_TypeQueries)->Unit(benchmark::kNanosecond);

// Reading an input script, per line: a long swipe of moves.
void BM_InputScriptLine(benchmark::State& st) {
  std::string text;
  const int lines = 10000;
  for (int i = 1; i <= lines; ++i)
    text += std::to_string(i) + " move " + std::to_string(100 + i % 500) + "." +
            std::to_string(i % 10) + " " + std::to_string(300 + i % 700) + "  # swipe\n";
  for (auto _ : st) benchmark::DoNotOptimize(parseInputScript(text, "bench").size());
  st.SetItemsProcessed(st.iterations() * lines);
}
BENCHMARK(BM_InputScriptLine)->Unit(benchmark::kMillisecond);

}  // namespace
