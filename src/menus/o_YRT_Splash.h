#pragma once

#include "core/game_entity.h"

namespace zel {

// The splash: the maker's logo fades in from black, holds, fades out to
// black, then the menu opens. A touch anywhere cuts it short.
class o_YRT_Splash : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_YRT_Splash, GameEntity);
  static constexpr int kFadeTimer = 0;
  static constexpr int kHoldTimer = 1;
  static constexpr int kFadeSteps = 60;
  static constexpr int kHoldSteps = 30;
  static constexpr int kShortFadeSteps = 10;

  const char* type() const override { return "o_YRT_Splash"; }
  void onCreate() override;
  void onTimer(int k) override;
  void onGlobalPress() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;

  // Opacity of the black cover in the frame drawn now.
  double coverAlpha() const;

  int displayed = 0;
};

}  // namespace zel
