#include <SDL.h>
#include <gtest/gtest.h>

#include "support/sdl_events.h"

#include "hosts/desktop/desktop_host.h"
#include "replay/replay_fixture.h"
#include "replay/replay_verdict.h"

namespace zel {
namespace {

using test::motion;
using test::mouse;
using test::push;

// How the window's frames fall against the steps.
struct Pacing {
  const char* name;
  bool stalls;    // every third frame stalls long enough for two or three steps
  int drawsEach;  // frames drawn each time the host draws one (a fast display)
};

// Between the window host and the recorder: plays swipes with the mouse,
// draws frames as `pacing` says, and closes the window after `steps` steps.
class WindowPlayer : public Runner {
 public:
  WindowPlayer(RunRecorder& r, int steps, Pacing pacing) : r_(r), stopAt_(steps), p_(pacing) {}
  void queueInput(const InputEvent& e) override { r_.queueInput(e); }
  void step() override {
    r_.step();
    ++steps;
    const int phase = steps % 24;
    // Points of a 360x600 window: every one is a fraction of a canvas unit.
    if (phase == 0) push(mouse(SDL_MOUSEBUTTONDOWN, 7 + steps % 50, 301));
    if (phase == 1) push(motion(181, 283));
    if (phase == 2) push(motion(353, 267));
    if (phase == 3) push(mouse(SDL_MOUSEBUTTONUP, 353, 267));
    if (steps == stopAt_) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      push(quit);
    }
  }
  void draw(Canvas& c) override { drawAt(c, 0); }
  void drawAt(Canvas& c, double fraction) override {
    for (int i = 0; i < p_.drawsEach; ++i) {
      r_.drawAt(c, fraction + (1 - fraction) * i / p_.drawsEach);
      ++draws;
    }
    if (p_.stalls && ++hostFrames % 3 == 0) SDL_Delay(90);
  }
  // On a fast display the game is in motion: the host draws every frame it may.
  bool inMotion() const override { return p_.drawsEach > 1; }
  bool finished() const override { return r_.finished(); }
  ViewRect view() const override { return r_.view(); }

  int steps = 0;
  int draws = 0;
  int hostFrames = 0;

 private:
  RunRecorder& r_;
  int stopAt_;
  Pacing p_;
};

TEST(WindowRecordingTest, ARunPlayedInTheWindowVerifiesHeadless) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  const Pacing pacings[] = {{"fewer frames than steps", true, 1},
                            {"many frames for each step", false, 7}};
  for (const Pacing& pacing : pacings) {
    SCOPED_TRACE(pacing.name);
    test::RecordedGame t(26);
    t.game.game->startScreen = "game";
    WindowPlayer player(t.recorder, 240, pacing);
    DesktopOptions window;
    window.width = 360;
    window.height = 600;
    ASSERT_EQ(runDesktop(player, t.game.device, t.game.atlas, ZELVORO_FONT, window), 0);
    t.recorder.finishLaunch();
    if (pacing.stalls)
      EXPECT_LT(player.draws, player.steps * 9 / 10);
    else
      EXPECT_GT(player.draws, player.steps * 3);

    ASSERT_EQ(t.runs.size(), 1u);
    const Replay& r = t.runs.front();
    // The window hands the game its events between frames, so on a busy
    // machine the swipes land a step or two later and may end the run
    // before the window closes; either way the run is what the replay says.
    EXPECT_TRUE(r.result.end == "closed" || r.result.end == "game_over") << r.result.end;
    EXPECT_EQ(r.header.display_w, 360);
    EXPECT_EQ(r.header.display_h, 600);
    int presses = 0;
    bool fractional = false;
    for (const ScriptEvent& e : r.events) {
      if (e.event.kind == InputEvent::Kind::down) ++presses;
      if (e.event.kind == InputEvent::Kind::move && e.event.x != std::floor(e.event.x))
        fractional = true;
    }
    EXPECT_GE(presses, 5);
    EXPECT_TRUE(fractional);
    const ReplayVerdict v = verifyReplay(t.shelf.read(t.files.front()).value_or(""));
    EXPECT_EQ(v.kind, ReplayVerdict::Kind::ok) << v.error;
    EXPECT_EQ(v.steps, r.result.steps);
    EXPECT_EQ(v.score, r.result.score);
  }
}

}  // namespace
}  // namespace zel
