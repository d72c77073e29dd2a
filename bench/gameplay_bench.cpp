// The heaviest game scene: level 120, full waves, many effects alive and a
// long trail slashing every step, with five achievement goals in play
// taking every report (balls, bonuses, score). One step plus drawing into
// the recording canvas; the step budget at 30 steps per second is 33 ms.
// And a frame between two steps of that scene (target: under 1 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "achievements/AS_progress.h"
#include "achievements/AS_record.h"
#include "app/wiring.h"
#include "core/game.h"
#include "gameplay/o_bomb.h"
#include "gameplay/o_controler.h"
#include "platform/recording_canvas.h"
#include "platform/world.h"

namespace {

using namespace zel;

struct Scene {
  Scene() : rng(42), fx(43), storage(freshDataDir()) {
    atlas.load(ZELVORO_ASSETS_DIR);
    Services s{&rng, &fx, &log, &storage, &sound, &device, &atlas};
    world = std::make_unique<World>(s, kCanvasWidth, kCanvasHeight);
    game = std::make_unique<Game>(*world, Settings{});
    game->seed = 42;
    game->startScreen = "game";
    wireGame(*world, *game);
    world->start();
    for (int i = 0; i < 6; ++i) world->step();
    ctl = world->first<o_controler>();
    ctl->gameLevel = 120;
    ctl->levelDelay = 1e9;
    // The five goals of a first start, kept in play: every slash, bonus and
    // score counter reports to them and none is ever reached.
    for (auto& rec : game->state.AS_list)
      if (fieldIs(rec, "active", 1)) rec["max"] = 1e15;
  }
  static std::string freshDataDir() {
    std::string dir = (std::filesystem::temp_directory_path() / "zelvoro-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) std::abort();
    return dir;
  }
  ~Scene() {
    world.reset();
    game.reset();
    std::error_code ec;
    std::filesystem::remove_all(storage.dir(), ec);
  }
  // The progress the goals in play have gathered.
  double progress() const {
    double sum = 0;
    for (const auto& rec : game->state.AS_list)
      if (inPlay(rec)) sum += numberField(rec, "act_val").value_or(0);
    return sum;
  }

  // The finger sweeps across the screen, about 150 units a step.
  void step() {
    ++t;
    const double x = 384 + 330 * std::sin(t * 0.45);
    const double y = 700 + 350 * std::sin(t * 0.13);
    world->queueInput({t == 1 ? InputEvent::Kind::down : InputEvent::Kind::move, x, y});
    game->state.playerLives = 1000;  // the run never ends
    game->state.gameMode = kModeClassic;
    ctl->ballDelay = std::min(ctl->ballDelay, 0.1);  // a full wave every few steps
    // A slashed bomb would end the run; the scene is about the rest.
    for (auto* b : world->all<o_bomb>()) b->destroy();
    world->step();
  }

  Device device;
  Random rng, fx;
  NullLog log;
  Storage storage;
  RecordingSound sound;
  SpriteAtlas atlas;
  std::unique_ptr<World> world;
  std::unique_ptr<Game> game;
  o_controler* ctl = nullptr;
  int t = 0;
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
