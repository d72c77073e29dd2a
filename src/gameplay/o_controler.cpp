#include "gameplay/o_controler.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "achievements/AS_progress.h"
#include "core/depths.h"
#include "core/player_data.h"
#include "dialogs/end_of_run.h"
#include "dialogs/o_pause_button.h"
#include "gameplay/counters.h"
#include "gameplay/effects.h"
#include "gameplay/flying_object.h"
#include "gameplay/o_egg.h"
#include "gameplay/wave.h"
#include "engine/det_math.h"

namespace zel {

namespace {

constexpr std::size_t kTrailValues = 50;  // 25 points
constexpr double kSampleStep = 10;

void decay(double& pulse) {
  if (pulse > 1.5) pulse = 1.5;
  if (pulse > 1) pulse -= 0.1;
}

}  // namespace

void o_controler::onCreate() {
  World& w = world();
  auto& pause = w.create<o_pause_button>(654, 38);
  pause.depth = depth::kOverlay;
  w.create<o_shadow_drawer>(0, 0).depth = depth::kGround;

  ballDelay = 0;
  levelDelay = 1;
  gameLevel = 1;
  ileKulek = 0;
  GameState& s = state();
  s.playerLives = 3;
  s.playerScore = 0;
  s.pause = 0;
  touchTail.clear();
  s.game_stars = 0;
  AS_reset_locals(game());
  comboCount = 0;
  comboDelay = 0;
  score_scale = 1;
  star_scale = 1;
  s.continue_cost = 5;
  NUX_save_data(game());
  depth = depth::kHud;
}

void o_controler::onStep() {
  decayPulses();
  if (state().pause == 1) return;
  updateTrail();
  settleCombo();
  slashAlongTrail();

  ballDelay -= 0.033;
  levelDelay -= 0.033;
  if (ballDelay <= 0) {
    throwWave();
    ballDelay = std::max(2 - gameLevel / 80.0, 0.5);
  }
  if (levelDelay <= 0) {
    levelDelay = 3;
    gameLevel = std::min(gameLevel + 1, kMaxLevel);
  }
  endOfRun();
}

void o_controler::decayPulses() {
  decay(score_scale);
  decay(star_scale);
}

void o_controler::dropTrail() {
  touchTail.clear();
  waitForPress_ = true;
}

void o_controler::updateTrail() {
  const World& w = world();
  // A new press is a new stroke, also when the last one was lifted in this
  // same step: joining them would slash along a line the finger never drew.
  if (w.touchPressed()) {
    waitForPress_ = false;
    if (game().rules.pressStartsNewTrail) touchTail.clear();
  }
  if (w.touchHeld() && !waitForPress_) {
    touchTail.push_back(w.touchX());
    touchTail.push_back(w.touchY());
  } else {
    touchTail.clear();
  }
  if (touchTail.size() > kTrailValues) touchTail.erase(touchTail.begin(), touchTail.begin() + 2);
}

void o_controler::settleCombo() {
  if (comboDelay >= 0) {
    comboDelay -= 0.033;
  } else if (comboCount >= 2) {
    const long long value = static_cast<long long>(comboCount - 1) * comboCount * 50;
    World& w = world();
    auto& text = w.create<o_combo_decoy>(x, y);
    text.depth = depth::kFlying;
    text.myValue = value;
    text.myNum = comboCount;
    auto& counter = w.create<o_score_increaser>(x, y);
    counter.depth = depth::kGround;
    counter.myValue = value;
    comboCount = 0;
  } else {
    comboCount = 0;
  }
}

void o_controler::slashAlongTrail() {
  const std::size_t n = touchTail.size();
  if (n < 4) return;
  const double x1 = touchTail[n - 4], y1 = touchTail[n - 3];
  const double x2 = touchTail[n - 2], y2 = touchTail[n - 1];
  const double length = dmath::hypot(x2 - x1, y2 - y1);
  // Degrees counter-clockwise in [0, 360); y grows downward, so up is 90.
  double dir = dmath::atan2Deg(-(y2 - y1), x2 - x1);
  if (dir < 0) dir += 360;
  const double ux = length > 0 ? (x2 - x1) / length : 0;
  const double uy = length > 0 ? (y2 - y1) / length : 0;
  World& w = world();
  // The samples lie on the segment: the entities near it are sorted out once,
  // and again after each slash, which may make, move or remove any of them.
  const double left = std::min(x1, x2), right = std::max(x1, x2);
  const double top = std::min(y1, y2), bottom = std::max(y1, y2);
  // Only a flying object is slashed, so what is drawn below all of them (the
  // paint on the ground, the counters) never matters: where one of those is
  // the topmost, no flying object is there either.
  auto deepestFlying = [&w] {
    std::optional<int> deepest;
    for (const FlyingObject* f : w.all<FlyingObject>())
      deepest = std::max(deepest.value_or(f->depth), f->depth);
    return deepest;
  };
  bool stale = true;
  for (int i = 0; i < length / kSampleStep; ++i) {
    if (stale) {
      const std::optional<int> deepest = deepestFlying();
      if (!deepest) return;  // nothing left to slash
      w.pointCandidates(left, top, right, bottom, this, near_, *deepest);
    }
    stale = false;
    const double sx = x1 + kSampleStep * i * ux;
    const double sy = y1 + kSampleStep * i * uy;
    Entity* hit = near_.at(sx, sy);
    if (!hit) continue;
    if (auto* flying = hit->as<FlyingObject>()) {
      flying->mainRot = dir;
      w.call(*flying, FlyingObject::kSlash);
      stale = true;
    }
  }
}

void o_controler::throwWave() {
  Wave wave = planWave(rng(), state().gameMode, gameLevel);
  ileKulek = wave.items;
  ileBomb = wave.bombs;
  throwWaveItems(game(), rng(), wave);
}

void o_controler::endOfRun() {
  GameState& s = state();
  if (s.playerLives >= 0) return;
  openEndOfRunDialog(game());
}

void o_controler::onKey(Key k) {
  if (k != Key::Back) return;
  // Back abandons the run: nothing is saved, no best score changes. The menu
  // opens at the end of the step, so the run stands still until then: the
  // lost lives, a bomb touched or slashed later in this step must not end it
  // and open a dialog (with its saves and its post) behind the menu.
  state().pause = 1;
  world().goToScreen("menu");
}

void o_controler::onDraw(Canvas& canvas) {
  drawHud(canvas);
  drawTrail(canvas);
}

void o_controler::drawHud(Canvas& canvas) {
  const GameState& s = state();
  const double top = s.bUpY;
  TextStyle text;
  text.font = Font::font1;
  text.xscale = text.yscale = score_scale;
  drawTextShadowed(canvas, 20, top + 114, std::to_string(s.playerScore), text);
  text.xscale = text.yscale = star_scale;
  drawTextShadowed(canvas, 75, top + 187, std::to_string(s.game_stars), text);
  drawSpriteShadowed(canvas, picture("NUXs_rate_button"), 0, 35, top + 204, 1, 1, 0, kWhite, 1);

  const int lives = s.playerLives;
  if (lives <= 0) return;
  const double divisor = lives - 1 <= 0 ? 1 : lives - 1;
  const double spacing = std::min(220 / divisor, 45.0);
  const Sprite& ball = picture("s_gui_ball");
  for (int i = 0; i < lives; ++i)
    canvas.drawSprite(ball, 0, 495 - spacing * i, top + 114, 1.6, 1.6, 0, kWhite, 1);
}

void o_controler::drawTrail(Canvas& canvas) {
  if (touchTail.size() < 2) return;
  // While the trail grows (a finger down, the game running), and where the
  // window knows the pointer's latest place, the drawn end is there, ahead
  // of the steps by up to one step; the slashing still follows only the
  // points the steps were given. A trail frozen by the pause stays as it is.
  std::vector<double> points;
  const std::vector<double>* trail = &touchTail;
  const World& w = world();
  if (const auto& live = w.livePointer();
      live.known && w.touchHeld() && state().pause == 0 && !waitForPress_ &&
      (live.x != touchTail.end()[-2] || live.y != touchTail.end()[-1])) {
    points = touchTail;
    points.push_back(live.x);
    points.push_back(live.y);
    trail = &points;
  }
  const std::vector<double>& t = *trail;
  const std::size_t n = t.size();
  const double count = static_cast<double>(n);
  canvas.drawSprite(picture("s_cutter"), 0, t[n - 2], t[n - 1], 1.6, 1.6, 0, kWhite, 1);
  for (std::size_t k = n - 2; k > 0;) {
    k -= 2;  // the x value of the next older point
    const double ax = t[k], ay = t[k + 1];
    const double bx = t[k + 2], by = t[k + 3];
    canvas.drawLine(ax, ay, bx, by, 32 * k / count, kWhite, 1);
    canvas.drawCircle(bx, by, 16 * k / count, kWhite, 1);
  }
}

void o_controler::fields(FieldVisitor& out) const {
  out.field("touchTail", touchTail);
  out.field("ballDelay", ballDelay);
  out.field("levelDelay", levelDelay);
  out.field("gameLevel", gameLevel);
  out.field("ileKulek", ileKulek);
  out.field("ileBomb", ileBomb);
  out.field("comboCount", comboCount);
  out.field("comboDelay", comboDelay);
  out.field("score_scale", score_scale);
  out.field("star_scale", star_scale);
}

}  // namespace zel
