/*
 * Throws a faint ball up from the bottom edge with a random colour, speed and size, and destroys
 * it after its fall; replacing it is left to the controllers that count the balls.
 */
#include "menus/o_shadow_egg.h"

#include "core/colours.h"
#include "core/game_state.h"
#include "gameplay/o_egg.h"

namespace zel {

void o_shadow_egg::onCreate() {
  Random& r = fxRng();
  color = o_egg::randomBallColor(r);  // the same colours as the balls in play
  moveVectorX = r.random_range(-5, 5);
  moveVectorY = -28 - r.random(15);
  mySize = r.random_range(0.8, 3.2);
}

void o_shadow_egg::onStep() {
  x += moveVectorX;
  y += moveVectorY;
  // Bigger balls turn sooner: from -30, size 1 gains 0.3 a step and peaks after about 100 steps,
  // size 3 after about 33.
  moveVectorY += kGravity * mySize;
  if (y - kRadius * mySize > kLowest) destroy();
}

void o_shadow_egg::onDraw(Canvas& canvas) {
  canvas.drawSprite(picture("s_egg"), state().ball_pattern, x, y, mySize, mySize, 0, color,
                    kBallAlpha);
  canvas.drawSprite(picture("s_egg_hallo"), 0, x, y, mySize, mySize, 0, kWhite, kHaloAlpha);
}

void o_shadow_egg::fields(FieldVisitor& out) const {
  out.field("color", color);
  out.field("moveVectorX", moveVectorX);
  out.field("moveVectorY", moveVectorY);
  out.field("mySize", mySize);
}

void launchShadowEgg(World& world, Random& fxRng, int depth) {
  const double x = fxRng.irandom_range(0, static_cast<int>(kCanvasWidth));
  world.create<o_shadow_egg>(x, o_shadow_egg::kStartY).depth = depth;
}

}  // namespace zel
