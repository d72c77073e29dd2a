#pragma once

#include <cstdint>
#include <string>

#include "dialogs/o_dialog_window.h"

namespace zel {

// The end of a run for good. On creation it takes over the pending counters,
// records the mode's best score, adds the run's stars to the star total,
// saves, creates the menu, share and repeat buttons and posts the mode's best
// score to its leaderboard. It slides in from the left over 10 steps; when the
// slide is over it opens the achievement list if a goal has been reached.
class o_dialog_over : public o_dialog_window {
 public:
  ZEL_ENTITY_TYPE(o_dialog_over, o_dialog_window);
  const char* type() const override { return "o_dialog_over"; }
  void onCreate() override;
  // Phase 4, also while paused: the slide and the buttons' places.
  void onStep() override;
  // 10 steps after creation: the achievement check.
  void onTimer(int k) override;
  void onDraw(Canvas& canvas) override;
  void onDestroy() override;

  static constexpr int kSlideTimer = 0;
  static constexpr double kStartX = -800;
  static constexpr double kMenuDX = 124;
  static constexpr double kShareDX = 366;
  static constexpr double kRepeatDX = 608;

  // The run's place on the score server's board ("ONLINE RANK 12") once
  // its answer has come, or how its post stands ("sending…"); empty without
  // a score server.
  std::string online_rank;

 private:
  void recordBestScore();
  void placeButtons();

  std::uint64_t menu_ = 0;
  std::uint64_t share_ = 0;
  std::uint64_t repeat_ = 0;
};

}  // namespace zel
