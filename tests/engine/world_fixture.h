#pragma once

// The small world the engine's tests run: probes that write every handler
// call into a journal, and a fixture with two screens and a boxed picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/recording_canvas.h"
#include "engine/world.h"

namespace zel {
// Named, not anonymous: the three test files share one fixture class.
namespace world_fixture {

inline std::vector<std::string>* journal = nullptr;  // what the probes did, in order

inline void note(const std::string& s) {
  if (journal) journal->push_back(s);
}

// An entity that writes every handler call into the journal.
class Probe : public Entity {
 public:
  ZEL_ENTITY_TYPE(Probe, Entity);
  explicit Probe(std::string n = "p") : name(std::move(n)) {}
  const char* type() const override { return "probe"; }
  void onCreate() override { note(name + ".create"); }
  void onAsync(const AsyncAnswer& a) override { note(name + ".async " + a.payload); }
  void onTimer(int k) override { note(name + ".timer" + std::to_string(k)); }
  void onKey(Key k) override { note(name + ".key " + std::string(keyName(k))); }
  void onPress() override { note(name + ".press"); }
  void onHold() override { note(name + ".hold"); }
  void onRelease() override { note(name + ".release"); }
  void onGlobalPress() override { note(name + ".anywhere"); }
  void onStep() override {
    note(name + ".step");
    if (stepAction) stepAction(*this);
  }
  void onOverlap(Entity& other) override {
    note(name + ".overlap " + static_cast<Probe&>(other).name);
    if (overlapAction) overlapAction(*this, other);
  }
  void onDestroy() override { note(name + ".destroy"); }
  void onScreenStart() override { note(name + ".screenstart"); }
  void onDraw(Canvas&) override { note(name + ".draw"); }
  std::string name;
  std::function<void(Probe&)> stepAction;
  std::function<void(Probe&, Entity&)> overlapAction;
};

class Special : public Probe {
 public:
  ZEL_ENTITY_TYPE(Special, Probe);
  using Probe::Probe;
  const char* type() const override { return "special"; }
};

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() : world(Services{&rng, &fx, &log, nullptr, &sound, &device, &atlas}) {
    journal = &events;
    // A 100 x 100 picture with its origin in the middle and a 60 x 20 box.
    atlas.add(Sprite{"box", {"box.svg"}, 100, 100, 50, 50, {20, 40, 80, 60}});
    box = atlas.find("box");
  }
  ~WorldTest() override { journal = nullptr; }

  void startWith(std::function<void(World&)> populate) {
    world.addScreen("one", std::move(populate));
    world.addScreen("two", nullptr);
    world.start();
    events.clear();
  }

  Probe& boxed(const std::string& n, double x, double y, int depth = 0) {
    auto& p = world.create<Probe>(x, y, n);
    p.sprite = box;
    p.depth = depth;
    return p;
  }

  void key(Key k) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.key = k;
    world.queueInput(e);
  }

  Random rng{1}, fx{2};
  RecordingLog log;
  RecordingSound sound;
  Device device;
  SpriteAtlas atlas;
  const Sprite* box = nullptr;
  World world;
  std::vector<std::string> events;
};

}  // namespace world_fixture
using namespace world_fixture;
}  // namespace zel
