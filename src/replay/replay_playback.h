#pragma once

#include <memory>
#include <string>

#include "engine/runner.h"
#include "replay/replay_file.h"
#include "replay/replay_sim.h"

namespace zel {

// Watching a replay: its run played again in a world of its own at the
// run's own pace, with a small "REPLAY" mark. The watcher's input is not the
// run's: only Back (stop watching) and Forward (4x, again 1x) count. Done
// once the run has ended as it did (its game-over dialog shown for a
// moment, say), or after its last step.
class ReplayPlayback : public Runner {
 public:
  static constexpr int kFastSteps = 4;
  // How long a game-over dialog shows at the end of a replay: two seconds.
  static constexpr int kGameOverSteps = 60;

  // Played under `rules`; a `notice` shows under the mark all along.
  ReplayPlayback(Replay replay, const SpriteAtlas& atlas, const Rules& rules,
                 std::string notice = {});
  // Starts the run; false, with one line in `why`, when it cannot begin.
  bool begin(std::string& why);
  bool done() const { return done_; }
  int speed() const { return speed_; }
  // The replay's checkpoints the run has reached so far with the same state,
  // and the step of the first one it reached with another (0: none yet): a
  // watcher sees whether the run played here is the one recorded.
  int checkpointsEqual() const { return checkpointsEqual_; }
  long long divergedAt() const { return divergedAt_; }

  void queueInput(const InputEvent& e) override;
  void step() override;
  void draw(Canvas& canvas) override;
  void drawAt(Canvas& canvas, double fraction) override;
  bool inMotion() const override;
  void pointerAt(double x, double y) override;
  bool finished() const override { return done_; }
  ViewRect view() const override;

 private:
  Replay replay_;
  std::unique_ptr<ReplaySim> sim_;
  std::string notice_;
  int speed_ = 1;
  bool done_ = false;
  int afterEnd_ = 0;  // steps shown after a game over
  std::size_t nextCheckpoint_ = 0;
  int checkpointsEqual_ = 0;
  long long divergedAt_ = 0;
};

}  // namespace zel
