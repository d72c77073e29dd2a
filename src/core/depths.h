#pragma once

namespace zel {

// The depths of the game screen, in one place. Smaller draws on top.
namespace depth {
inline constexpr int kDrops = 1;
inline constexpr int kGround = 0;  // shadows, splashes, stains, bursts, counters
// The controller: its hearts, score and stars stay readable over the paint
// left on the ground, and the flying things still pass over them.
inline constexpr int kHud = -1;
inline constexpr int kFlying = -50;  // balls, bonuses, bombs, halves, combo text
inline constexpr int kOverlay =
    -100;  // pause buttons, dialogs, notifications, touched-bomb explosion
inline constexpr int kOverDialogButtons = -110;
inline constexpr int kContinueButtons = -200;  // also the explosion of a slashed bomb
inline constexpr int kAchievementPanel = -500;
inline constexpr int kAchievementBars = -550;
inline constexpr int kClaimButtons = -600;
inline constexpr int kFlyingStars = -700;
inline constexpr int kPromotion = -1000;
}  // namespace depth

}  // namespace zel
