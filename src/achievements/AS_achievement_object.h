#pragma once

#include "core/game_entity.h"

namespace zel {

// One bar of the open achievement list. Buttons ignore presses while any
// exists. The achievement issue gives it its record, drawing and claim
// button; until then nothing creates one.
class AS_achievement_object : public GameEntity {
 public:
  const char* type() const override { return "AS_achievement_object"; }
};

}  // namespace zel
