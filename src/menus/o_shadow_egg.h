#pragma once

#include "core/game_entity.h"

namespace zel {

// A faint ball of the chosen pattern that flies up behind the menu, slows and
// falls back out of sight, where it ends. Purely decoration: it has no
// collision box, turns not and reacts to nothing, and its draws come from
// the cosmetic random stream.
class o_shadow_egg : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_shadow_egg, GameEntity);
  const char* type() const override { return "o_shadow_egg"; }
  void onCreate() override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;

  Color color = kWhite;
  double moveVectorX = 0;
  double moveVectorY = 0;
  double mySize = 1;

  static constexpr double kGravity = 0.3;  // per step, times mySize
  static constexpr double kLowest = 1300;  // gone once its top is below this
  static constexpr double kRadius = 40;    // of the ball picture at scale 1
  static constexpr double kBallAlpha = 0.1;
  static constexpr double kHaloAlpha = 0.5;
  static constexpr double kStartY = 1280;  // they rise from the canvas's bottom edge
};

// Launches one background ball from a random x across the canvas (a
// cosmetic draw) at the bottom edge.
void launchShadowEgg(World& world, Random& fxRng, int depth);

}  // namespace zel
