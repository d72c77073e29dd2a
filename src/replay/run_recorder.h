#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/game.h"
#include "core/run_observer.h"
#include "engine/runner.h"
#include "replay/recorded_events.h"
#include "replay/replay_file.h"

namespace zel {

// The UTC time as ISO 8601 ("2026-12-23T20:51:26Z"): the date of a replay.
std::string utcNow();

// What a run starts from beyond its seed, mode, display, pattern and stars
// (ReplayHeader::start), taken from the game as it stands.
nlohmann::json runStartState(const Game& game);

// Records every run of a launch. It stands between the host and the world:
// every event the host queues passes through it (pointer positions kept to
// the view, so every recorded one is on it) and is kept, with the run's step
// it takes effect in, while a run is on; after every 30th step of a run it
// keeps the state hash. When a run ends (its game-over dialog opens, any
// screen is entered after it, or finishLaunch) `onRunFinished` gets the whole
// replay.
class RunRecorder : public Runner, public RunObserver {
 public:
  RunRecorder(World& world, Game& game, std::string gameVersion);
  ~RunRecorder() override;
  RunRecorder(const RunRecorder&) = delete;
  RunRecorder& operator=(const RunRecorder&) = delete;

  std::function<void(const Replay&)> onRunFinished;
  std::function<std::string()> clock = utcNow;  // the header's date only

  // The launch ends (the window closed, the headless steps done): a run
  // still on ends as "closed".
  void finishLaunch();
  bool runOn() const { return active_; }
  // The run's events kept so far (none between runs).
  const RecordedEvents& events() const { return events_; }

  void queueInput(const InputEvent& e) override;
  void step() override;
  void draw(Canvas& canvas) override;
  void drawAt(Canvas& canvas, double fraction) override;
  bool inMotion() const override;
  void pointerAt(double x, double y) override;
  bool finished() const override;
  ViewRect view() const override;

  void screenEntering(Game& game, std::string_view screen) override;
  void runStarted(Game& game, unsigned long long runSeed) override;
  void runEnded(Game& game, bool gameOver) override;
  void continueBought(Game& game) override;

 private:
  void finishRun(const char* reason);

  World& world_;
  Game& game_;
  std::string version_;
  int displayW_;
  int displayH_;
  bool active_ = false;
  std::uint64_t startStep_ = 0;
  Replay run_;  // its events stay in events_ until the run ends
  RecordedEvents events_;
  bool ended_ = false;       // a dialog ended the run
  bool backQueued_ = false;  // Back was queued for the coming step
  bool backThisStep_ = false;
};

}  // namespace zel
