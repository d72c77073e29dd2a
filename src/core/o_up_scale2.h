#pragma once

#include "core/game_entity.h"

namespace zel {

// The display fitter: once per launch, chooses a view of the canvas with the
// device's aspect ratio that contains the whole canvas, gives it to every
// later screen, publishes the visible area and opens the next screen.
class o_up_scale2 : public GameEntity {
 public:
  const char* type() const override { return "o_up_scale2"; }
  void onCreate() override;
  void onTimer(int k) override;

 private:
  void fit();
};

}  // namespace zel
