/*
 * Plays Classic runs by script, choosing input from the objects in the world and noting what came
 * of it. Each pass of the play loop decides, queues one step's events, steps the game and then
 * observes, so every decision rests on the state the previous step left. Planned input waits in a
 * queue with one entry per step, and nothing new is decided until it is empty. The two functions
 * at the end set up the start and the stars, run a Player and attach the text of the first
 * recorded file.
 */
#include "replay/replay_fixture.h"

#include <algorithm>
#include <cmath>

#include "achievements/AS_list.h"
#include "dialogs/dialog_buttons.h"
#include "dialogs/o_dialog_continue.h"
#include "dialogs/o_dialog_over.h"
#include "gameplay/effects.h"
#include "gameplay/o_bomb.h"
#include "gameplay/o_bonus.h"
#include "gameplay/o_controler.h"
#include "gameplay/o_egg.h"

namespace zel::test {

namespace {

InputEvent at(InputEvent::Kind kind, double x, double y) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  return e;
}

InputEvent lift() {
  InputEvent e;
  e.kind = InputEvent::Kind::up;
  return e;
}

// Projects the point on the segment and clamps to its ends. From (0,0) to (10,0), the point (5,3)
// is 3 away, while (13,4) clamps to the end and is 5 away. A segment of no length counts as its
// first point.
double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  const double k = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(px - (ax + k * dx), py - (ay + k * dy));
}

// Good for one run: the counters and `seen_` are not reset between calls of play. It keeps a
// reference to the RecordedGame, which must outlive it.
class Player {
 public:
  explicit Player(RecordedGame& t, bool keepBuying = false) : t_(t), keepBuying_(keepBuying) {}

  // Waits up to 400 steps for the game screen; if it doesn't come, the result is returned with
  // nothing seen. The loop stops before `maxSteps`, so 6000 allows 5999 steps.
  ScriptedRun play(int safeSteps, int maxSteps = 6000) {
    World& w = t_.world();
    for (int i = 0; i < 400 && w.screenName() != "game"; ++i) t_.step();
    for (int step = 1; step < maxSteps && w.screenName() == "game"; ++step) {
      decide(step, safeSteps);
      if (!plan_.empty()) {
        for (const InputEvent& e : plan_.front()) t_.queue(e);
        plan_.pop_front();
      }
      // Counted before the step, so that observe looks only at the sounds this step adds.
      const std::size_t played = t_.game.sound.played.size();
      const long long before = t_.state().playerScore;
      t_.step();
      observe(played, before);
    }
    // Still in the run at the step limit: leave with the Back key, and step once so that it is
    // taken.
    if (w.screenName() == "game") {
      InputEvent back;
      back.kind = InputEvent::Kind::key;
      back.key = Key::Back;
      t_.queue(back);
      t_.step();
    }
    return seen_;
  }

 private:
  // A swipe through where `f` will be when the controller next looks, in
  // three steps: down, across, lifted.
  void swipe(const FlyingObject& f, double width) {
    const double x = f.x + f.moveVectorX, y = f.y + f.moveVectorY;
    // A third of the width lies before the object and two thirds beyond: for x 300 and width 240
    // the finger goes from 220 to 460.25.
    plan_.push_back({at(InputEvent::Kind::down, x - width / 3, y - 0.5)});
    plan_.push_back({at(InputEvent::Kind::move, x + width * 2 / 3 + 0.25, y + 1.0 / 3)});
    plan_.push_back({lift()});
  }

  bool clearOfBombs(const FlyingObject& f, double width) {
    const double x = f.x + f.moveVectorX, y = f.y + f.moveVectorY;
    for (const o_bomb* b : t_.world().all<o_bomb>()) {
      // Two moves ahead, because the stroke across goes out on the second step of the plan.
      const double bx = b->x + 2 * b->moveVectorX, by = b->y + 2 * b->moveVectorY;
      if (distanceToSegment(bx, by, x - width / 3, y, x + width * 2 / 3, y) < 130) return false;
    }
    return true;
  }

  bool visible(const FlyingObject& f) const {
    const GameState& s = t_.game.game->state;
    return f.y > s.bUpY + 220 && f.y < s.bDownY - 120 && f.x > 60 && f.x < 708;
  }

