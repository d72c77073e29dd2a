#pragma once

#include "core/game_entity.h"

namespace zel {

// The display fitter: at start-up, chooses a view of the canvas with the
// device's aspect ratio that contains the whole canvas, gives it to every
// later screen, publishes the visible area and opens the next screen.
class o_up_scale2 : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_up_scale2, GameEntity);
  const char* type() const override { return "o_up_scale2"; }
  void onCreate() override;
  void onTimer(int k) override;

 private:
  void fit();
};

// The fitting again, for a device that changed shape after start-up (a
// window resized or toggled to fullscreen): the same view rule, applied to
// every screen at once, the visible area published again, the render surface
// resized, and the entities anchored to the top or bottom edge moved with it.
// Whatever reads the visible area when it draws (the heads-up display, the
// menu title, the splash) follows by itself. Does nothing before the first
// fitting of a start-up, or for a device without a size. Logs one line.
void refitDisplay(Game& game);

}  // namespace zel
