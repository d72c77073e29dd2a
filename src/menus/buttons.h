#pragma once

#include <cstdint>
#include <vector>

#include "core/depths.h"
#include "core/game.h"
#include "menus/o_button_common.h"

namespace zel {

// The menu and link buttons. Each sets its icon in onCreate and acts in
// pressed(), which the common button only calls while the achievement list
// is closed. Anchored buttons take their height from the bottom edge of the
// visible area; their x, like the whole position of the others, comes from
// the screen that makes them.

// The icon pictures, by role. The rate button reuses the continue icon.
namespace icon {
inline constexpr const char* kMenu = "s_icon_menu";
inline constexpr const char* kContinue = "s_icon_continue";
inline constexpr const char* kAchievements = "s_icon_achievements";
inline constexpr const char* kShare = "s_icon_share";
inline constexpr const char* kRepeat = "s_icon_repeat";
inline constexpr const char* kSettings = "s_icon_settings";
inline constexpr const char* kGift = "s_icon_gift";
inline constexpr const char* kPlay = "NUXs_play";
inline constexpr const char* kFacebook = "s_icon_facebook";
inline constexpr const char* kTwitter = "s_icon_twitter";
inline constexpr const char* kMail = "s_icon_mail";
inline constexpr const char* kMyApps = "s_icon_myapps";
inline constexpr const char* kLeaderboards = "s_icon_leaderboards";
inline constexpr const char* kSoundOn = "s_icon_sound_on";
inline constexpr const char* kSoundOff = "s_icon_sound_off";
}  // namespace icon

// Goes to the ball shop, the screen `balls`.
void openBallShop(Game& game);

class o_button_achievements : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_achievements, o_button_common);
  const char* type() const override { return "o_button_achievements"; }
  void onCreate() override;
  void pressed() override;
};

class o_button_share : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_share, o_button_common);
  const char* type() const override { return "o_button_share"; }
  void onCreate() override;
  void pressed() override;
};

// Shows the chosen ball pattern as it was when the button was made.
class o_button_ball_selection : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_ball_selection, o_button_common);
  const char* type() const override { return "o_button_ball_selection"; }
  void onCreate() override;
  void pressed() override;
};

// A button that opens and closes a small submenu of buttons of its own. It
// keeps the buttons it made, so closing removes exactly those, and opening
// first closes any other submenu open on the screen: one is open at a time.
class SubmenuOpener : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(SubmenuOpener, o_button_common);
  void pressed() override;
  void onDestroy() override { closeSubmenu(); }
  void fields(FieldVisitor& out) const override;

  bool submenuOpen() const;
  void closeSubmenu();

  static constexpr double kStep = 150;  // between the gear's buttons
  static constexpr double kRise = 360;  // from the gift to its lowest button
  static constexpr double kColumnStep = 180;

 protected:
  virtual void openSubmenu() = 0;
  // Creates one of the submenu's buttons, above the screen's own buttons.
  template <class T>
  void add(double bx, double by) {
    auto& b = world().create<T>(bx, by);
    b.depth = depth::kOverlay;
    b.anchor = anchor;  // it follows its opener to the device edge on a refit
    submenu_.push_back(b.seq());
  }

 private:
  std::vector<std::uint64_t> submenu_;
};

// The row submenu (sound, Facebook, Twitter, my apps), running left from above
// the gear.
class o_button_gear : public SubmenuOpener {
 public:
  ZEL_ENTITY_TYPE(o_button_gear, SubmenuOpener);
  const char* type() const override { return "o_button_gear"; }
  void onCreate() override;

 protected:
  void openSubmenu() override;
};

// The column submenu (sound, Facebook, mail), straight above the gift.
class o_button_gift : public SubmenuOpener {
 public:
  ZEL_ENTITY_TYPE(o_button_gift, SubmenuOpener);
  const char* type() const override { return "o_button_gift"; }
  void onCreate() override;

 protected:
  void openSubmenu() override;
};

class o_button_rate : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_rate, o_button_common);
  const char* type() const override { return "o_button_rate"; }
  void onCreate() override;
  void pressed() override;
};

// The link buttons save the player data before the address opens, so nothing
// is lost if the system then ends the game.
class o_button_facebook : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_facebook, o_button_common);
  const char* type() const override { return "o_button_facebook"; }
  void onCreate() override;
  void pressed() override;
};

class o_button_twitter : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_twitter, o_button_common);
  const char* type() const override { return "o_button_twitter"; }
  void onCreate() override;
  void pressed() override;
};

class o_button_mail : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_mail, o_button_common);
  const char* type() const override { return "o_button_mail"; }
  void onCreate() override;
  void pressed() override;
};

class o_button_myapps : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_myapps, o_button_common);
  const char* type() const override { return "o_button_myapps"; }
  void onCreate() override;
  void pressed() override;
};

class o_button_leaderboards : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_leaderboards, o_button_common);
  const char* type() const override { return "o_button_leaderboards"; }
  void onCreate() override;
  void pressed() override;
};

// The sound switch. Its icon follows `sound` every step, whoever changed it;
// a press flips `sound` and leaves saving to the next save.
class o_button_sound : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_sound, o_button_common);
  const char* type() const override { return "o_button_sound"; }
  void onCreate() override;
  void onStep() override;
  void pressed() override;

 private:
  void showSound();
};

}  // namespace zel
