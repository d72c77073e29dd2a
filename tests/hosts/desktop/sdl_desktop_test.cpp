#include "hosts/desktop/desktop_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "support/sdl_events.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/errors.h"
#include "hosts/desktop/sdl_sound.h"
#include "engine/text_entry.h"

namespace zel {
namespace {

using test::motion;
using test::mouse;
using test::push;

TEST(StepClockTest, StepsAtAFixedRateAndDropsBacklog) {
  struct Tick {
    std::uint64_t now;
    int steps;
  };
  struct Case {
    const char* name;
    std::vector<Tick> ticks;  // with 3000 ticks a second one step is 100 ticks
  };
  const Case cases[] = {
      {"oneStep", {{99, 0}, {100, 1}, {199, 0}, {200, 1}}},
      {"halves", {{50, 0}, {100, 1}, {150, 0}, {250, 1}}},
      {"twoAtOnce", {{200, 2}, {300, 1}}},
      {"stallCatchesUpFourThenDrops", {{1000, 4}, {1000, 0}, {1099, 0}, {1100, 1}}},
      {"stallKeepsPhase", {{1050, 4}, {1100, 1}}},
      {"longStall", {{3000 * 60, 4}, {3000 * 60 + 99, 0}}},
      {"backwards", {{500, 4}, {100, 0}, {199, 0}, {200, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepClock clock(3000);
    clock.start(0);
    for (const Tick& t : c.ticks) EXPECT_EQ(clock.advance(t.now), t.steps) << "at " << t.now;
  }
}

// Half a second without a frame (a dragged window): at most four steps
// catch up, and the frames after it run one step per step's time again,
// with no burst of the rest.
TEST(StepClockTest, AStallCatchesUpAtMostFourStepsAndNoBurstFollows) {
  const std::uint64_t freq = 1'000'000;
  StepClock clock(freq);
  clock.start(0);
  int steps = 0;
  for (std::uint64_t f = 1; f <= 60; ++f) steps += clock.advance(f * freq / 60);  // 60 frames
  EXPECT_EQ(steps, 30);
  std::uint64_t now = freq + freq / 2;
  EXPECT_EQ(clock.advance(now), 4);
  for (int frame = 0; frame < 60; ++frame) {
    now += freq / 60;
    EXPECT_LE(clock.advance(now), 1) << "frame " << frame << " after the stall";
  }
}

// Where a frame stands between two steps.
TEST(StepClockTest, TheFractionIsTheTimeIntoTheNextStep) {
  StepClock clock(3000);  // one step is 100 ticks
  clock.start(0);
  const struct {
    std::uint64_t now;
    int steps;
    double fraction;
  } ticks[] = {{0, 0, 0},     {25, 0, 0.25},  {100, 1, 0},   {175, 0, 0.75},
               {250, 1, 0.5}, {1250, 4, 0.5}, {1290, 0, 0.9}};
  for (const auto& t : ticks) {
    EXPECT_EQ(clock.advance(t.now), t.steps) << "at " << t.now;
    EXPECT_NEAR(clock.fraction(), t.fraction, 1e-12) << "at " << t.now;
  }
}

TEST(StepClockTest, ExactlyThirtyStepsASecond) {
  // Uneven frame times, never a stall: the steps add up exactly.
  StepClock clock(1'000'000);
  clock.start(5);
  int steps = 0;
  std::uint64_t now = 5;
  for (int i = 0; now < 5 + 10'000'000; ++i) {
    now = std::min<std::uint64_t>(now + 3000 + (i % 7) * 2500, 5 + 10'000'000);
    steps += clock.advance(now);
  }
  EXPECT_EQ(steps, 300);
  EXPECT_NEAR(clock.secondsUntilNextStep(), 1.0 / 30, 1e-9);
  clock.advance(now + 20'000);
  EXPECT_NEAR(clock.secondsUntilNextStep(), 1.0 / 30 - 0.02, 1e-9);
}

// A game that records what the host sends it and stops after a few steps.
class FakeRunner : public Runner {
 public:
  void queueInput(const InputEvent& e) override { events.push_back(e); }
  void step() override {
    ++steps;
    if (onStep) onStep(steps);
  }
  void draw(Canvas& c) override {
    c.beginFrame(view());
    c.drawRect(0, 0, 100, 100, kWhite, 1, false);
    c.endFrame();
    ++draws;
  }
  void drawAt(Canvas& c, double fraction) override {
    fractions.push_back(fraction);
    draw(c);
  }
  bool inMotion() const override { return moving; }
  bool finished() const override { return steps >= stopAfter; }
  ViewRect view() const override { return {}; }

  std::vector<InputEvent> events;
  std::function<void(int)> onStep;
  int steps = 0;
  int draws = 0;
  int stopAfter = 1 << 30;
  bool moving = false;
  std::vector<double> fractions;  // of every frame drawn
};

SDL_Event key(SDL_Keycode sym, Uint8 repeat = 0, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

class DesktopHostTest : public ::testing::Test {
 protected:
  void SetUp() override { SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy"); }
  SpriteAtlas atlas_;
};

DesktopOptions windowOf(int w, int h, bool fullscreen = false) {
  DesktopOptions o;
  o.width = w;
  o.height = h;
  o.fullscreen = fullscreen;
  return o;
}

std::vector<std::pair<int, int>> resizes(const FakeRunner& r) {
  std::vector<std::pair<int, int>> out;
  for (const auto& e : r.events)
    if (e.kind == InputEvent::Kind::resize) out.emplace_back(e.width, e.height);
  return out;
}

int backKeys(const FakeRunner& r) {
  return static_cast<int>(std::count_if(r.events.begin(), r.events.end(), [](const auto& e) {
    return e.kind == InputEvent::Kind::key && e.key == Key::Back;
  }));
}

// Mesa's rasterisers on the CPU, by the names their GL_RENDERER gives, and
// GPUs' names that must not be taken for one.
TEST(CpuGlTest, TellsMesasCpuRasterisersFromGpus) {
  const struct {
    const char* glRenderer;
    bool cpu;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa X11 Software Rasterizer", true},
      {"SWR (LLVM 12.0.0, 256 bits)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-9-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isCpuGl(c.glRenderer), c.cpu) << c.glRenderer;
}

TEST(KeyActionTest, FullscreenKeysAndTheBackKey) {
  using K = KeyAction::Kind;
  const struct {
    const char* name;
    SDL_Keycode sym;
    Uint16 mod;
    bool fullscreen;
    K kind;
    Key key;
  } cases[] = {
      {"F11 in a window", SDLK_F11, 0, false, K::toggleFullscreen, Key::R},
      {"F11 in fullscreen", SDLK_F11, 0, true, K::toggleFullscreen, Key::R},
      {"Alt+Enter", SDLK_RETURN, KMOD_LALT, false, K::toggleFullscreen, Key::R},
      {"Alt+keypad Enter", SDLK_KP_ENTER, KMOD_RALT, true, K::toggleFullscreen, Key::R},
      {"Enter alone", SDLK_RETURN, 0, false, K::none, Key::R},
      {"Escape in fullscreen leaves it", SDLK_ESCAPE, 0, true, K::leaveFullscreen, Key::R},
      {"Escape in a window is Back", SDLK_ESCAPE, 0, false, K::game, Key::Back},
      {"Backspace in a window", SDLK_BACKSPACE, 0, false, K::game, Key::Back},
      {"Backspace in fullscreen", SDLK_BACKSPACE, 0, true, K::game, Key::Back},
      {"Android back", SDLK_AC_BACK, 0, true, K::game, Key::Back},
      {"R", SDLK_r, 0, true, K::game, Key::R},
      {"M", SDLK_m, 0, false, K::game, Key::M},
      {"A", SDLK_a, 0, false, K::game, Key::A},
      {"Space", SDLK_SPACE, 0, false, K::game, Key::Space},
      {"F3 shows the frame overlay", SDLK_F3, 0, false, K::toggleOverlay, Key::R},
      {"F3 in fullscreen", SDLK_F3, 0, true, K::toggleOverlay, Key::R},
      {"Right arrow: fast-forward of a replay", SDLK_RIGHT, 0, false, K::game, Key::Forward},
      {"X", SDLK_x, 0, false, K::none, Key::R},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyAction a = keyAction(c.sym, c.mod, c.fullscreen);
    EXPECT_EQ(a.kind, c.kind);
    if (c.kind == K::game) {
      EXPECT_EQ(a.key, c.key);
    }
  }
}

TEST_F(DesktopHostTest, DeliversInputInCanvasUnits) {
  FakeRunner runner;
  runner.stopAfter = 4;
  // 384x640 shows the 768x1280 view at 0.5 without bars.
  runner.onStep = [](int step) {
    if (step != 1) return;
    push(key(SDLK_r));
    push(key(SDLK_m, 1));  // key repeat: ignored
    push(key(SDLK_ESCAPE));
    push(key(SDLK_x));  // not a game key
    push(motion(10, 10));
    push(motion(27, 45));  // only the last move before a step counts
    push(mouse(SDL_MOUSEBUTTONDOWN, 270, 450));
    push(mouse(SDL_MOUSEBUTTONUP, 270, 450, SDL_BUTTON_RIGHT));  // not the left button
    push(mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));  // from touch
    push(mouse(SDL_MOUSEBUTTONUP, 54, 90));
    push(finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
    push(finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f));  // a second finger: ignored
    push(finger(SDL_FINGERMOTION, 8, 0.2f, 0.2f));
    push(finger(SDL_FINGERUP, 7, 0.25f, 0.5f));
  };
  Device device;
  int stepsBeforeSound = -1;
  const int rc =
      runDesktop(runner, device, atlas_, ZELVORO_FONT, windowOf(384, 640), [&](SoundService& s) {
        stepsBeforeSound = runner.steps;
        s.add("beep", Pcm(100, 0));
      });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(stepsBeforeSound, 0);
  EXPECT_EQ(runner.steps, 4);
  EXPECT_GE(runner.draws, 1);
  // The window's size reaches the game as its first event, through the world.
  ASSERT_FALSE(runner.events.empty());
  EXPECT_EQ(runner.events.front().kind, InputEvent::Kind::resize);
  EXPECT_EQ(resizes(runner), (std::vector<std::pair<int, int>>{{384, 640}}));

  using K = InputEvent::Kind;
  struct Want {
    K kind;
    double x, y;
    Key key;
  };
  const std::vector<Want> want = {
      {K::key, 0, 0, Key::R},      {K::key, 0, 0, Key::Back}, {K::move, 54, 90, Key::R},
      {K::down, 540, 900, Key::R}, {K::up, 108, 180, Key::R}, {K::down, 384, 320, Key::R},
      {K::up, 192, 640, Key::R},
  };
  std::vector<InputEvent> got;
  for (const auto& e : runner.events)
    if (e.kind != K::background && e.kind != K::foreground && e.kind != K::resize) got.push_back(e);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].kind, want[i].kind);
    if (want[i].kind == K::key) {
      EXPECT_EQ(got[i].key, want[i].key);
    } else {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-6);
      EXPECT_NEAR(got[i].y, want[i].y, 1e-6);
    }
  }
}

// While the game has a text entry open, the window's typing goes to it as
// text events: letters as typed text (R is no restart then), Backspace,
// Enter and Escape as edits; once it is closed the keys are game keys again.
TEST_F(DesktopHostTest, WhileTheGameTypesTheWindowSendsTextAndNoGameKeys) {
  FakeRunner runner;
  TextEntry entry;
  bool typed = false, closed = false;
  runner.onStep = [&](int step) {
    if (step == 1) entry.begin({"", 20, 100, 100, 600, 160, "Player name"});
    // The window follows the entry between its frames.
    if (!typed && SDL_IsTextInputActive()) {
      typed = true;
      SDL_Event t{};
      t.type = SDL_TEXTINPUT;
      std::snprintf(t.text.text, sizeof t.text.text, "%s", "Zoë");
      push(t);
      push(key(SDLK_r));
      push(key(SDLK_BACKSPACE));
      push(key(SDLK_BACKSPACE, 1));  // held down: erases on
      push(key(SDLK_RETURN, 1));     // a repeated Enter is no second submit
      push(key(SDLK_RETURN));
      push(key(SDLK_ESCAPE));
    } else if (typed && !closed &&
               std::count_if(runner.events.begin(), runner.events.end(),
                             [](const auto& e) { return e.kind == InputEvent::Kind::text; }) == 5) {
      closed = true;
      entry.end();
    } else if (closed && !SDL_IsTextInputActive() && runner.stopAfter > step + 5) {
      push(key(SDLK_BACKSPACE));
      runner.stopAfter = step + 3;
    }
  };
  runner.stopAfter = 600;
  DesktopOptions o = windowOf(384, 640);
  o.textEntry = &entry;
  Device device;
  EXPECT_EQ(runDesktop(runner, device, atlas_, ZELVORO_FONT, o, {}), 0);
  ASSERT_TRUE(closed);
  std::vector<std::string> got;
  for (const auto& e : runner.events) {
    if (e.kind == InputEvent::Kind::text)
      got.push_back(e.edit == TextEdit::insert ? "insert " + e.text
                                               : "edit " + std::string(textKeyName(e.edit)));
    else if (e.kind == InputEvent::Kind::key)
      got.push_back("key " + std::string(keyName(e.key)));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"insert Zoë", "edit Backspace", "edit Backspace",
                                           "edit Enter", "edit Escape", "key Backspace"}));
}

// The dummy display is 1024x768: the default window is the largest 3:5 one
// under it with room for a title bar, and a larger request shrinks to fit,
// with one line on stderr.
TEST_F(DesktopHostTest, TheWindowFitsTheScreen) {
  const struct {
    const char* name;
    DesktopOptions options;
    std::pair<int, int> size;
    bool notice;
  } cases[] = {
      {"default", DesktopOptions{}, {435, 725}, false},
      {"fits", windowOf(360, 600), {360, 600}, false},
      {"too tall", windowOf(720, 1280), {409, 728}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner;
    runner.stopAfter = 1;
    Device device;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runDesktop(runner, device, atlas_, ZELVORO_FONT, c.options, {}), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(resizes(runner), (std::vector<std::pair<int, int>>{c.size}));
    if (c.notice) {
      EXPECT_EQ(err, "zelvoro: a 720x1280 window does not fit the screen; using 409x728\n");
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// Going fullscreen and back tells the game the new shape at once; Escape
// leaves fullscreen without being Back, and is Back again in the window.
TEST_F(DesktopHostTest, FullscreenAndBackReachTheGameAsResizes) {
  FakeRunner runner;
  runner.stopAfter = 8;
  int backAfterFirstEscape = -1;
  runner.onStep = [&](int step) {
    if (step == 1) push(key(SDLK_ESCAPE));  // in fullscreen: leaves it
    if (step == 2) backAfterFirstEscape = backKeys(runner);
    if (step == 3) push(key(SDLK_ESCAPE));  // in the window: Back
    if (step == 4) push(key(SDLK_F11));
    if (step == 5) push(key(SDLK_RETURN, 0, KMOD_LALT));
  };
  Device device;
  EXPECT_EQ(runDesktop(runner, device, atlas_, ZELVORO_FONT, windowOf(384, 640, true), {}), 0);
  EXPECT_EQ(backAfterFirstEscape, 0);
  EXPECT_EQ(backKeys(runner), 1);
  EXPECT_EQ(resizes(runner),
            (std::vector<std::pair<int, int>>{{1024, 768}, {384, 640}, {1024, 768}, {384, 640}}));
}

// A second of play. While the game moves every display frame is drawn (the
// dummy display has no vsync, so at most about 60 a second, with a sleep),
// each placed by the time since the last step; a still game is drawn only
// after its steps, unless the F3 overlay is up.
TEST_F(DesktopHostTest, FramesFollowTheDisplayWhileTheGameMoves) {
  const struct {
    const char* name;
    bool moving;
    bool overlay;
    bool moreFramesThanSteps;
  } cases[] = {
      {"moving", true, false, true},
      {"still", false, false, false},
      {"still with the overlay", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner;
    runner.stopAfter = 30;
    runner.moving = c.moving;
    DesktopOptions o = windowOf(384, 640);
    o.overlay = c.overlay;
    Device device;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runDesktop(runner, device, atlas_, ZELVORO_FONT, o, {}), 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(runner.steps, 30);
    if (c.moreFramesThanSteps) {
      EXPECT_GT(runner.draws, 40);  // steps: 30
    } else {
      EXPECT_LE(runner.draws, runner.steps + 3);  // the first frame, one per step, an expose
    }
    // Never faster than the display, whatever a claimed vsync does at first.
    EXPECT_LE(runner.draws, 60 * seconds * 1.2 + FramePacer::kVsyncProbeFrames + 3);
    for (double f : runner.fractions) {
      EXPECT_GE(f, 0);
      EXPECT_LT(f, 1);
    }
    if (c.moving) {
      const auto [lo, hi] =
          std::minmax_element(runner.fractions.begin() + 1, runner.fractions.end());
      EXPECT_GT(*hi - *lo, 0.3);  // at 60 frames a second, about 0 and 0.5
    }
  }
}

TEST_F(DesktopHostTest, F3ShowsAndHidesTheOverlay) {
  // A still game: with the overlay up every display frame is drawn.
  FakeRunner runner;
  runner.stopAfter = 30;
  int drawsAtF3 = 0, drawsAtSecondF3 = 0;
  runner.onStep = [&](int step) {
    if (step == 1) push(key(SDLK_F3));
    if (step == 2) drawsAtF3 = runner.draws;
    if (step == 16) {
      drawsAtSecondF3 = runner.draws;
      push(key(SDLK_F3));
    }
  };
  Device device;
  ASSERT_EQ(runDesktop(runner, device, atlas_, ZELVORO_FONT, windowOf(384, 640), {}), 0);
  EXPECT_GT(drawsAtSecondF3 - drawsAtF3, 14 + 7);     // 14 steps, half a second
  EXPECT_LE(runner.draws - drawsAtSecondF3, 14 + 2);  // back to one per step
  EXPECT_EQ(backKeys(runner), 0);
  for (const auto& e : runner.events) EXPECT_NE(e.kind, InputEvent::Kind::key);  // not a game key
}

TEST_F(DesktopHostTest, QuitEndsTheLoop) {
  FakeRunner runner;
  runner.onStep = [](int step) {
    if (step == 2) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      push(e);
    }
  };
  Device device;
  EXPECT_EQ(runDesktop(runner, device, atlas_, ZELVORO_FONT, DesktopOptions{}, {}), 0);
  EXPECT_EQ(runner.steps, 2);
}

TEST_F(DesktopHostTest, MissingPictureIsReportedBeforeTheFirstStep) {
  Sprite s;
  s.name = "gone";
  s.frames = {"/nonexistent/zelvoro/gone.svg"};
  s.width = s.height = 10;
  atlas_.add(s);
  FakeRunner runner;
  Device device;
  EXPECT_THROW(runDesktop(runner, device, atlas_, ZELVORO_FONT, DesktopOptions{}, {}), AssetError);
  EXPECT_EQ(runner.steps, 0);
}

}  // namespace
}  // namespace zel
