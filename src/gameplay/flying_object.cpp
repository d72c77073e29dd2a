#include "gameplay/flying_object.h"

#include "core/game_state.h"

namespace zel {

void FlyingObject::dumpFields(nlohmann::json& out) const {
  out["moveVectorX"] = moveVectorX;
  out["moveVectorY"] = moveVectorY;
  out["mySize"] = mySize;
  out["color"] = toJson(color);
  out["delay"] = delay;
  out["mainRot"] = mainRot;
}

}  // namespace zel
