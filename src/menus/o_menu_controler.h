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
  const char* type() const override { return "o_menu_controler"; }
  void onCreate() override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void onKey(Key k) override;
  void dumpFields(nlohmann::json& out) const override;

  static constexpr int kBalls = 20;  // background balls kept flying
  static constexpr double kBallStartY = 1280;
  static constexpr double kStarsY = 880;         // the star total's middle
  static constexpr double kStarsIconWidth = 78;  // before the number
  static constexpr double kStarsIconX = 29;      // icon centre from the total's left
  static constexpr double kPulseCap = 1.5;
  static constexpr double kPulseDecay = 0.1;

  // The layout. Everything on the menu draws above the faint balls (depths
  // -50 and 0) and below the submenus the gear and gift open (-100).
  static constexpr int kDepth = -60;
  static constexpr double kModesY = 640;  // the row of play buttons
  static constexpr double kClassicX = 144;
  static constexpr double kRushX = 384;
  static constexpr double kKamikazeX = 624;
  // Anchored along the bottom, left to right. The gear stands rightmost: its
  // row submenu runs 600 units to its left.
  static constexpr double kAchievementsX = 96;
  static constexpr double kBallSelectionX = 288;
  static constexpr double kRateX = 480;
  static constexpr double kGearX = 672;
  // Flanking the star total. The gift (the gear's icon too) stands on the
  // other side from the gear; its column submenu rises 720 units at x = 96,
  // clear of the play buttons, whose tops are at 590.
  static constexpr double kGiftX = 96;
  static constexpr double kLeaderboardsX = 672;
  static constexpr double kSideButtonsY = kStarsY;

 private:
  void placeButtons();
  void addBall(int ballDepth);
  void drawTitle(Canvas& canvas);
  void drawStars(Canvas& canvas);
};

}  // namespace zel
