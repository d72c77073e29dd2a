/*
 * Moves and draws two halves as one entity: a named call sets their velocities and spins, then
 * each unpaused step advances both under gravity until the pair has dropped out of view.
 */
#include "gameplay/halves.h"

#include "core/game_state.h"
#include "engine/det_math.h"

namespace zel {

void o_half_disp::onUser(std::string_view name) {
  if (name == kSplit) split();
}

void o_half_disp::split() {
  const dmath::SinCos a1 = dmath::sinCosDeg(mainRot + 135);
  const dmath::SinCos a2 = dmath::sinCosDeg(mainRot + 45);
  // Assigned, not added, so any velocity given before the split is lost. With mainRot 0, half 1
  // leaves at about (-14.1, -14.1) and half 2 at (14.1, -14.1), both upward since y grows
  // downward.
  h1mov_x = kPush * a1.cos;
  h1mov_y = -kPush * a1.sin;
  h2mov_x = kPush * a2.cos;
  h2mov_y = -kPush * a2.sin;
  rot1 = 5;
  rot2 = -5;
  angle1 = angle2 = mainRot;
}

void o_half_disp::onStep() {
  if (state().pause == 1) return;
  h1pos_x += h1mov_x;
  h1pos_y += h1mov_y;
  h2pos_x += h2mov_x;
  h2pos_y += h2mov_y;
  // Gravity comes after the move, so the first step uses the launch velocity unchanged.
  h1mov_y += grav_y;
  h2mov_y += grav_y;
  angle1 += rot1;
  angle2 += rot2;
  // At mySize 1 both centres must pass 1342.
  const double margin = 42 * mySize;
  if (h1pos_y - margin > kBottom && h2pos_y - margin > kBottom) destroy();
}

// Half 1 shows s_half2 and half 2 shows s_half1; the shadow drawer pairs them the same way.
void o_half_disp::onDraw(Canvas& canvas) {
  const int pattern = state().ball_pattern;
  canvas.drawSprite(picture("s_half2"), pattern, h1pos_x, h1pos_y, mySize, mySize, angle1, myColor,
                    1);
  canvas.drawSprite(picture("s_half1"), pattern, h2pos_x, h2pos_y, mySize, mySize, angle2, myColor,
                    1);
}

void o_half_disp::fields(FieldVisitor& out) const {
  out.field("mainRot", mainRot);
  out.field("h1pos_x", h1pos_x);
  out.field("h1pos_y", h1pos_y);
  out.field("h2pos_x", h2pos_x);
  out.field("h2pos_y", h2pos_y);
  out.field("h1mov_x", h1mov_x);
  out.field("h1mov_y", h1mov_y);
  out.field("h2mov_x", h2mov_x);
  out.field("h2mov_y", h2mov_y);
  out.field("mySize", mySize);
  out.field("myColor", myColor);
  out.field("rot1", rot1);
  out.field("rot2", rot2);
  out.field("angle1", angle1);
  out.field("angle2", angle2);
  out.field("grav_y", grav_y);
}

}  // namespace zel
