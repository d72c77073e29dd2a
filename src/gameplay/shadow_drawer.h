#pragma once

#include "core/game_entity.h"

namespace zel {

// Draws the shadows under everything that flies: every ball, bonus and bomb,
// and both halves of every cut ball. It has no state and no step; it draws
// every frame, paused or not, so the shadows follow their frozen subjects.
class o_shadow_drawer : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_shadow_drawer, GameEntity);
  static constexpr double kOffset = 15;
  static constexpr double kAlpha = 0.7;

  const char* type() const override { return "o_shadow_drawer"; }
  void onStep() override {}
  void onDraw(Canvas& canvas) override;
};

}  // namespace zel
