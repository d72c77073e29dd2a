#pragma once

#include <span>

namespace zel {

// The rules a run is played under: what the same inputs make of a run. A
// replay names the rules it was recorded under, and a replay is worth
// something only while its inputs give the same game, so every change that
// alters what a run does (a rule, a number, a field the checkpoint hash
// covers, a type's name) raises kRules. Where the older rules differ in a
// few places, each difference is a switch below, set in the table of
// rules.cpp, and the older replays still play and verify; rules left out of
// the table are refused in so many words. docs/replays.md tells how.
inline constexpr int kRules = 3;

struct Rules {
  int number = kRules;

  // From 2: a new press starts a new trail, also when the last stroke was
  // lifted in the same step (before, the two strokes were joined).
  bool pressStartsNewTrail = true;
  // From 2: the trail ends when a dialog ends the run.
  bool dialogEndsTrail = true;
  // From 2: a claim adds its stars to num_stars in its own step, and the
  // reward counter, which ends with its screen, only shows them arriving.
  // Before, the counter fed them in chunk by chunk and outlived its screen.
  bool claimPaysAtOnce = true;
  // From 2: the game-over dialog marks the goals the run reached as it opens,
  // and a new run marks a reached one-run goal before its progress is reset.
  bool runEndMarksGoals = true;
  // From 2: the checkpoint hash takes the entity a claim button's bar stands
  // for by its place among the hashed entities (before, by its creation
  // number, which a menu visit before the run changes).
  bool hashRefsByPlace = true;
  // From 3: a score counter that a dialog absorbs before its first step
  // still counts for the score goals, so that a run's final score counts.
  bool absorbedScoreCounts = true;
};

// The rules of this build.
const Rules& currentRules();
// The rules numbered `number` when this build can play them, else null.
const Rules* rulesNumbered(int number);
// Every rules this build can play, oldest first.
std::span<const Rules> playableRules();

}  // namespace zel