  void pressButton(const Entity& b) {
    plan_.push_back({at(InputEvent::Kind::down, b.x, b.y)});
    plan_.push_back({lift()});
  }

  void decide(int step, int safeSteps) {
    if (!plan_.empty()) return;
    World& w = t_.world();
    if (w.exists<o_dialog_continue>() || w.exists<o_dialog_over>() ||
        w.exists<AS_button_achievements_close>())
      holding_ = false;  // a dialog ends the stroke; its buttons are pressed anew
    // The game-over dialog shows the achievement list when a goal was
    // reached: close it first.
    if (auto* close = w.first<AS_button_achievements_close>()) {
      // Counts decisions, not steps. The 21st presses; if the list is still there once the press
      // and the lift have gone out, it presses again.
      if (++listSteps_ > 20) pressButton(*close);
      return;
    }
    listSteps_ = 0;
    if (auto* over = w.first<o_dialog_over>()) {
      // Both dialogs share this counter, and it returns to zero only on a decision that finds
      // neither open.
      if (++dialogSteps_ > 30)
        if (auto* menu = w.first<o_button_menu>()) {
          pressButton(*menu);
        }
      (void)over;
      return;
    }
    if (w.exists<o_dialog_continue>()) {
      if (++dialogSteps_ <= 30) return;
      if (!seen_.boughtContinue || keepBuying_) {
        if (auto* pay = w.first<o_button_continue>()) pressButton(*pay);
      } else if (auto* no = w.first<o_button_menu2>()) {
        pressButton(*no);
      }
      return;
    }
    dialogSteps_ = 0;
    // Returns before `safeSteps` is looked at, so that limit has no effect on the long-run player.
    if (keepBuying_) return chain();
    // After the continue, a little more play, then the balls fall: the run ends.
    if (seen_.boughtContinue && !keepBuying_ && ++afterContinue_ > 200) return;
    // Up to `safeSteps`, and again after a continue, balls come before bonuses and bombs are
    // avoided. Between the two only bombs are aimed at, which brings the run to its end.
    if (step < safeSteps || seen_.boughtContinue) {
      for (const o_egg* e : w.all<o_egg>())
        if (visible(*e) && clearOfBombs(*e, 240)) return swipe(*e, 240);
      for (const o_bonus* b : w.all<o_bonus>())
        if (visible(*b) && clearOfBombs(*b, 160)) return swipe(*b, 160);
      return;
    }
    for (const o_bomb* b : w.all<o_bomb>())
      if (visible(*b)) return swipe(*b, 120);
  }

  // The long-run player keeps its finger down and goes each step to the
  // nearest ball or bonus it can reach without a bomb near the way: one
  // slash a step, enough to keep up at the highest level.
  void chain() {
    World& w = t_.world();
    constexpr double kMargin = 130;
    // Tests the way against each bomb where it is now and one, two and three moves on, so a bomb
    // about to cross the way blocks it too.
    auto clear = [&](double ax, double ay, double bx, double by) {
      for (const o_bomb* b : w.all<o_bomb>())
        for (int k = 0; k <= 3; ++k) {
          const double px = b->x + k * b->moveVectorX, py = b->y + k * b->moveVectorY;
          if (distanceToSegment(px, py, ax, ay, bx, by) < kMargin) return false;
        }
      return true;
    };
    double bestD = INFINITY, tx = 0, ty = 0;
    auto consider = [&](const FlyingObject& f) {
      if (!visible(f)) return;
      const double x = f.x + f.moveVectorX, y = f.y + f.moveVectorY;
      // Not holding: the lowest first, the nearest to falling out.
      const double d = holding_ ? std::hypot(x - hx_, y - hy_) : -y;
      if (d >= bestD || !(holding_ ? clear(hx_, hy_, x, y) : clear(x - 60, y, x, y))) return;
      bestD = d;
      tx = x;
      ty = y;
    };
    for (const o_egg* e : w.all<o_egg>()) consider(*e);
    for (const o_bonus* b : w.all<o_bonus>()) consider(*b);
    if (bestD == INFINITY) {
      if (holding_) plan_.push_back({lift()});
      holding_ = false;
      return;
    }
    if (!holding_) {
      // Down just short of it; the next step's move goes through it.
      plan_.push_back({at(InputEvent::Kind::down, tx - 60, ty)});
      hx_ = tx - 60;
      hy_ = ty;
      holding_ = true;
      return;
    }
    // One entry a step leaves the queue empty again, so the target is chosen afresh on the next
    // step. hx_ and hy_ must follow each point sent, since the next way is measured from them.
    plan_.push_back({at(InputEvent::Kind::move, tx, ty)});
    hx_ = tx;
    hy_ = ty;
  }

