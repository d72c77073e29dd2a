#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "dialogs/end_of_run.h"
#include "gameplay/o_controler.h"
#include "support/test_world.h"

namespace zel::test {

// A run on the game screen that throws no waves and does not level up, so
// only what a test does happens.
class GameScreen : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(g.runUntilScreen("menu"));
    g.world->goToScreen("game");
    g.run(1);
    ctl = g.first<o_controler>();
    ASSERT_NE(ctl, nullptr);
    quiet();
  }

  // Starts the game screen again: a new run for the next case of a table.
  void freshRun() {
    g.device.inBackground = false;
    g.world->restartScreen();
    g.run(1);
    ctl = g.first<o_controler>();
    ASSERT_NE(ctl, nullptr);
    quiet();
  }

  void quiet() {
    ctl->ballDelay = 1e9;
    ctl->levelDelay = 1e9;
  }

  // A press on a point, taken and let go over two steps.
  void tap(double x, double y) {
    g.press(x, y);
    g.run(1);
    g.release();
    g.run(1);
  }

  bool alive(std::uint64_t id) const { return g.world->find(id) != nullptr; }
  template <class T>
  int count() const {
    return g.world->count<T>();
  }

  TestGame g{7};
  o_controler* ctl = nullptr;
};

}  // namespace zel::test
