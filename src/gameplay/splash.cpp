/*
 * Shows a slashed ball's paint in three stages: a growing splash, drops flying out of it, and a
 * fading stain with the points. The splash picks its shape and angle at creation and gets size,
 * value and colour afterwards; the colour must be set before burst() copies it to the drops. When
 * its countdown falls below zero, it copies its looks into a new stain and destroys itself.
 */
#include "gameplay/splash.h"
#include "core/text.h"

#include <string>

#include "core/depths.h"
#include "core/game_state.h"
#include "engine/det_math.h"

namespace zel {

void o_splash_egg::onCreate() {
  sprite = &picture("s_splashes");
  // Shape and angle are part of the run: the stain inherits them.
  image_index = rng().irandom_range(0, 3);
  // Drawn after the picture: swapping the two draws would change what a given random sequence
  // yields.
  rotation = rng().irandom_range(0, 360);
}

void o_splash_egg::onUser(std::string_view name) {
  if (name == kBurst) burst();
}

void o_splash_egg::burst() {
  World& w = world();
  for (int i = 0; i < kDrops; ++i) {
    auto& drop = w.create<o_drop>(x, y);
    drop.depth = depth + 1;
    const int d = rng().irandom_range(0, 360);
    const double s = 60 + rng().irandom_range(0, 15);
    const dmath::SinCos t = dmath::sinCosDeg(d);
    drop.vx = s * t.cos;
    // y grows downwards, so the minus sends a drop at 90 degrees up the screen.
    drop.vy = -s * t.sin;
    drop.image_angle = d;
    drop.image_blend = myColor;
  }
}

void o_splash_egg::onStep() {
  if (state().pause == 1) return;
  // From 0.1 the steps leave 0.067, 0.034, 0.001 and -0.032, so the fourth one hands over.
  delay -= 0.033;
  if (delay < 0) {
    auto& stain = world().create<o_splash_decoy>(x, y);
    stain.depth = depth::kGround;
    stain.mySize = mySize;
    stain.rotation = rotation;
    stain.image_index = image_index;
    stain.myValue = myValue;
    stain.myColor = myColor;
    destroy();
  }
}

void o_splash_egg::onDraw(Canvas& canvas) {
  // Grows from 0.5 of mySize at delay 0.1 to 0.995 at 0.001, close to the full mySize at which the
  // stain is drawn.
  const double scale = (0.5 + (0.1 - delay) / 0.2) * mySize;
  canvas.drawSprite(*sprite, image_index, x, y, scale, scale, rotation, myColor, 1);
}

void o_splash_egg::fields(FieldVisitor& out) const {
  out.field("mySize", mySize);
  out.field("myValue", myValue);
  out.field("myColor", myColor);
  out.field("image_index", image_index);
  out.field("rotation", rotation);
  out.field("delay", delay);
}

void o_splash_decoy::onCreate() {
  sprite = &picture("s_splashes");
}

void o_splash_decoy::onStep() {
  if (state().pause == 1) return;
  alpha -= 0.01;
  if (alpha < 0) destroy();
}

void o_splash_decoy::onDraw(Canvas& canvas) {
  canvas.drawSprite(*sprite, image_index, x, y, mySize, mySize, rotation, myColor, alpha);
  TextStyle style;
  style.font = Font::font1;
  style.color = kWhite;
  style.alpha = alpha;
  const std::string text = labelled("+", myValue);
  const double w = canvas.measureText(text, style).width;
  // Half the text's width to the left centres it on the stain.
  canvas.drawText(x - w / 2, y - 50, text, style);
}

void o_splash_decoy::fields(FieldVisitor& out) const {
  out.field("mySize", mySize);
  out.field("rotation", rotation);
  out.field("image_index", image_index);
  out.field("myValue", myValue);
  out.field("myColor", myColor);
  out.field("alpha", alpha);
}

void o_drop::onCreate() {
  sprite = &picture("s_drop");
  image_index = rng().irandom_range(0, 18);
  image_xscale = image_yscale = 1.5;
}

// Drops run on during a pause, so the burst of a bomb's last slash plays out.
void o_drop::onStep() {
  x += vx;
  y += vy;
  // A drop thrown at 60 moves 60, 45, 33.75 and so on, nearing 240 in all.
  vx *= 0.75;
  vy *= 0.75;
  if (image_xscale > 1 || image_yscale > 1) {
    image_xscale -= 0.01;
    image_yscale -= 0.01;
  }
  image_alpha -= 0.03;
  if (image_alpha <= 0.01) destroy();
}

void o_drop::fields(FieldVisitor& out) const {
  out.field("vx", vx);
  out.field("vy", vy);
  out.field("image_index", image_index);
  out.field("image_angle", image_angle);
  out.field("image_blend", image_blend);
  out.field("image_xscale", image_xscale);
  out.field("image_yscale", image_yscale);
  out.field("image_alpha", image_alpha);
}

}  // namespace zel
