#pragma once

#include "core/game_entity.h"
#include "menus/o_button_common.h"

namespace zel {

// The ball shop, the screen `balls`: the 13 patterns in a grid, the player's
// stars above them, faint balls of the chosen pattern flying behind. A tap
// on an owned pattern chooses it and returns to the menu; one on a pattern
// not owned buys it for 100 stars and chooses it, and the shop stays. Back,
// or the back button under the grid, returns to the menu without a choice.
class o_balls_controler : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_balls_controler, GameEntity);
  const char* type() const override { return "o_balls_controler"; }
  void onCreate() override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void onKey(Key k) override;
  void fields(FieldVisitor& out) const override;
  // The star total's pulse.
  void motion(Motion& m) override {
    GameEntity::motion(m);
    m.value(star_scale);
  }

  // Scale of the star total; a sale or a refusal makes it pulse.
  double star_scale = 1;

  // The grid: first column, first row, and the distance between both.
  static constexpr double xoff = 117;
  static constexpr double yoff = 417;
  static constexpr double odst = 177;
  static constexpr int kColumns = 4;

  static constexpr int kPrice = 100;
  static constexpr int kBalls = 20;       // background balls kept flying
  static constexpr double kStarsY = 200;  // the star total's middle
  // The shop draws above the background balls (-10 and 0).
  static constexpr int kDepth = -100;
  // The back button stands under the grid, in the middle, anchored to the
  // bottom like the menu's bottom row.
  static constexpr double kBackX = 384;

 private:
  void addBall(int ballDepth);
};

// One pattern of the shop: the ball picture at its pattern, 1.5 times its
// size, tinted with the inverse of the background colour when owned, black
// with its price when not. It acts when a touch is lifted on it, wherever
// the touch began, and does not follow the achievement-list rule.
class o_ball_buy_button : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_ball_buy_button, GameEntity);
  const char* type() const override { return "o_ball_buy_button"; }
  void onCreate() override;
  void onStep() override;
  void onRelease() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;

  int pattern() const { return image_index; }
  bool owned() const;

  static constexpr double kScale = 1.5;
  static constexpr double kHaloAlpha = 0.7;
};

// The shop's way back to the menu: the menu icon on the common button.
class o_button_balls_back : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_balls_back, o_button_common);
  const char* type() const override { return "o_button_balls_back"; }
  void onCreate() override;
  void pressed() override;
};

}  // namespace zel
