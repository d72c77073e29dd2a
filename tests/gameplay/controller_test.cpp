// The game controller: trail, slashing, combos, waves, levels, the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/depths.h"
#include "core/rules.h"
#include "dialogs/o_pause_button.h"
#include "gameplay/counters.h"
#include "gameplay/effects.h"
#include "gameplay/o_controler.h"
#include "gameplay/o_egg.h"
#include "gameplay/wave.h"
#include "hosts/headless/headless_canvas.h"
#include "support/test_world.h"

namespace zel {
namespace {

using Kind = RecordingCanvas::Call::Kind;

// A flying object with a 2 x 2 box that remembers when it was slashed.
class Target : public FlyingObject {
 public:
  ZEL_ENTITY_TYPE(Target, FlyingObject);
  const char* type() const override { return "target"; }
  void slash() override {
    if (state().pause == 1) return;
    slashedAt = static_cast<int>(world().stepCount());
    lastDirection = mainRot;
    destroy();
  }
  int slashedAt = -1;
  static inline double lastDirection = 0;
};

// A run on the game screen with no waves unless a test asks for them.
class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    g.atlas.add(Sprite{"dot", {"gameplay/egg_00.svg"}, 2, 2, 1, 1, {0, 0, 2, 2}});
    ASSERT_TRUE(g.runUntilScreen("menu"));
    g.world->goToScreen("game");
    g.run(1);
    ctl = g.first<o_controler>();
    ASSERT_NE(ctl, nullptr);
    ctl->ballDelay = 1e9;  // no waves
    ctl->levelDelay = 1e9;
  }

  Target& target(double x, double y) {
    auto& t = g.world->create<Target>(x, y);
    t.sprite = g.atlas.find("dot");
    t.depth = -50;
    return t;
  }

  void down(double x, double y) { g.world->queueInput({InputEvent::Kind::down, x, y}); }
  void move(double x, double y) { g.world->queueInput({InputEvent::Kind::move, x, y}); }
  void up() { g.world->queueInput({InputEvent::Kind::up}); }
  // Slashed targets are freed after their step, so they are checked by handle.
  bool alive(const Entity& e) const { return g.world->find(e.seq()) != nullptr; }
  bool alive(std::uint64_t id) const { return g.world->find(id) != nullptr; }

  test::TestGame g{11};
  o_controler* ctl = nullptr;
};

TEST_F(Run, CreationStartsTheRun) {
  const GameState& s = g.state();
  EXPECT_EQ(s.playerLives, 3);
  EXPECT_EQ(s.playerScore, 0);
  EXPECT_EQ(s.continue_cost, 5);
  EXPECT_EQ(s.pause, 0);
  EXPECT_EQ(ctl->gameLevel, 1);
  EXPECT_EQ(ctl->depth, depth::kHud);
  EXPECT_TRUE(ctl->touchTail.empty());
  EXPECT_EQ(g.world->count<o_shadow_drawer>(), 1);
}

TEST_F(Run, AStillFingerAndAOneStepTouchSlashNothing) {
  auto& t = target(300, 300);
  down(300, 300);
  g.run(5);  // held still: every segment has length 0
  EXPECT_TRUE(alive(t));
  EXPECT_EQ(ctl->touchTail.size(), 10u);
  up();
  g.run(1);
  EXPECT_TRUE(ctl->touchTail.empty());  // lifting empties the trail

  down(300, 300);
  g.run(1);
  up();
  EXPECT_EQ(ctl->touchTail.size(), 2u);
  EXPECT_EQ(g.canvas.find(Kind::sprite, "s_cutter").size(), 1u);  // only the blade
  EXPECT_TRUE(g.canvas.find(Kind::line).empty());
  g.run(1);
  EXPECT_TRUE(alive(t));
}

TEST_F(Run, AFastSwipeIsSampledEveryTenUnitsFromTheOlderPoint) {
  // Targets every 5 units along a 95-unit segment (and one past its end).
  std::vector<std::uint64_t> targets;
  for (int d = 0; d <= 100; d += 5) targets.push_back(target(100 + d - 1, 500 - 1).seq());
  down(100, 500);
  g.run(1);
  move(195, 500);
  g.run(1);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const int d = static_cast<int>(i) * 5;
    const bool sampled = d % 10 == 0 && d <= 90;
    EXPECT_EQ(!alive(targets[i]), sampled) << "at " << d;
  }
  EXPECT_DOUBLE_EQ(ctl->touchTail.back(), 500);
}

