#pragma once

#include "gameplay/flying_object.h"

namespace zel {

// A paint ball: flies under its own gravity and spins, merges with balls it
// touches once both merge guards have run out, costs a life when it leaves
// the play area, and bursts into paint when slashed.
class o_egg : public FlyingObject {
 public:
  ZEL_ENTITY_TYPE(o_egg, FlyingObject);
  const char* type() const override { return "o_egg"; }
  void onCreate() override;
  void onStep() override;
  void onOverlap(Entity& other) override;
  void onDraw(Canvas& canvas) override;
  void slash() override;
  void fields(FieldVisitor& out) const override;
  void motion(Motion& m) override {
    FlyingObject::motion(m);
    m.angle(rotation);
  }

  // Points for a ball of this size: floor(10 * (size / 0.8)^2).
  static long long valueFor(double size);
  // A random colour that is never near black.
  static Color randomBallColor(Random& rng);

  double rotation = 0;
  double rotationInc = 0;

 private:
  void setSize(double size);
  void loseLife();
};

}  // namespace zel
