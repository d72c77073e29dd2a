#pragma once

#include "core/game_entity.h"

namespace zel {

// The growing burst of a collected bonus. The bonus sets sprite,
// image_index, image_blend (the tint), mySize and myType right after creating
// it; a score bonus (myType above 1) also sets myValue, the points that the
// burst shows on itself. Removed on its 7th unpaused step.
class o_splash_chicken : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_splash_chicken, GameEntity);
  const char* type() const override { return "o_splash_chicken"; }
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;
  // It grows with the time left.
  void motion(Motion& m) override {
    GameEntity::motion(m);
    m.value(delay);
  }

  double mySize = 2.4;
  int myType = 0;
  long long myValue = 0;  // the points shown when myType is above 1
  double delay = 0.2;
};

// The explosion of a bomb. The bomb sets mySize. It plays on while the game
// is paused (a bomb pauses the game in the step it goes off) and is removed
// on its 7th step.
class o_bum : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_bum, GameEntity);
  const char* type() const override { return "o_bum"; }
  void onCreate() override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;
  // It grows with the time left.
  void motion(Motion& m) override {
    GameEntity::motion(m);
    m.value(delay);
  }

  double mySize = 1;
  double delay = 0.1;
};

}  // namespace zel