TEST_F(Run, ASlashSetsTheDirectionOnTheHitEntity) {
  const struct {
    double dx, dy, dir;
  } cases[] = {{50, 0, 0}, {0, -50, 90}, {-50, 0, 180}, {0, 50, 270}, {30, -30, 45}};
  for (const auto& c : cases) {
    const auto t = target(399, 399).seq();
    Target::lastDirection = 999;
    down(400, 400);
    g.run(1);
    move(400 + c.dx, 400 + c.dy);
    g.run(1);
    EXPECT_FALSE(alive(t));
    EXPECT_NEAR(Target::lastDirection, c.dir, 1e-9) << c.dx << "," << c.dy;
    up();
    g.run(2);
  }
}

// A quick flick or a second finger: one stroke lifted and the next put down
// before the next step. The new press starts a trail of its own; the line
// between the two strokes, which the finger never drew, slashes nothing.
TEST_F(Run, ALiftAndTouchElsewhereInOneStepStartsANewTrail) {
  const auto between = target(400, 750).seq();
  down(100, 600);
  g.run(2);
  move(200, 600);
  g.run(2);
  up();
  down(600, 900);
  g.run(1);
  EXPECT_EQ(ctl->touchTail, (std::vector<double>{600, 900}));
  EXPECT_TRUE(alive(between));
  move(600, 880);
  g.run(1);
  EXPECT_EQ(ctl->touchTail, (std::vector<double>{600, 900, 600, 880}));
  EXPECT_TRUE(alive(between));
}

// Replays of the first rules still play as they did: there the new press
// joined the lifted stroke, and the line between slashed what it crossed.
TEST_F(Run, UnderTheFirstRulesALiftAndTouchInOneStepJoinedTheStrokes) {
  g.game->rules = *rulesNumbered(1);
  const auto between = target(400, 750).seq();
  down(100, 600);
  g.run(2);
  move(200, 600);
  g.run(2);
  up();
  down(600, 900);
  g.run(1);
  ASSERT_GE(ctl->touchTail.size(), 4u);
  EXPECT_EQ(std::vector<double>(ctl->touchTail.end() - 4, ctl->touchTail.end()),
            (std::vector<double>{200, 600, 600, 900}));
  EXPECT_FALSE(alive(between));
}

// In the window the trail's drawn end is where the pointer is now, ahead of
// the steps; what is slashed is still decided by the steps, from the points
// they were given.
TEST_F(Run, TheDrawnTrailEndsAtTheLatestPointerAndTheStepsStillDecideTheHits) {
  const auto ahead = target(179, 499).seq();
  down(100, 500);
  g.run(1);
  move(150, 500);
  g.run(1);
  g.world->pointerAt(200, 500);  // seen by the window, not yet by a step
  RecordingCanvas frame;
  g.world->drawAt(frame, 0.5);
  const auto blade = frame.find(Kind::sprite, "s_cutter");
  ASSERT_EQ(blade.size(), 1u);
  EXPECT_EQ(blade[0]->x, 200);
  EXPECT_EQ(blade[0]->y, 500);
  const auto lines = frame.find(Kind::line);
  ASSERT_EQ(lines.size(), 2u);  // 100 to 150, then on to the pointer
  EXPECT_EQ(lines[0]->x, 150);
  EXPECT_EQ(lines[0]->x2, 200);
  EXPECT_EQ(ctl->touchTail, (std::vector<double>{100, 500, 150, 500}));  // drawing added nothing

  g.run(1);  // the pointer's move has not reached a step: nothing past 150 is cut
  EXPECT_TRUE(alive(ahead));
  move(200, 500);
  g.run(1);
  EXPECT_FALSE(alive(ahead));

  // Where the pointer is where the last step had it, the trail is the steps'
  // own; so is a trail the pause holds still.
  const std::size_t ownLines = ctl->touchTail.size() / 2 - 1;
  g.world->pointerAt(200, 500);
  g.world->drawAt(frame, 0.5);
  EXPECT_EQ(frame.find(Kind::line).size(), ownLines);
  g.state().pause = 1;
  g.world->pointerAt(300, 700);
  g.world->drawAt(frame, 0.5);
  EXPECT_EQ(frame.find(Kind::line).size(), ownLines);
  EXPECT_EQ(frame.find(Kind::sprite, "s_cutter")[0]->x, 200);
  g.state().pause = 0;
  up();
  g.run(1);
  g.world->drawAt(frame, 0.5);
  EXPECT_TRUE(frame.find(Kind::sprite, "s_cutter").empty());  // no trail, no blade
}

