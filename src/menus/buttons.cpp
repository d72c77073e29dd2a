/*
 * Gives the menu buttons their icons and actions. onCreate() runs the common button's set-up first
 * and then puts the icon on it; pressed() hands the work to shared functions or opens a link after
 * saving. The gear and the gift open submenus through SubmenuOpener, which remembers its buttons
 * by id and looks them up in the world each time, so a button that has vanished in the meantime
 * does no harm.
 */
#include "menus/buttons.h"

#include "achievements/AS_list.h"
#include "core/depths.h"
#include "core/player_data.h"
#include "menus/links.h"
#include "menus/rate.h"

namespace zel {

void openBallShop(Game& game) {
  game.world.goToScreen("balls");
}

namespace {

// Link buttons save first: the browser or store may push the game out of
// memory, and stars, best scores and the sound switch must survive that.
void saveAndOpen(Game& game, const std::string& address) {
  NUX_save_data(game);
  NUX_open_url(game, address);
}

}  // namespace

void o_button_achievements::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kAchievements, 1);
  anchorToBottom();
}
void o_button_achievements::pressed() {
  AS_show_achievements(game());
}

void o_button_share::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kShare, 1.5);
}
void o_button_share::pressed() {
  NUX_share_game(game());
}

void o_button_ball_selection::onCreate() {
  o_button_common::onCreate();
  setIcon("s_egg", 1, state().ball_pattern);
  anchorToBottom();
}
void o_button_ball_selection::pressed() {
  openBallShop(game());
}

// Open means that at least one remembered button still exists, so ids left over from destroyed
// buttons do not count.
bool SubmenuOpener::submenuOpen() const {
  for (std::uint64_t id : submenu_)
    if (world().find(id)) return true;
  return false;
}

// Also runs from onDestroy(), so the submenu never outlives its opener. Clearing the ids makes a
// second call do nothing.
void SubmenuOpener::closeSubmenu() {
  for (std::uint64_t id : submenu_)
    if (Entity* b = world().find(id)) b->destroy();
  submenu_.clear();
}

// A toggle: the press that finds its own submenu open only closes it. Otherwise the other submenus
// go first, before the new buttons are made.
void SubmenuOpener::pressed() {
  if (submenuOpen()) {
    closeSubmenu();
    return;
  }
  for (SubmenuOpener* other : world().all<SubmenuOpener>()) other->closeSubmenu();
  openSubmenu();
}

void SubmenuOpener::fields(FieldVisitor& out) const {
  o_button_common::fields(out);
  out.field("open", submenuOpen());
}

void o_button_gear::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kSettings, 1.125);
  anchorToBottom();
}
// With the gear at (700, 1200) the sound button stands at (550, 1050) and the last one at (100,
// 1050).
void o_button_gear::openSubmenu() {
  const double row = y - kStep;
  add<o_button_sound>(x - kStep, row);
  add<o_button_facebook>(x - 2 * kStep, row);
  add<o_button_twitter>(x - 3 * kStep, row);
  add<o_button_myapps>(x - 4 * kStep, row);
}

void o_button_gift::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kGift, 1.125);
}
// With the gift at y = 1000 the buttons stand at y = 640, 460 and 280.
void o_button_gift::openSubmenu() {
  add<o_button_sound>(x, y - kRise);
  add<o_button_facebook>(x, y - kRise - kColumnStep);
  add<o_button_mail>(x, y - kRise - 2 * kColumnStep);
}

void o_button_rate::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kContinue, 1.275);
  anchorToBottom();
}
void o_button_rate::pressed() {
  NUX_rate_button_pressed(game());
}

void o_button_facebook::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kFacebook, 0.75);
}
void o_button_facebook::pressed() {
  saveAndOpen(game(), state().facebook_page);
}

void o_button_twitter::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kTwitter, 1);
}
void o_button_twitter::pressed() {
  saveAndOpen(game(), state().twitter_page);
}

void o_button_mail::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kMail, 0.75);
}
void o_button_mail::pressed() {
  // This address comes from the game's settings, while the other link buttons read theirs from the
  // state.
  saveAndOpen(game(), game().settings.subscribe_page);
}

void o_button_myapps::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kMyApps, 1.125);
}
void o_button_myapps::pressed() {
  saveAndOpen(game(), state().pub_location);
}

void o_button_leaderboards::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kLeaderboards, 1.05);
}
void o_button_leaderboards::pressed() {
  NUX_show_leaderboards(game());
}

void o_button_sound::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kSoundOn, 0.9);
  showSound();
}
void o_button_sound::onStep() {
  showSound();
}
void o_button_sound::pressed() {
  // The negation leaves exactly 0 or 1, which the comparison with 1 in showSound() relies on.
  state().sound = !state().sound;
  // Show the new setting in this frame already, not only after the next step.
  showSound();
}
// Swaps only the picture, so the rest of what setIcon() set up in onCreate() stays.
void o_button_sound::showSound() {
  mySprite = &picture(state().sound == 1 ? icon::kSoundOn : icon::kSoundOff);
}

}  // namespace zel
