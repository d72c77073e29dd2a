#include "menus/buttons.h"

#include "achievements/AS_store.h"
#include "core/depths.h"
#include "core/player_data.h"
#include "menus/links.h"
#include "menus/rate.h"

namespace zel {

void openBallShop(Game& game) {
  game.world.services().log->line("ball shop: not yet available");
}

namespace {

// Link buttons save first: the browser or store may push the game out of
// memory, and stars, best scores and the sound switch must survive that.
void saveAndOpen(Game& game, const std::string& address) {
  NUX_save_data(game);
  NUX_open_url(game, address);
}

template <class... T>
void destroyAll(World& world) {
  auto destroyEach = [](const auto& list) {
    for (auto* e : list) e->destroy();
  };
  (destroyEach(world.all<T>()), ...);
}

// A submenu stands by the button that opened it, and follows it to the
// device edge it is anchored to.
template <class T>
void createSubmenuButton(World& world, const Entity& opener, double x, double y) {
  T& b = world.create<T>(x, y);
  b.depth = depth::kOverlay;
  b.anchor = opener.anchor;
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

void o_button_gear::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kSettings, 1.125);
  anchorToBottom();
}
void o_button_gear::pressed() {
  World& w = world();
  if (!w.exists<o_button_sound>()) {
    createSubmenuButton<o_button_sound>(w, *this, x - 150, y - 150);
    createSubmenuButton<o_button_facebook>(w, *this, x - 300, y - 150);
    createSubmenuButton<o_button_twitter>(w, *this, x - 450, y - 150);
    createSubmenuButton<o_button_myapps>(w, *this, x - 600, y - 150);
  } else {
    destroyAll<o_button_sound, o_button_facebook, o_button_twitter, o_button_myapps>(w);
  }
}

void o_button_gift::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kSettings, 1.125);
}
void o_button_gift::pressed() {
  World& w = world();
  if (!w.exists<o_button_sound>()) {
    createSubmenuButton<o_button_sound>(w, *this, x, y - 360);
    createSubmenuButton<o_button_facebook>(w, *this, x, y - 540);
    createSubmenuButton<o_button_mail>(w, *this, x, y - 720);
  } else {
    destroyAll<o_button_sound, o_button_facebook, o_button_mail>(w);
  }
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
  state().sound = !state().sound;
  // Show the new setting in this frame already, not only after the next step.
  showSound();
}
void o_button_sound::showSound() {
  mySprite = &picture(state().sound == 1 ? icon::kSoundOn : icon::kSoundOff);
}

}  // namespace zel
