#pragma once

#include "core/game_entity.h"

namespace zel {

// What balls, bonuses and bombs share: the controller sets the velocity right
// after creating one, the trail sets mainRot and invokes the slash handler.
class FlyingObject : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(FlyingObject, GameEntity);
  static constexpr const char* kSlash = "slash";

  // The slash handler, invoked by name; it does nothing while paused and
  // removes the entity.
  void onUser(std::string_view name) override {
    if (name == kSlash) slash();
  }
  virtual void slash() = 0;

  void fields(FieldVisitor& out) const override;
  // Merges grow a ball between two steps too.
  void motion(Motion& m) override {
    GameEntity::motion(m);
    m.scale(mySize);
  }

  // Past the play area's fixed bounds, with a margin that grows with the
  // size: 212 units beyond the right edge, 216 beyond the left, none above.
  bool outOfPlay() const {
    const double margin = 40 * mySize;
    return x - margin > 980 || x + margin < -216 || y - margin > 1320;
  }

  double moveVectorX = 0;
  double moveVectorY = 0;
  double mySize = 1;
  Color color = kWhite;
  double delay = 0;
  double mainRot = 0;
};

}  // namespace zel
