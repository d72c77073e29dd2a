#include "core/rules.h"

#include <iterator>

namespace zel {

namespace {

// Oldest first; the last is this build's own. Rules 1 are the first releases
// with replays (replay format 1), rules 2 those that bound a run to its
// player (format 2), rules 3 the first to name their rules in the replay.
constexpr Rules kTable[] = {
    {.number = 1,
     .pressStartsNewTrail = false,
     .dialogEndsTrail = false,
     .claimPaysAtOnce = false,
     .runEndMarksGoals = false,
     .hashRefsByPlace = false,
     .absorbedScoreCounts = false},
    {.number = 2, .absorbedScoreCounts = false},
    {.number = 3},
};
static_assert(kTable[std::size(kTable) - 1].number == kRules, "the last rules are this build's");

}  // namespace

const Rules& currentRules() {
  return kTable[std::size(kTable) - 1];
}

const Rules* rulesNumbered(int number) {
  for (const Rules& r : kTable)
    if (r.number == number) return &r;
  return nullptr;
}

std::span<const Rules> playableRules() {
  return kTable;
}

}  // namespace zel
