#pragma once

#include "engine/canvas.h"
#include "engine/sprite.h"

namespace zel {

// A screen controller that shows the player's star total with a pulse (the
// menu's). Reward counters raise the pulse without knowing which screen
// that is.
class StarTotalDisplay {
 public:
  virtual ~StarTotalDisplay() = default;
  double star_scale = 1;  // 1 at rest; raised to make the total pulse
};

// The most a star total grows when it pulses.
inline constexpr double kStarPulseCap = 1.5;

// One step of a pulse settling: cut to the cap, then 0.1 smaller per step
// until it is back at 1.
void settleStarPulse(double& star_scale);

// A star total: the star icon and the number side by side as one group,
// both scaled by `scale` and with the drop shadow. The group (78 units plus
// the number's width) is centred on `centreX`; the icon's middle and the
// number's unscaled height are centred on `y`.
void drawStarTotal(Canvas& canvas, const Sprite& star, long long stars, double centreX, double y,
                   double scale);

}  // namespace zel
