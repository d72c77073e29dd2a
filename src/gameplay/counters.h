#pragma once

#include "core/game_entity.h"

namespace zel {

// Earned points and stars are never added at once: a counter carries the
// value and feeds it into the game state one chunk per step, so the number on
// screen runs up and its display pulses. The creator sets myValue right after
// creating the counter, before its first step. Counters run also while paused.
//
// A negative myValue is treated like 0: the counter ends at its next step
// without adding anything (feeding it in chunks would never reach 0).

// Feeds points into playerScore and reports the whole value once to the
// achievement progress (score category).
class o_score_increaser : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_score_increaser, GameEntity);
  const char* type() const override { return "o_score_increaser"; }
  void onCreate() override;
  void onStep() override;
  void fields(FieldVisitor& out) const override;

  long long myValue = 0;
  int ach = 0;  // 1 once the value has been reported
};

// Feeds the stars collected in the run into game_stars, one per step.
class o_star_increaser : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_star_increaser, GameEntity);
  const char* type() const override { return "o_star_increaser"; }
  void onCreate() override;
  void onStep() override;
  void fields(FieldVisitor& out) const override;

  long long myValue = 0;
};

// Shows a claimed achievement's reward arriving: the claim has already added
// it to num_stars; the counter runs it down in chunks, releasing one flying
// star per star from around the claim button that created it, while the
// star totals on show hold back what it still has (shownStars). It ends with
// its screen: the stars are paid, only their flight is cut short.
class o_global_star_increaser : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_global_star_increaser, GameEntity);
  const char* type() const override { return "o_global_star_increaser"; }
  void onCreate() override;
  void onStep() override;
  void fields(FieldVisitor& out) const override;

  long long myValue = 0;

  // Where the flying stars of a chunk head: the star icon under the achievement list.
  static constexpr double kSmallTargetX = 191;  // chunks of 1 and 10
  static constexpr double kLargeTargetX = 166;  // chunks of 100
  static constexpr double kTargetY = 855;
  // The middle of the claim button, from the counter's position.
  static constexpr double kButtonMidX = 90;
  static constexpr double kButtonMidY = 45;
  static constexpr int kSpread = 50;  // stars start up to this far from the middle
};

// A flying star: heads for its target, 0.3 of the remaining way per step, and
// ends on it. Plays the star sound and pulses the star total under the
// achievement list when created. Does not move while the target is (0, 0).
class AS_star : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(AS_star, GameEntity);
  const char* type() const override { return "AS_star"; }
  void onCreate() override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;

  double destX = 0;
  double destY = 0;

  static constexpr double kPull = 0.3;   // share of the remaining way per step
  static constexpr double kArrival = 2;  // ends when this close on both axes
  static constexpr double kPulse = 1.5;  // the star total's scale when a star is made
};

// The continue and game-over dialogs take over what the score and run star
// counters still hold: the remainders go into playerScore and game_stars
// without any pulse, and those counters end; a score counter that has not
// reported its value to the score goals yet reports it now. Reward star
// counters keep running.
void absorbPendingCounters(Game& game);

// Bumps the pulse of the menu's star total once per reward chunk.
void pulseMenuStars(Game& game);

// The star total as the screens show it: num_stars less what reward
// counters have still to show arriving.
long long shownStars(const Game& game);

// `stars` plus a reward, kept within what the player data file holds.
long long addStars(long long stars, long long reward);

}  // namespace zel
