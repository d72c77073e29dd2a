#pragma once

#include <cstdint>
#include <string>

#include "achievements/AS_record.h"
#include "core/game_entity.h"

namespace zel {

// One bar of the open achievement list: a goal's description and its
// progress, filled once when the bar is made. Buttons ignore presses while
// any bar exists. Placed by its top-left corner.
class AS_achievement_object : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(AS_achievement_object, GameEntity);
  const char* type() const override { return "AS_achievement_object"; }
  void onCreate() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;

  // The record shown, or none (the place in AS_list, checked at every use).
  AS_record* record() const;

  // The bar's colour is its picture's tint (image_blend).
  Color border;
  double percent = 0;
  std::string text;
  double amount = 0;
  long long myAchievement = -1;  // index into AS_list; -1 is none

  static constexpr double kWidth = 600;
  static constexpr double kHeight = 100;
};

// The claim button on the bar of a reached goal. It ends when its countdown
// of floor(y / 15) steps runs out or at the first touch press anywhere,
// whichever comes first; however it ends, its claim runs: the reward is paid
// through a star counter, the goal is finished and the easiest waiting goal
// takes the bar's place with the bar's colours.
class AS_button : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(AS_button, GameEntity);
  const char* type() const override { return "AS_button"; }
  void onCreate() override;
  void onTimer(int k) override;
  void onGlobalPress() override;
  void onDestroy() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;

  // Its colour is its picture's tint (image_blend).
  long long val = 0;
  std::uint64_t parrent = 0;  // the bar it belongs to; 0 is none

  static constexpr int kEndTimer = 0;
  static constexpr double kWidth = 180;
  static constexpr double kHeight = 90;

 private:
  void claim();
};

}  // namespace zel
