/*
 * Lets one value, alpha, serve as both opacity and lifetime: steps lower it until it passes below
 * zero, and both lines are drawn with it.
 */
#include "gameplay/combo_text.h"
#include "core/text.h"

#include <string>

#include "core/game_state.h"

namespace zel {

void o_combo_decoy::onStep() {
  // Returning before the fade holds the text at its present opacity while the pause lasts.
  if (state().pause == 1) return;
  alpha -= 0.02;
  if (alpha < 0) destroy();
}

void o_combo_decoy::onDraw(Canvas& canvas) {
  TextStyle style;
  style.font = Font::font2;
  style.halign = HAlign::center;
  style.valign = VAlign::top;
  style.color = kWhite;
  style.alpha = alpha;
  drawTextShadowed(canvas, kCentreX, kCountTop, labelled("COMBO x", myNum), style, kShadowOffset);
  drawTextShadowed(canvas, kCentreX, kPointsTop, labelled("+", myValue), style, kShadowOffset);
}

void o_combo_decoy::fields(FieldVisitor& out) const {
  out.field("myValue", myValue);
  out.field("myNum", myNum);
  out.field("alpha", alpha);
}

}  // namespace zel
