#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replay/replay_verdict.h"

namespace zel {

class FlyingObject;

// What no person's hand does, looked for while a posted run is checked. The
// simulation is open and deterministic, so a program can play it perfectly
// and its replay verifies like any other: these findings only mark the run
// for a moderator (zelvoro-score-admin flagged), and never refuse it.
//
// The limits are far from what people do, so that nobody is marked for
// playing well (a step is 1/30 s; the hosts give a step the touch's latest
// place only):
//   - a held touch that jumps across the canvas: `jump` canvas units or more
//     from one step to the next (the canvas is 768 by 1280), at least
//     `jumps` times in the run. A flick with a mouse on a small window may
//     do it once in a while; a program that puts the finger where it likes
//     does it whenever it likes;
//   - strokes like clockwork: `evenStrokes` presses in a row, each the same
//     number of steps after the one before (people's timing wanders by tens
//     of milliseconds, a step or more, and the throws come at random);
//   - reactions faster than a person's: of at least `reactions` strokes that
//     slashed something already in view when they began, half or more began
//     within `reactionSteps` steps (67 ms) of the longest-seen thing they
//     slashed coming into view. People need 150 ms or more to see and start
//     to move, and their display shows a step late besides.
struct PlayLimits {
  double jump = 1280;
  int jumps = 10;
  int evenStrokes = 20;
  int reactions = 10;
  int reactionSteps = 2;
};

// Watches one run as the checker plays it (a new one for each run; each
// play of it under other rules starts it over).
class PlayWatch final : public RunWatcher {
 public:
  explicit PlayWatch(PlayLimits limits = {}) : limits_(limits) {}

  void startOver() override { *this = PlayWatch(limits_); }
  void stepped(const World& world, long long runStep) override;

  // One line for each finding; none for a run a person could have played.
  std::vector<std::string> findings() const;

  // What the run came to, to compare with the limits.
  struct Figures {
    int jumps = 0;              // steps a held touch moved `jump` or more
    double longestMove = 0;     // the most a held touch moved in one step
    int evenRun = 0;            // the most presses in a row equally far apart
    long long evenApart = 0;    // how far apart, in steps
    int reactions = 0;          // strokes that slashed what they saw come
    double medianReaction = 0;  // steps from its coming into view to the press
  };
  Figures figures() const;

 private:
  // A flying thing since it came into view, as the last step left it.
  struct Seen {
    std::uint64_t id = 0;  // its entity's creation number
    long long since = 0;   // the first step it was in view
    double x = 0, y = 0, size = 1;
  };
  void endStroke();

  PlayLimits limits_;
  bool held_ = false;
  double x_ = 0, y_ = 0;
  // The stroke under way: when it was pressed (0: held from the run's
  // start), and the longest a thing it slashed had been in view by then.
  long long pressedAt_ = 0;
  long long reaction_ = -1;
  long long lastPress_ = 0, apart_ = 0;
  int even_ = 0;
  Figures figures_;
  std::vector<long long> reactions_;
  std::vector<Seen> seen_, seenNow_;  // by creation
  std::vector<const FlyingObject*> flyingNow_;
};

}  // namespace zel