TEST_F(Run, TheTrailKeepsTheNewest25Points) {
  down(0, 0);
  for (int i = 1; i <= 40; ++i) {
    move(i, 2 * i);
    g.run(1);
  }
  ASSERT_EQ(ctl->touchTail.size(), 50u);
  EXPECT_DOUBLE_EQ(ctl->touchTail.front(), 16);
  EXPECT_DOUBLE_EQ(ctl->touchTail.back(), 80);
  // The tapering trail: 24 lines and joints, the widest next to the finger.
  const auto lines = g.canvas.find(Kind::line);
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_NEAR(lines.front()->xscale, 32 * 46 / 50.0, 1e-9);
  EXPECT_NEAR(lines.back()->xscale, 0, 1e-9);
  EXPECT_EQ(g.canvas.find(Kind::circle).size(), 24u);
}

TEST_F(Run, ComboIsSettledOnThe32ndUnpausedStepAfterItsLastBall) {
  const struct {
    int balls;
    long long value;
  } cases[] = {{1, 0}, {2, 100}, {3, 300}, {4, 600}, {5, 1000}};
  for (const auto& c : cases) {
    ctl->comboCount = c.balls;
    ctl->comboDelay = 1;  // what the last slashed ball leaves
    g.run(10);
    g.state().pause = 1;
    g.run(20);  // paused steps do not count
    g.state().pause = 0;
    g.run(21);
    EXPECT_EQ(g.world->count<o_combo_decoy>(), 0);
    EXPECT_EQ(ctl->comboCount, c.balls);
    g.run(1);
    EXPECT_EQ(ctl->comboCount, 0);
    const auto texts = g.world->all<o_combo_decoy>();
    if (c.value == 0) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    ASSERT_EQ(texts.size(), 1u) << c.balls;
    EXPECT_EQ(texts[0]->myValue, c.value);
    EXPECT_EQ(texts[0]->myNum, c.balls);
    EXPECT_EQ(texts[0]->depth, -50);
    const auto counters = g.world->all<o_score_increaser>();
    ASSERT_FALSE(counters.empty());
    EXPECT_EQ(counters.back()->myValue, c.value);
    texts[0]->destroy();
    g.run(80);  // let the counter run out
  }
}

TEST_F(Run, TwoBallsInOneSwipeScoreTheirValuesAndThenACombo) {
  for (double x : {300.0, 400.0}) {
    auto& ball = g.world->create<o_egg>(x, 700);
    ball.depth = -50;
  }
  const long long values = [&] {
    long long sum = 0;
    for (auto* b : g.world->all<o_egg>()) sum += o_egg::valueFor(b->mySize);
    return sum;
  }();
  down(250, 700);
  g.run(1);
  move(450, 700);
  g.run(1);
  EXPECT_EQ(g.world->count<o_egg>(), 0);
  EXPECT_EQ(ctl->comboCount, 2);
  g.run(31);
  EXPECT_EQ(g.world->count<o_combo_decoy>(), 0);
  g.run(1);
  EXPECT_EQ(g.world->count<o_combo_decoy>(), 1);
  g.run(60);
  EXPECT_EQ(g.state().playerScore, values + 100);
}

TEST_F(Run, LevelsRiseOnScheduleAndWavesComeFasterUpToLevel120) {
  ctl->ballDelay = 0;
  ctl->levelDelay = 1;
  g.state().playerLives = 1 << 30;
  std::map<int, int> levelAtStep;
  std::vector<std::pair<int, int>> waves;  // (step, level when it was thrown)
  double last = ctl->ballDelay;
  const int total = 31 + 118 * 91 + 200;
  for (int step = 1; step <= total; ++step) {
    const int level = ctl->gameLevel;  // a wave uses the level before the step's rise
    g.world->step();
    for (auto* b : g.world->all<o_egg>()) b->destroy();  // keep the run light
    if (ctl->ballDelay > last) waves.push_back({step, level});
    last = ctl->ballDelay;
    levelAtStep[step] = ctl->gameLevel;
  }
  ASSERT_FALSE(waves.empty());
  EXPECT_EQ(waves.front().first, 1);  // the first wave comes at once
  EXPECT_EQ(levelAtStep[30], 1);
  EXPECT_EQ(levelAtStep[31], 2);
  EXPECT_EQ(levelAtStep[31 + 91 - 1], 2);
  EXPECT_EQ(levelAtStep[31 + 91], 3);
  EXPECT_EQ(levelAtStep[31 + 118 * 91 - 1], 119);
  EXPECT_EQ(levelAtStep[31 + 118 * 91], 120);
  EXPECT_EQ(levelAtStep[total], 120);
  std::map<int, std::set<int>> gaps;  // level -> the intervals that followed its waves
  for (std::size_t i = 0; i + 1 < waves.size(); ++i)
    gaps[waves[i].second].insert(waves[i + 1].first - waves[i].first);
  EXPECT_EQ(gaps[1], std::set<int>{61});
  EXPECT_EQ(gaps[40], std::set<int>{46});
  EXPECT_EQ(gaps[80], std::set<int>{31});
  EXPECT_EQ(gaps[120], std::set<int>{16});
}

