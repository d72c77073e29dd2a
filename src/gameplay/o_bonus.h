#pragma once

#include "gameplay/flying_object.h"

namespace zel {

// A bonus: flies under gravity like a ball and, when slashed, gives one extra
// life, one star or a fixed number of points. It is never lost: leaving the
// play area only removes it.
class o_bonus : public FlyingObject {
 public:
  ZEL_ENTITY_TYPE(o_bonus, FlyingObject);
  const char* type() const override { return "o_bonus"; }
  void onCreate() override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void slash() override;
  void fields(FieldVisitor& out) const override;

  // What myType holds: a life, a star, or the points themselves (above 1).
  static constexpr int kLife = 0;
  static constexpr int kStar = 1;
  static constexpr double kSize = 1.6;

  // Half the draws are stars; the other half picks one of ten values, five
  // of them a life and five the point values.
  static int drawType(Random& rng);

  int myType = kLife;
};

}  // namespace zel
