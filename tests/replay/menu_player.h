// The menu player of the replay tests: runs reached from the menu's
// buttons, by Repeat, after the shop and after the achievement list.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "achievements/AS_list.h"
#include "dialogs/dialog_buttons.h"
#include "dialogs/o_dialog_continue.h"
#include "dialogs/o_dialog_over.h"
#include "menus/buttons.h"
#include "menus/mode_buttons.h"
#include "menus/o_balls_controler.h"
#include "replay/replay_fixture.h"

namespace zel::test {

// A player who reaches runs the ways players do: from the menu's buttons,
// by Repeat, after the shop and after the achievement list, and plays each
// with one long stroke zig-zagging across the canvas, which slashes enough
// to reach the first goals during the run.
class MenuPlayer {
 public:
  explicit MenuPlayer(RecordedGame& t) : t_(t) {}

  void steps(int n) {
    for (int i = 0; i < n; ++i) t_.step();
  }
  bool until(const std::string& screen, int limit = 400) {
    for (int i = 0; i < limit && t_.world().screenName() != screen; ++i) t_.step();
    return t_.world().screenName() == screen;
  }
  // A press on the button; `hold`: the finger stays down on it.
  template <class T>
  bool tap(bool hold = false) {
    const T* b = t_.world().first<T>();
    if (!b) return false;
    t_.queue({InputEvent::Kind::down, b->x, b->y});
    t_.step();
    if (hold) return true;
    t_.queue({InputEvent::Kind::up});
    t_.step();
    return true;
  }

  // Plays the run on the game screen until a dialog ends it or `limit`
  // steps pass; a continue on offer is declined. `held`: the finger that
  // started the run is still down and goes on from there.
  void play(int limit = 450, bool held = false) {
    World& w = t_.world();
    if (!held) t_.queue({InputEvent::Kind::down, 40, 700});
    for (int n = 1; n <= limit && !w.exists<o_dialog_continue>() && !w.exists<o_dialog_over>();
         ++n) {
      t_.queue({InputEvent::Kind::move, 40.0 + (n % 2) * 688.0, 300.0 + (n * 37) % 800});
      t_.step();
    }
    t_.queue({InputEvent::Kind::up});
    t_.step();
    if (w.exists<o_dialog_continue>()) {
      steps(15);
      tap<o_button_menu2>();
    }
  }

  // The game-over dialog opens the list when a goal was reached: its claims
  // run on their own, then the list is closed.
  void closeListIfOpen() {
    steps(60);
    if (t_.world().exists<AS_button_achievements_close>()) tap<AS_button_achievements_close>();
  }

  // Back to the menu from wherever the run stands.
  void leave() {
    World& w = t_.world();
    if (w.exists<o_dialog_over>()) {
      closeListIfOpen();
      tap<o_button_menu>();
    } else {
      InputEvent back;
      back.kind = InputEvent::Kind::key;
      back.key = Key::Back;
      t_.queue(back);
      t_.step();
    }
    until("menu");
  }

 private:
  RecordedGame& t_;
};

template <class Play>
void startFromMenu(MenuPlayer& p) {
  ASSERT_TRUE(p.tap<Play>());
  ASSERT_TRUE(p.until("game"));
}

// The menu after start-up, with every mode open.
inline void toTheMenu(RecordedGame& t, MenuPlayer& p) {
  ASSERT_TRUE(p.until("menu"));
  t.state().highScoreC = 20000;
  t.state().highScoreR = 5000;
  p.steps(40);
}

template <class Play>
void playEveryWay(RecordedGame& t) {
  MenuPlayer p(t);
  toTheMenu(t, p);

  startFromMenu<Play>(p);
  p.play();
  // Repeat, from the game-over dialog (or straight after the Back of a run
  // that did not end, from the menu again).
  if (t.world().exists<o_dialog_over>()) {
    p.closeListIfOpen();
    ASSERT_TRUE(p.tap<o_button_repeat>());
    p.steps(2);
    p.play();
  }
  p.leave();

  // After the shop.
  ASSERT_TRUE(p.tap<o_button_ball_selection>());
  ASSERT_TRUE(p.until("balls"));
  p.steps(20);
  ASSERT_TRUE(p.tap<o_button_balls_back>());
  ASSERT_TRUE(p.until("menu"));
  startFromMenu<Play>(p);
  p.play();
  p.leave();

  // After the achievement list, its claims included.
  ASSERT_TRUE(p.tap<o_button_achievements>());
  p.steps(60);
  ASSERT_TRUE(p.tap<AS_button_achievements_close>());
  startFromMenu<Play>(p);
  p.play();
  p.leave();
}

// The finger that started the run stays down into it: on the mode button,
// on Repeat, and from a script's first step on a straight start.
template <class Play>
void playHeldEveryWay(RecordedGame& t) {
  MenuPlayer p(t);
  toTheMenu(t, p);
  ASSERT_TRUE(p.tap<Play>(true));
  ASSERT_TRUE(p.until("game"));
  ASSERT_TRUE(t.world().touchHeld());
  p.play(450, true);
  if (t.world().exists<o_dialog_over>()) {
    p.closeListIfOpen();
    ASSERT_TRUE(p.tap<o_button_repeat>(true));
    p.steps(1);
    ASSERT_TRUE(t.world().touchHeld());
    p.play(450, true);
  }
  p.leave();
}

}  // namespace zel::test
