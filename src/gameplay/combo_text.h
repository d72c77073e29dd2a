#pragma once

#include "core/game_entity.h"

namespace zel {

// The text that settles a combo, at fixed places on the canvas whatever the
// entity's position. The controller sets myValue (the points) and myNum (the
// balls in the combo); it fades out over about 50 unpaused steps.
class o_combo_decoy : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_combo_decoy, GameEntity);
  // Both lines stand above "PAUSE" (top at 590): a combo text freezes while
  // the game is paused and would otherwise sit on it.
  static constexpr double kCentreX = 384;
  static constexpr double kCountTop = 380;
  static constexpr double kPointsTop = 480;
  static constexpr double kShadowOffset = 5;  // larger than the usual 3: the text is large

  const char* type() const override { return "o_combo_decoy"; }
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;

  long long myValue = 100;
  int myNum = 0;
  double alpha = 1;
};

}  // namespace zel
