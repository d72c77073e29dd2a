/*
 * Draws a black, see-through copy of each flying object and cut half, shifted right and down by
 * kOffset. Positions are read anew in each draw, so nothing has to be kept in step.
 */
#include "gameplay/shadow_drawer.h"

#include "core/game_state.h"
#include "gameplay/flying_object.h"
#include "gameplay/halves.h"

namespace zel {

void o_shadow_drawer::onDraw(Canvas& canvas) {
  const World& w = world();
  // Sub-image 0 and no rotation: a shadow neither turns nor shows the pattern.
  for (const FlyingObject* f : w.all<FlyingObject>()) {
    if (!f->sprite) continue;
    canvas.drawSprite(*f->sprite, 0, f->x + kOffset, f->y + kOffset, f->image_xscale,
                      f->image_yscale, 0, kBlack, kAlpha);
  }
  const int pattern = state().ball_pattern;
  for (const o_half_disp* h : w.all<o_half_disp>()) {
    // The first half's position and angle go with s_half2, the second's with s_half1; swapping the
    // pictures would mismatch the shadows.
    canvas.drawSprite(picture("s_half2"), pattern, h->h1pos_x + kOffset, h->h1pos_y + kOffset,
                      h->mySize, h->mySize, h->angle1, kBlack, kAlpha);
    canvas.drawSprite(picture("s_half1"), pattern, h->h2pos_x + kOffset, h->h2pos_y + kOffset,
                      h->mySize, h->mySize, h->angle2, kBlack, kAlpha);
  }
}

}  // namespace zel
