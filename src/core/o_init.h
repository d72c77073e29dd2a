#pragma once

#include "core/game_entity.h"

namespace zel {

// The start-up entity: sets the game state, creates the long-lived entities
// and the display fitter. Lives for the whole program; drives the drifting
// background, picks each screen's background picture and restarts on R.
class o_init : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_init, GameEntity);
  const char* type() const override { return "o_init"; }
  void onCreate() override;
  void onStep() override;
  void onScreenStart() override;
  void onKey(Key k) override;
};

// The two tileable background pictures, one picked at every screen start.
inline constexpr const char* kBackgroundPictures[] = {"s_background1", "s_background2"};

}  // namespace zel
