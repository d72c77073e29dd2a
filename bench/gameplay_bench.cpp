// The heaviest game scene: level 120, full waves, many effects alive and a
// long trail slashing every step. One step plus drawing into the recording
// canvas; the step budget at 30 steps per second is 33 ms.
#include <benchmark/benchmark.h>

#include <cmath>

#include "app/wiring.h"
#include "core/game.h"
#include "gameplay/o_bomb.h"
#include "gameplay/o_controler.h"
#include "platform/recording_canvas.h"
#include "platform/world.h"

namespace {

using namespace zel;

struct Scene {
  Scene() : rng(42), fx(43), storage("/tmp/zelvoro-bench") {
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
  }
  ~Scene() {
    world.reset();
    game.reset();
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
}
// A fixed number of steps, so every repetition measures the same scene.
BENCHMARK(BM_HeaviestGameStepAndDraw)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
