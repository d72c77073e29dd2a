#pragma once

#include <string_view>

#include "core/game_entity.h"

namespace zel {

// The two halves of a slashed ball. The ball sets mainRot and both
// positions, invokes split() once, then adds its own velocity to both halves
// and sets mySize and myColor. The halves fall under gravity until both are
// below the play area.
class o_half_disp : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_half_disp, GameEntity);
  static constexpr const char* kSplit = "split";
  static constexpr double kPush = 20;      // units per step, away from the cut
  static constexpr double kBottom = 1300;  // a half is gone when its top is below this

  const char* type() const override { return "o_half_disp"; }
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void onUser(std::string_view name) override;
  void fields(FieldVisitor& out) const override;
  void motion(Motion& m) override {
    m.position(h1pos_x, h1pos_y);
    m.position(h2pos_x, h2pos_y);
    m.angle(angle1);
    m.angle(angle2);
  }

  // Throws the halves apart, both starting at a right angle to the swipe.
  void split();

  double mainRot = 0;
  double h1pos_x = 0, h1pos_y = 0, h2pos_x = 0, h2pos_y = 0;
  double h1mov_x = 0, h1mov_y = 0, h2mov_x = 0, h2mov_y = 0;
  double mySize = 1;
  Color myColor = kWhite;
  double rot1 = 0, rot2 = 0;
  double angle1 = 0, angle2 = 0;
  double grav_y = 3;
};

}  // namespace zel
