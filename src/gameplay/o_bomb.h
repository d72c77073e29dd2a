#pragma once

#include "gameplay/flying_object.h"

namespace zel {

// A bomb: spins while it flies and ends the run the moment it is slashed or
// touched. Its own picture is drawn black and turned; the halo over it stays
// upright, and the fuse and its sparks turn with it.
class o_bomb : public FlyingObject {
 public:
  ZEL_ENTITY_TYPE(o_bomb, FlyingObject);
  const char* type() const override { return "o_bomb"; }
  void onCreate() override;
  void onStep() override;
  // A finger that goes down on the bomb, or is held down while it flies
  // under it, sets it off.
  void onPress() override;
  void onHold() override;
  void onDraw(Canvas& canvas) override;
  void slash() override;
  void fields(FieldVisitor& out) const override;
  void motion(Motion& m) override {
    FlyingObject::motion(m);
    m.angle(drawAngle);
  }

  static constexpr double kSize = 1.62;
  static constexpr int kSparks = 5;

  double rotation = 0;   // spin, degrees per unpaused step
  double drawAngle = 0;  // the picture's angle; the collision box stays upright

 private:
  enum class How { slashed, touched };
  void goOff(How how);
};

}  // namespace zel
