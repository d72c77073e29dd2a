#pragma once

#include <cstddef>
#include <optional>

#include "achievements/AS_achievement_object.h"
#include "core/game.h"
#include "menus/o_button_common.h"

namespace zel {

// The achievement list over whatever screen is open: the controller's panel,
// a bar per active goal from y = 180 down in steps of 120, a claim button on
// each reached one, and the close button. It belongs to the screen it was
// opened on.

// Opens the list; nothing when it is open already (a second set of bars
// would show every goal twice).
void AS_show_achievements(Game& game);

// The colours a replacement bar keeps from the bar it replaces.
struct BarColours {
  Color color;
  Color border;
};

// Makes the bar of `record` at (x, y), with its claim button when the goal is
// reached. Without `colours` the bar takes the background's colour.
AS_achievement_object& AS_create_achievement_bar(Game& game, double x, double y, AS_record& record,
                                                 const std::optional<BarColours>& colours = {});

// True while the list is open: a bar or the close button exists, or the list
// was closed in this very step (the closing touch stops there).
bool AS_list_is_open(const World& world);

// The list's close button: the one button that ignores the list rule.
class AS_button_achievements_close : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(AS_button_achievements_close, o_button_common);
  const char* type() const override { return "AS_button_achievements_close"; }
  void onCreate() override;
  void onPress() override;
};

namespace as_list {
inline constexpr double kBarX = 84;
inline constexpr double kFirstBarY = 180;
inline constexpr double kBarStep = 120;
inline constexpr double kClaimDX = 415;
inline constexpr double kClaimDY = 5;
inline constexpr double kCloseX = 384;
inline constexpr double kCloseY = 860;
// Bars that fit on the canvas (the ninth ends at 1240): a hostile file with
// thousands of active goals must not make thousands of bars and rewards.
inline constexpr std::size_t kMaxBars = 9;
}  // namespace as_list

}  // namespace zel
