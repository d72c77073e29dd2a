#pragma once

#include "core/game_entity.h"

namespace zel {

// The pause button the controller places in the top right corner. For now it
// only exists where the run puts it; the pause issue gives it its picture,
// its presses and the background pause.
class o_pause_button : public GameEntity {
 public:
  const char* type() const override { return "o_pause_button"; }
};

}  // namespace zel