// The dialog that ends the run takes the stroke with it: no blade stays
// frozen over it, while the finger is still down as well as after.
TEST_F(Run, TheTrailEndsWithTheRun) {
  down(100, 600);
  g.run(1);
  move(300, 600);
  g.run(1);
  ASSERT_EQ(ctl->touchTail.size(), 4u);
  g.state().playerLives = -1;
  move(400, 600);
  g.run(1);
  ASSERT_EQ(g.state().pause, 1);
  EXPECT_TRUE(ctl->touchTail.empty());
  g.run(5);
  EXPECT_TRUE(ctl->touchTail.empty());
  EXPECT_TRUE(g.canvas.find(Kind::sprite, "s_cutter").empty());
  EXPECT_TRUE(g.canvas.find(Kind::line).empty());
}

TEST_F(Run, TheRunStopsWhenTheLivesAreUsedUp) {
  g.state().playerLives = 0;
  g.run(3);
  EXPECT_EQ(g.state().pause, 0);  // with 0 lives the run goes on
  g.state().playerLives = -1;
  g.run(1);
  EXPECT_EQ(g.state().pause, 1);
}

// A swipe cut short by the background must not come back: neither joined to
// the touch that resumes the run (on the pause button) nor grown from a
// finger that stayed down through the pause.
TEST_F(Run, ABackgroundPauseDropsTheSwipeInProgress) {
  constexpr double kX = 714, kStopY = 538, kButtonY = 38;  // the paused pause button
  enum class Resume { liftThenPress, pressWhileHeld, heldWithoutPress };
  for (Resume how : {Resume::liftThenPress, Resume::pressWhileHeld, Resume::heldWithoutPress}) {
    SCOPED_TRACE(static_cast<int>(how));
    g.world->restartScreen();
    g.run(1);
    ctl = g.first<o_controler>();
    ctl->ballDelay = ctl->levelDelay = 1e9;
    // Between where the swipe stopped and the button, on the path a joined
    // segment would sample.
    const auto between = target(kX - 1, 298 - 1).seq();
    down(kX, 600);
    g.run(1);
    move(kX, kStopY);
    g.run(1);
    g.world->queueInput({InputEvent::Kind::background});
    g.run(1);
    ASSERT_EQ(g.state().pause, 1);
    EXPECT_TRUE(ctl->touchTail.empty());  // the frozen display shows no stale blade
    g.world->queueInput({InputEvent::Kind::foreground});
    g.run(2);
    switch (how) {
      case Resume::liftThenPress:
        up();
        g.run(1);
        down(kX, kButtonY);
        break;
      case Resume::pressWhileHeld:  // the lift never reached the window
        down(kX, kButtonY);
        break;
      case Resume::heldWithoutPress:  // however the run resumes, only a press starts a trail
        g.state().pause = 0;
        move(kX, kButtonY);
        break;
    }
    g.run(1);
    EXPECT_EQ(g.state().pause, 0);
    EXPECT_TRUE(alive(between));
    if (how == Resume::heldWithoutPress) {
      move(kX, 700);  // through the target
      g.run(1);
      EXPECT_TRUE(ctl->touchTail.empty());
      EXPECT_TRUE(alive(between));
      up();
      down(kX, 200);
      g.run(1);
      EXPECT_EQ(ctl->touchTail, (std::vector<double>{kX, 200}));  // a new press, a new trail
    } else {
      EXPECT_EQ(ctl->touchTail, (std::vector<double>{kX, kButtonY}));
    }
    up();
    g.run(1);
  }
}

