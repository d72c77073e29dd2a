#pragma once

#include "core/game_entity.h"
#include "core/star_total_display.h"

namespace zel {

// The menu screen: the title, the star total, the play buttons and the other
// menu buttons, and the faint balls flying behind them. Created anew on every
// entry to the menu; its creation starts the overlay (first visit of a
// launch), counts the visit for the rate prompt, resets the background drift
// and saves the player data.
class o_menu_controler : public GameEntity, public StarTotalDisplay {
 public:
  ZEL_ENTITY_TYPE(o_menu_controler, GameEntity, StarTotalDisplay);
  const char* type() const override { return "o_menu_controler"; }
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

  static constexpr int kBalls = 20;       // background balls kept flying
  static constexpr double kStarsY = 880;  // the star total's middle

  // The layout. Everything on the menu draws above the faint balls (depths
  // -50 and 0) and below the submenus the gear and gift open (-100).
  static constexpr int kDepth = -60;
  // Along the bottom, 100 units above the bottom edge, left to right: the
  // gift, achievements, ball selection, rate and the gear. The gear stands
  // rightmost, as its row submenu runs 600 units to its left; the gift
  // leftmost, as its column submenu rises 720 units up the left edge.
  static constexpr double kGiftX = 70;
  static constexpr double kAchievementsX = 227;
  static constexpr double kBallSelectionX = 384;
  static constexpr double kRateX = 541;
  static constexpr double kGearX = 698;
  // The row of play buttons keeps right of the gift's column.
  static constexpr double kModesY = 600;
  // Right of the star total, above the gear.
  static constexpr double kLeaderboardsX = kGearX;
  static constexpr double kLeaderboardsY = kStarsY;

 private:
  void placeButtons();
  void addBall(int ballDepth);
  void drawTitle(Canvas& canvas);
  void drawStars(Canvas& canvas);
};

}  // namespace zel
