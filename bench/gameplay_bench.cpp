// The heaviest game scene: level 120, full waves, many effects alive and a
// long trail slashing every step, with five achievement goals in play
// taking every report (balls, bonuses, score). One step plus drawing into
// the recording canvas; the step budget at 30 steps per second is 33 ms.
// And a frame between two steps of that scene (target: under 1 ms).
#include <benchmark/benchmark.h>

#include "achievements/AS_progress.h"
#include "game_scene.h"
#include "engine/recording_canvas.h"

namespace {

using namespace zel;

struct Scene : bench::GameScene {
  Scene() : GameScene(120) {}
};

void BM_HeaviestGameStepAndDraw(benchmark::State& st) {
  Scene scene;
  RecordingCanvas canvas;
  for (int i = 0; i < 600; ++i) scene.step();  // fill the screen with balls and effects
  for (auto _ : st) {
    scene.step();
    scene.world->draw(canvas);
    benchmark::DoNotOptimize(canvas.calls.data());
  }
  st.counters["entities"] = static_cast<double>(scene.world->entityCount());
  st.counters["draw_calls"] = static_cast<double>(canvas.calls.size());
  st.counters["goal_progress"] = scene.progress();
}
// A fixed number of steps, so every repetition measures the same scene.
BENCHMARK(BM_HeaviestGameStepAndDraw)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// What the window does for each display frame between two steps, on the
// same heavy scene: ask whether anything moves, then draw every entity
// placed part of the way to where the last step put it.
void BM_HeaviestSceneFrameBetweenSteps(benchmark::State& st) {
  Scene scene;
  RecordingCanvas canvas;
  for (int i = 0; i < 600; ++i) scene.step();
  const double fractions[] = {0.2, 0.45, 0.7, 0.95};
  int frame = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(scene.world->inMotion());
    scene.world->drawAt(canvas, fractions[frame++ % 4]);
    benchmark::DoNotOptimize(canvas.calls.data());
  }
  st.counters["entities"] = static_cast<double>(scene.world->entityCount());
  st.counters["draw_calls"] = static_cast<double>(canvas.calls.size());
}
BENCHMARK(BM_HeaviestSceneFrameBetweenSteps)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// One play report walking the 211 goals (five in play), as every slash does.
void BM_AchievementReport(benchmark::State& st) {
  Scene scene;
  for (auto _ : st) {
    AS_increase_values(*scene.game, as_category::kBallsSlashed, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AchievementReport)->Unit(benchmark::kMicrosecond);

}  // namespace
