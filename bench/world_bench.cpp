// One world step plus drawing into the recording canvas, with 500 moving
// entities of a simple type. The step budget at 30 steps per second is 33 ms.
#include <benchmark/benchmark.h>

#include "engine/recording_canvas.h"
#include "engine/world.h"

namespace {

using namespace zel;

// A ball under constant gravity that keeps moving without end, so the load stays alike however
// many steps the benchmark takes.
class Mover : public Entity {
 public:
  ZEL_ENTITY_TYPE(Mover, Entity);
  const char* type() const override { return "mover"; }
  void onStep() override {
    vy += 0.4;
    x += vx;
    y += vy;
    image_angle += 3;
    // Past the bottom it re-enters above the top with a fifth of its speed, turned upward: vy 30
    // becomes -6, which gravity then overcomes.
    if (y > 1400) {
      y = -100;
      vy = -vy * 0.2;
    }
    // Only the speed turns, as the next step undoes the overshoot: from x 2 at vx -3 it reaches
    // -1, then 2 again.
    if (x < 0 || x > 768) vx = -vx;
  }
  double vx = 0;
  double vy = 0;
};

void BM_WorldStepAndDraw(benchmark::State& st) {
  SpriteAtlas atlas;
  atlas.add(Sprite{"ball", {"ball.svg"}, 100, 100, 50, 50, {10, 10, 90, 90}});
  // Fixed seeds give each repetition the same starting places and speeds.
  Random rng(7), fx(8);
  NullLog log;
  Device device;
  RecordingSound sound;
  Services s{&rng, &fx, &log, nullptr, &sound, &device, &atlas};
  World world(s);
  world.addScreen("play", [&](World& w) {
    for (int i = 0; i < 500; ++i) {
      auto& m = w.create<Mover>(rng.random(768), rng.random(1280));
      m.sprite = atlas.find("ball");
      // Spreads the movers over seven depths, -50 to -44.
      m.depth = -50 + i % 7;
      m.vx = rng.random_range(-4, 4);
      m.vy = rng.random_range(-20, 0);
    }
  });
  world.start();
  RecordingCanvas canvas;
  for (auto _ : st) {
    world.step();
    world.draw(canvas);
    benchmark::DoNotOptimize(canvas.calls.data());
  }
}
BENCHMARK(BM_WorldStepAndDraw)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
