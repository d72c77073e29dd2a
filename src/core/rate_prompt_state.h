#pragma once

#include "core/game_entity.h"

namespace zel {

// The two values of the rate prompt that the player data file keeps. The
// rate prompt's own entity (NUXo_rate_init) is one of these; the file's code
// reads and writes them here without knowing the prompt.
class RatePromptState : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(RatePromptState, GameEntity);
  int rate_enabled = 1;  // 1: the question may still be asked
  int rate_count = 0;    // menu visits counted since the last answer
};

}  // namespace zel
