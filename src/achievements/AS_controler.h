#pragma once

#include "core/game_entity.h"

namespace zel {

// The achievement controller, alive for the whole program. For now it only
// exists, persistent, where start-up creates it; the achievement issue gives
// it the loading of AS_list, the activation of goals and the periodic save.
class AS_controler : public GameEntity {
 public:
  const char* type() const override { return "AS_controler"; }
  void onCreate() override { persistent = true; }

  double star_scale = 1;  // pulse of the star total under the achievement list
};

}  // namespace zel