  // Called after the step, so the score kept for the first bomb already includes whatever that
  // step changed.
  void observe(std::size_t played, long long scoreBefore) {
    const auto& sounds = t_.game.sound.played;
    for (std::size_t i = played; i < sounds.size(); ++i) {
      const std::string& s = sounds[i];
      if (s.starts_with("snd_slash")) seen_.slashedBall = true;
      if (s == "snd_star" || s == "snd_life" || s == "snd_bonus_score") seen_.slashedBonus = true;
      if (s == "snd_bum" && !seen_.slashedBomb) {
        seen_.slashedBomb = true;
        seen_.scoreAtBomb = t_.state().playerScore;
      }
    }
    (void)scoreBefore;
    World& w = t_.world();
    if (w.exists<o_combo_decoy>()) seen_.sawCombo = true;
    if (const auto* ctl = w.first<o_controler>()) seen_.level = ctl->gameLevel;
    if (w.screenName() != "game") return;
    if (const o_dialog_over* over = w.first<o_dialog_over>()) {
      seen_.gameOver = true;
      // Checked only on the dialog's first step: the run must be recorded and on the shelf by
      // then, not some steps later.
      if (++overSteps_ == 1)
        seen_.keptAsTheDialogOpened = t_.runs.size() == 1 && t_.shelf.has(t_.files.back());
      const std::string& said = over->online_rank;
      // Adds a text only when it differs from the last one, so one shown for many steps is listed
      // once.
      if (!said.empty() && (seen_.dialogOnline.empty() || seen_.dialogOnline.back() != said))
        seen_.dialogOnline.push_back(said);
      if (seen_.rankShownAfter < 0 && said.starts_with("ONLINE RANK"))
        seen_.rankShownAfter = overSteps_;
    }
    if (!t_.runs.empty()) return;
    // A continue counts as bought when its dialog was seen earlier and is now gone without the
    // game-over dialog in its place. Once a run has been recorded this is no longer judged.
    if (!w.exists<o_dialog_continue>() && seenContinueDialog_ && !seen_.boughtContinue &&
        !w.exists<o_dialog_over>())
      seen_.boughtContinue = true;
    if (w.exists<o_dialog_continue>()) seenContinueDialog_ = true;
  }

  RecordedGame& t_;
  bool keepBuying_;
  std::deque<std::vector<InputEvent>> plan_;
  ScriptedRun seen_;
  int dialogSteps_ = 0;
  int listSteps_ = 0;
  int afterContinue_ = 0;
  int overSteps_ = 0;  // steps seen with the game-over dialog
  bool seenContinueDialog_ = false;
  bool holding_ = false;  // the long-run player's finger is down at hx_, hy_
  double hx_ = 0, hy_ = 0;
};

}  // namespace

// The start fields and the stars are set before Player takes the first step. `steps` caps the
// play, and a run still going then is left with Back. The replay text stays unset if the first
// file has no name.
ScriptedRun playLongClassic(RecordedGame& t, int steps, long long stars) {
  t.game.game->startScreen = "game";
  t.game.game->startMode = kModeClassic;
  t.state().num_stars = stars;
  ScriptedRun run = Player(t, true).play(1 << 30, steps);
  if (!t.files.empty() && !t.files.front().empty())
    run.replay = t.shelf.read(t.files.front()).value_or("");
  return run;
}

ScriptedRun playScriptedClassic(RecordedGame& t, int safeSteps) {
  t.game.game->startScreen = "game";
  t.game.game->startMode = kModeClassic;
  // One continue (5 stars) and no second one (10).
  t.state().num_stars = 7;
  ScriptedRun run = Player(t).play(safeSteps);
  if (!t.files.empty() && !t.files.front().empty())
    run.replay = t.shelf.read(t.files.front()).value_or("");
  return run;
}

}  // namespace zel::test