TEST_F(Run, BackLeavesForTheMenuAtOnce) {
  g.state().playerScore = 500;
  g.key(Key::Back);
  g.run(1);
  EXPECT_EQ(g.world->screenName(), "menu");
  EXPECT_EQ(g.state().highScoreC, 0);
}

TEST_F(Run, PausedControllerOnlyDecaysItsPulses) {
  ctl->score_scale = 2.4;
  ctl->star_scale = 1.25;
  ctl->comboDelay = 0.5;
  g.state().pause = 1;
  down(100, 100);
  g.run(1);
  EXPECT_DOUBLE_EQ(ctl->score_scale, 1.4);  // capped at 1.5, then lowered
  EXPECT_DOUBLE_EQ(ctl->star_scale, 1.15);
  EXPECT_DOUBLE_EQ(ctl->comboDelay, 0.5);
  EXPECT_TRUE(ctl->touchTail.empty());
}

// Paint lands at the top too, where the hearts and the counters stand.
TEST_F(Run, TheDisplayDrawsOverThePaintOnTheGroundAndUnderWhatFlies) {
  auto& splash = g.world->create<o_splash_egg>(40, 140);
  splash.depth = depth::kGround;
  auto& stain = g.world->create<o_splash_decoy>(480, 120);
  stain.depth = depth::kGround;
  auto& burst = g.world->create<o_splash_chicken>(60, 220);
  burst.depth = depth::kGround;
  burst.sprite = g.atlas.find("s_bonus");
  ASSERT_NE(burst.sprite, nullptr);
  g.world->create<o_egg>(300, 130).depth = depth::kFlying;
  g.run(1);
  const auto& calls = g.canvas.calls;
  // The first or last draw of a name in white (not a shadow).
  const auto at = [&](Kind kind, const std::string& name, bool last) {
    std::ptrdiff_t found = -1;
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].kind == kind && calls[i].name == name && calls[i].color != kBlack &&
          (last || found < 0))
        found = static_cast<std::ptrdiff_t>(i);
    EXPECT_GE(found, 0) << name;
    return found;
  };
  const auto ground = std::max({at(Kind::sprite, "s_splashes", true),
                                at(Kind::text, "+100", true),  // the stain's value
                                at(Kind::sprite, burst.sprite->name, true)});
  for (const auto& hud : {std::make_pair(Kind::sprite, std::string("s_gui_ball")),
                          std::make_pair(Kind::text, std::string("0")),
                          std::make_pair(Kind::sprite, std::string("NUXs_rate_button"))})
    EXPECT_GT(at(hud.first, hud.second, false), ground) << hud.second;
  EXPECT_GT(at(Kind::sprite, "s_egg", false), at(Kind::sprite, "s_gui_ball", true));
}

