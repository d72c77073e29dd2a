/*
 * Writes out the state flying entities have in common; o_bomb calls this first, then adds its own
 * fields.
 */
#include "gameplay/flying_object.h"

#include "core/game_state.h"

namespace zel {

void FlyingObject::fields(FieldVisitor& out) const {
  out.field("moveVectorX", moveVectorX);
  out.field("moveVectorY", moveVectorY);
  out.field("mySize", mySize);
  out.field("color", color);
  out.field("delay", delay);
  out.field("mainRot", mainRot);
}

}  // namespace zel
