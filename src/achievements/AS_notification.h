#pragma once

#include <string>

#include "core/game_entity.h"

namespace zel {

// The completion notification: a panel with a goal's name over "COMPLETED"
// that rises from below the screen in 10 steps, rests 30 and falls back in
// 40, then ends, 80 steps after its creation. Moves also while paused.
class AS_notification : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(AS_notification, GameEntity);
  const char* type() const override { return "AS_notification"; }
  void onCreate() override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;

  // The default text; the completion check replaces it with the goal's name.
  std::string text = "COINS COMPLETE ACHIEVEMNENT";
  int age = 0;  // steps since creation

  static constexpr double kX = 84;
  static constexpr double kStartY = 1480;  // below the screen
  static constexpr double kRestY = 1080;
  static constexpr int kRiseSteps = 10;
  static constexpr int kRestSteps = 30;
  static constexpr int kFallSteps = 40;
  static constexpr int kLifeSteps = kRiseSteps + kRestSteps + kFallSteps;

  // Its height `age` steps after creation.
  static double heightAt(int age);
};

}  // namespace zel
