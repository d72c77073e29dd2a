#include "achievements/AS_notification.h"

#include "core/colours.h"
#include "core/depths.h"

namespace zel {

namespace {
constexpr double kDarken = 0.4;
constexpr double kTextMidX = 300;  // from the left edge of the 600-unit panel
constexpr double kTextMidY = 50;
constexpr double kWrap = 570;
constexpr double kLineSep = 30;
}  // namespace

double AS_notification::heightAt(int age) {
  if (age <= kRiseSteps) return kRestY + 40 * (kRiseSteps - age);  // r = steps left in the rise
  if (age <= kRiseSteps + kRestSteps) return kRestY;
  return kStartY - 10 * (kLifeSteps - age);  // r = steps left in the fall
}

void AS_notification::onCreate() {
  sprite = &picture("s_achievement_notification");
  depth = depth::kOverlay;  // under the list panel
  image_blend = NUX_darken_color(get_background_col(world()), kDarken);
  x = kX;
  y = heightAt(0);
}

void AS_notification::onStep() {
  ++age;
  y = heightAt(age);
  if (age >= kLifeSteps) destroy();
}

void AS_notification::onDraw(Canvas& canvas) {
  canvas.drawSprite(*sprite, 0, x, y, 1, 1, 0, image_blend, 1);
  TextStyle style;
  style.font = Font::font3;
  style.halign = HAlign::center;
  style.valign = VAlign::middle;
  style.wrapWidth = kWrap;
  style.lineSep = kLineSep;
  drawTextShadowed(canvas, x + kTextMidX, y + kTextMidY, text + "#COMPLETED", style, 1);
}

void AS_notification::fields(FieldVisitor& out) const {
  out.field("text", text);
  out.field("age", age);
  out.field("color", image_blend);
}

}  // namespace zel
