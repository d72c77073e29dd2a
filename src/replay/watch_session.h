#pragma once

#include <memory>
#include <string>

#include "engine/runner.h"
#include "replay/replay_playback.h"
#include "replay/run_recorder.h"

namespace zel {

// What the window runs: the launch's own game (through its recorder) or,
// while one is watched, a replay. The game stands still while a replay
// plays and goes on where it was when the replay is done; it still hears
// of the window's new sizes meanwhile.
class WatchSession : public Runner {
 public:
  WatchSession(RunRecorder& live, const SpriteAtlas& atlas, Log* log)
      : live_(live), atlas_(atlas), log_(log) {}

  // Starts watching the replay in `bytes` at the next step; false, with one
  // line in `why`, for a file the reader refuses or a run that cannot begin.
  bool watch(std::string_view bytes, std::string& why);
  bool watching() const { return playback_ != nullptr; }

  void queueInput(const InputEvent& e) override;
  void step() override;
  void draw(Canvas& canvas) override;
  void drawAt(Canvas& canvas, double fraction) override;
  bool inMotion() const override;
  void pointerAt(double x, double y) override;
  bool finished() const override { return live_.finished(); }
  ViewRect view() const override;

 private:
  RunRecorder& live_;
  const SpriteAtlas& atlas_;
  Log* log_;
  std::unique_ptr<ReplayPlayback> playback_;
};

}  // namespace zel
