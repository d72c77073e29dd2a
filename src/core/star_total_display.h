#pragma once

namespace zel {

// A screen controller that shows the player's star total with a pulse (the
// menu's). Reward counters raise the pulse without knowing which screen
// that is.
class StarTotalDisplay {
 public:
  virtual ~StarTotalDisplay() = default;
  double star_scale = 1;  // 1 at rest; raised to make the total pulse
};

}  // namespace zel