struct Rect {
  double left, top, right, bottom;
  bool meets(const Rect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

// A combo text stands still while the game is paused, so it must not sit on
// "PAUSE" or the pause controls.
TEST_F(Run, AComboTextLeavesThePauseClear) {
  HeadlessCanvas measure(test::gameAtlas(), ZELVORO_FONT, 768, 1280);
  auto& combo = g.world->create<o_combo_decoy>(0, 0);
  combo.depth = depth::kFlying;
  combo.myNum = 12;  // wider than any combo a player makes
  combo.myValue = 6600;
  g.press(654, 38);
  g.run(1);
  g.release();
  g.run(1);
  ASSERT_EQ(g.state().pause, 1);
  std::vector<Rect> comboParts, pauseParts;
  for (const auto& c : g.canvas.calls) {
    Rect r{};
    if (c.kind == Kind::text) {
      const TextSize size = measure.measureText(c.name, c.style);
      const double w = size.width * c.xscale, h = size.height * c.yscale;
      const double left = c.style.halign == HAlign::center ? c.x - w / 2 : c.x;
      r = {left, c.y, left + w, c.y + h};
    } else if (c.kind == Kind::sprite) {
      const Sprite& s = *g.atlas.find(c.name);
      r = {c.x - s.originX * c.xscale, c.y - s.originY * c.yscale,
           c.x + (s.width - s.originX) * c.xscale, c.y + (s.height - s.originY) * c.yscale};
    } else {
      continue;
    }
    if (c.name.rfind("COMBO", 0) == 0 || c.name == "+6600") comboParts.push_back(r);
    if (c.name == "PAUSE" || c.name == "NUXs_play" || c.name == "s_menu_button")
      pauseParts.push_back(r);
  }
  ASSERT_EQ(comboParts.size(), 4u);  // two texts and their shadows
  ASSERT_EQ(pauseParts.size(), 6u);
  for (const Rect& a : comboParts)
    for (const Rect& b : pauseParts)
      EXPECT_FALSE(a.meets(b)) << a.left << "," << a.top << " meets " << b.left << "," << b.top;
}

TEST_F(Run, LivesStandCloserFromSixOn) {
  const struct {
    int lives;
    double spacing;
  } cases[] = {{1, 45}, {3, 45}, {5, 45}, {6, 44}, {12, 20}, {0, 0}};
  for (const auto& c : cases) {
    g.state().playerLives = c.lives;
    g.world->draw(g.canvas);
    const auto balls = g.canvas.find(Kind::sprite, "s_gui_ball");
    ASSERT_EQ(static_cast<int>(balls.size()), c.lives);
    for (int i = 0; i < c.lives; ++i) {
      EXPECT_NEAR(balls[i]->x, 495 - c.spacing * i, 1e-9) << c.lives;
      EXPECT_DOUBLE_EQ(balls[i]->y, g.state().bUpY + 114);
      EXPECT_DOUBLE_EQ(balls[i]->xscale, 1.6);
    }
  }
  const auto score = g.canvas.find(Kind::text, "0");
  ASSERT_EQ(score.size(), 4u);  // score and run stars, each with its shadow
  EXPECT_EQ(score[0]->color, kBlack);
  EXPECT_DOUBLE_EQ(score[0]->x, 17);
  EXPECT_DOUBLE_EQ(score[1]->x, 20);
}

TEST(Waves, CountsFollowTheModeAndLevel) {
  EXPECT_EQ(bombChoices(kModeClassic, 1), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(bombChoices(kModeClassic, 120), (std::vector<int>{1, 0, 4, 2}));
  EXPECT_EQ(bombChoices(kModeRush, 120), bombChoices(kModeClassic, 120));
  EXPECT_EQ(bombChoices(kModeKamikaze, 1), (std::vector<int>{2, 3, 4, 5, 0}));
  EXPECT_EQ(bombChoices(kModeKamikaze, 120), (std::vector<int>{2, 3, 4, 5, 24}));
  const struct {
    int mode, level, maxItems;
  } cases[] = {{kModeClassic, 1, 3},
               {kModeClassic, 14, 3},
               {kModeClassic, 15, 4},
               {kModeRush, 60, 7},
               {kModeKamikaze, 120, 11}};
  for (const auto& c : cases) {
    Random rng(c.level * 7 + c.mode);
    std::set<int> items, bombs;
    for (int i = 0; i < 2000; ++i) {
      const Wave w = planWave(rng, c.mode, c.level);
      items.insert(w.items);
      bombs.insert(w.bombs);
    }
    EXPECT_EQ(*items.begin(), 1);
    EXPECT_EQ(*items.rbegin(), c.maxItems) << c.mode << "/" << c.level;
    EXPECT_EQ(static_cast<int>(items.size()), c.maxItems);
    const auto choices = bombChoices(c.mode, c.level);
    EXPECT_EQ(bombs, std::set<int>(choices.begin(), choices.end()));
  }
}

TEST(Waves, BallsStartBelowOrAboveByMode) {
  test::TestGame g(21);
  ASSERT_TRUE(g.runUntilScreen("menu"));
  for (int mode : {kModeClassic, kModeRush}) {
    g.state().gameMode = mode;
    Random rng(mode + 3);
    for (int i = 0; i < 30; ++i) throwWaveItems(*g.game, rng, Wave{mode, 3, 0});
    for (auto* b : g.world->all<o_egg>()) {
      EXPECT_EQ(b->depth, -50);
      if (mode == kModeRush) {
        EXPECT_EQ(b->y, -100);
        EXPECT_EQ(b->moveVectorX, 0);
        EXPECT_GE(b->moveVectorY, 15);
        EXPECT_LT(b->moveVectorY, 30);
      } else {
        EXPECT_EQ(b->y, 1300);
        EXPECT_LE(b->moveVectorY, -35);
        EXPECT_GT(b->moveVectorY, -55);
        EXPECT_LT(std::fabs(b->moveVectorX), 8);
        if (b->x > 384) {
          EXPECT_LE(b->moveVectorX, 0);
        } else {
          EXPECT_GE(b->moveVectorX, 0);
        }
      }
      EXPECT_EQ(b->x, std::floor(b->x));
      b->destroy();
    }
    g.run(1);
  }
}

}  // namespace
}  // namespace zel
