/*
 * Runs two short-lived bursts in which delay is both lifetime and growth: each counted step lowers
 * it, drawing turns the time used up into a scale, and the entity destroys itself once it drops
 * below zero.
 */
#include "gameplay/bursts.h"

#include <string>

#include "core/game_state.h"

namespace zel {

void o_splash_chicken::onStep() {
  if (state().pause == 1) return;
  delay -= 0.033;
  if (delay < 0) destroy();
}

void o_splash_chicken::onDraw(Canvas& canvas) {
  // Grows from mySize at delay 0.2 to about twice that: after six steps delay is 0.002, giving
  // 1.99 * mySize.
  const double scale = mySize * (1 + (0.2 - delay) * 5);
  if (sprite) canvas.drawSprite(*sprite, image_index, x, y, scale, scale, 0, image_blend, 1);
  if (myType > 1) {
    TextStyle style;
    style.font = Font::font1;
    style.xscale = style.yscale = 0.8;
    style.color = kBlack;
    const std::string text = std::to_string(myValue);
    // Placed by the unscaled size, as the bonus itself places its value.
    const TextSize size = canvas.measureText(text, style);
    canvas.drawText(x - size.width / 2 + 15, y - size.height / 2 + 5, text, style);
  }
}

void o_splash_chicken::fields(FieldVisitor& out) const {
  out.field("sprite", sprite ? sprite->name : std::string());
  out.field("image_index", image_index);
  out.field("image_blend", image_blend);
  out.field("mySize", mySize);
  out.field("myType", myType);
  out.field("myValue", myValue);
  out.field("delay", delay);
}

void o_bum::onCreate() {
  sprite = &picture("s_bum");
  image_index = rng().irandom_range(0, 3);
  delay = 0.1;
}

void o_bum::onStep() {
  delay -= 0.015;
  if (delay < 0) destroy();
}

void o_bum::onDraw(Canvas& canvas) {
  // Starts at 1.5 * mySize; after six steps delay is 0.01, so the factor is (0.5 + 0.45) * 3 =
  // 2.85.
  const double scale = (0.5 + (0.1 - delay) / 0.2) * 3 * mySize;
  canvas.drawSprite(*sprite, image_index, x, y, scale, scale, 0, kWhite, 1);
}

void o_bum::fields(FieldVisitor& out) const {
  out.field("mySize", mySize);
  out.field("image_index", image_index);
  out.field("delay", delay);
}

}  // namespace zel
