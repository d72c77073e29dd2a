#include "menus/o_menu_controler.h"

#include <string>

#include "core/colours.h"
#include "core/game_state.h"
#include "core/player_data.h"
#include "gameplay/counters.h"
#include "menus/buttons.h"
#include "menus/mode_buttons.h"
#include "menus/o_HOUSE_APP.h"
#include "menus/o_shadow_egg.h"
#include "menus/rate.h"

namespace zel {

void o_menu_controler::onCreate() {
  depth = kDepth;
  GameState& s = state();

  // 1. Tried once per launch, whether or not it then shows; only where a
  // promotion server is set, so that nothing asks a host unbidden.
  if (s.house_showed == 0 && !game().settings.promo_base.empty()) {
    create_HOUSE_APP(game());
    s.house_showed = 1;
  }

  // 2.
  for (int i = 0; i < kBalls; ++i) addBall(-50);

  // 3.
  world().create<NUXo_rate_checker>(0, 0);

  // 4. A fresh pair of colours, shown at once rather than at the next drift step.
  s.back_color1 = randomColor(rng());
  s.back_color2 = randomColor(rng());
  s.between_colors = 0;
  set_background(world(), mixColor(s.back_color1, s.back_color2, 0));

  // 5, 6.
  star_scale = 1;
  NUX_save_data(game());

  placeButtons();
}

void o_menu_controler::placeButtons() {
  auto place = [](auto& button) -> auto& {
    button.depth = kDepth;
    return button;
  };
  World& w = world();
  for (std::size_t i = 0; i < kModes.size(); ++i)
    place(makeModeButton(w, i, kModes[i].buttonX, kModesY));
  // Anchored buttons set their own height in their creation; the gift takes
  // the same height here.
  place(w.create<o_button_gift>(kGiftX, 0)).anchorToBottom();
  place(w.create<o_button_achievements>(kAchievementsX, 0));
  place(w.create<o_button_ball_selection>(kBallSelectionX, 0));
  place(w.create<o_button_rate>(kRateX, 0));
  place(w.create<o_button_gear>(kGearX, 0));
  place(w.create<o_button_leaderboards>(kLeaderboardsX, kLeaderboardsY));
}

void o_menu_controler::addBall(int ballDepth) {
  launchShadowEgg(world(), fxRng(), ballDepth);
}

void o_menu_controler::onStep() {
  settleStarPulse(star_scale);
  // The replacements start at depth 0, the first twenty at -50.
  if (world().count<o_shadow_egg>() < kBalls) addBall(0);
}

void o_menu_controler::onKey(Key k) {
  // The device's back button leaves the game from the menu, without saving,
  // where the game can end itself (a page cannot close its tab).
  if (k == Key::Back && device().canEndProgram) world().endProgram();
}

void o_menu_controler::onDraw(Canvas& canvas) {
  drawTitle(canvas);
  drawStars(canvas);
}

void o_menu_controler::drawTitle(Canvas& canvas) {
  const Sprite& title = picture("s_title");
  const double top = state().bUpY;
  // A softer, wider shadow than the usual drop shadow.
  canvas.drawSprite(title, 0, 35, top + 95, 1.6, 1.6, 0, kBlack, 0.7);
  const Color tint = NUX_reverse_color_rgb(get_background_col(world()));
  canvas.drawSprite(title, 0, 40, top + 100, 1.6, 1.6, 0, tint, 1);
}

void o_menu_controler::drawStars(Canvas& canvas) {
  drawStarTotal(canvas, picture("NUXs_rate_button"), shownStars(game()), kCanvasWidth / 2, kStarsY,
                star_scale);
}

void o_menu_controler::fields(FieldVisitor& out) const {
  out.field("star_scale", star_scale);
}

}  // namespace zel
