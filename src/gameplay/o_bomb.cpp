#include "gameplay/o_bomb.h"

#include "achievements/AS_progress.h"
#include "core/depths.h"
#include "core/game_state.h"
#include "dialogs/end_of_run.h"
#include "gameplay/bursts.h"
#include "gameplay/sounds.h"
#include "engine/det_math.h"

namespace zel {

namespace {

// A point `dist` units from (x, y) in the direction `deg` (counter-clockwise,
// y grows downward).
void along(double x, double y, double dist, double deg, double& outX, double& outY) {
  const dmath::SinCos t = dmath::sinCosDeg(deg);
  outX = x + dist * t.cos;
  outY = y - dist * t.sin;
}

}  // namespace

void o_bomb::onCreate() {
  sprite = &picture("s_bomb");
  image_index = 0;
  mySize = kSize;
  image_xscale = image_yscale = mySize;
  moveVectorX = moveVectorY = 0;
  color = kBlack;
  rotation = 10 - rng().random(20);
  drawAngle = 0;
  delay = 1.2 * mySize;
  mainRot = 0;
}

void o_bomb::onStep() {
  if (state().pause == 1) return;
  delay -= 0.033;
  x += moveVectorX;
  y += moveVectorY;
  moveVectorY += 0.9 * mySize;
  drawAngle += rotation;
  // Out of sight below or beside the play area it can never be slashed or
  // touched again; dropping it keeps long runs from gathering bombs.
  if (outOfPlay()) destroy();
}

void o_bomb::slash() {
  goOff(How::slashed);
}
void o_bomb::onPress() {
  goOff(How::touched);
}
void o_bomb::onHold() {
  goOff(How::touched);
}

void o_bomb::goOff(How how) {
  GameState& s = state();
  // Also what keeps a second bomb in the same step from going off: the
  // first one has already paused the game.
  if (s.pause == 1) return;
  if (how == How::slashed) AS_increase_values(game(), as_category::kBombsSlashed, 1);
  auto& bum = world().create<o_bum>(x, y);
  // A slashed bomb's explosion draws over the end-of-run dialog; a touched
  // one's shares its depth.
  bum.depth = how == How::slashed ? depth::kContinueButtons : depth::kOverlay;
  bum.mySize = mySize;
  playSound(game(), snd_bum);
  destroy();
  openEndOfRunDialog(game());
  s.pause = 1;
}

void o_bomb::onDraw(Canvas& canvas) {
  canvas.drawSprite(*sprite, 0, x, y, mySize, mySize, drawAngle, color, 1);
  canvas.drawSprite(picture("s_bomb_hallo"), 0, x, y, mySize, mySize, 0, kWhite, 0.7);
  double fx = 0, fy = 0;
  along(x, y, 40 + 40 * (mySize - 1.12), drawAngle, fx, fy);
  canvas.drawSprite(picture("s_lont"), 0, fx, fy, mySize, mySize, drawAngle - 65, kWhite, 1);
  // The sparks flicker with new draws every frame, also while paused, from
  // the drawing's own stream: frames drawn must not move what steps draw.
  double sx = 0, sy = 0;
  along(x, y, 95 + 95 * (mySize - 1.12), drawAngle - 15, sx, sy);
  const Sprite& spark = picture("s_ignite");
  Random& fx_rng = drawRng();
  for (int i = 0; i < kSparks; ++i) {
    const double xs = 0.2 + fx_rng.random(1.2);
    const double ys = 0.2 + fx_rng.random(1.2);
    const double angle = fx_rng.irandom_range(0, 360);
    canvas.drawSprite(spark, 0, sx, sy, xs, ys, angle, kWhite, 1);
  }
}

void o_bomb::fields(FieldVisitor& out) const {
  FlyingObject::fields(out);
  out.field("rotation", rotation);
  out.field("drawAngle", drawAngle);
}

}  // namespace zel
