#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/game.h"
#include "core/run_observer.h"
#include "platform/device.h"
#include "platform/services.h"
#include "platform/sound.h"
#include "platform/world.h"
#include "replay/replay_file.h"

namespace zel {

// The sprite manifest of the game's own assets folder ($ZELVORO_ASSETS, else
// the one the build names), read once and shared read-only by every replay
// simulation of the process. Throws AssetError when it cannot be read.
const SpriteAtlas& replayAtlas();

// A world of its own that plays one replay's run again: the game as
// launched, on nothing (no data folder, log, sound, network), started
// straight on the game screen from the state the replay's header gives, with
// the run's seed. Each step feeds the run's events for that step. Nothing is
// shared with any other simulation, so many can run at once on threads.
class ReplaySim : private RunObserver {
 public:
  ReplaySim(const Replay& replay, const SpriteAtlas& atlas);
  ~ReplaySim() override;
  ReplaySim(const ReplaySim&) = delete;
  ReplaySim& operator=(const ReplaySim&) = delete;

  // Runs the start-up until the run begins. False, with one line in `why`,
  // when the header's start state is not one the game can hold or the run
  // never begins.
  bool begin(std::string& why);

  // Runs the run's next step (its events first). After the run has ended,
  // the world goes on (the menu) without events.
  void step();
  long long runStep() const { return runStep_; }
  bool runOn() const { return active_; }
  // The run's step in which it ended (0 while it is on).
  long long endedAt() const { return endedAt_; }
  const std::string& endReason() const { return endReason_; }

  // The run's figures as it ended (or as they stand while it is on).
  long long score() const;
  long long firstEndScore() const;
  long long stars() const;
  int continues() const { return continues_; }
  std::uint64_t hash() const;

  World& world() { return *world_; }
  Game& game() { return *game_; }

 private:
  void screenEntering(Game& game, std::string_view screen) override;
  void runStarting(Game& game) override;
  void runStarted(Game& game, unsigned long long runSeed) override;
  void runEnded(Game& game, bool gameOver) override;
  void continueBought(Game& game) override;
  void endRun(Game& game, const char* reason);

  class NoSound : public SoundService {
   public:
    void add(const std::string&, const Pcm&) override {}
    void play(const std::string&) override {}
  };

  const Replay& replay_;
  Device device_;
  Random rng_;
  Random fxRng_;
  NullLog log_;
  Storage storage_ = Storage::nowhere();
  NoSound sound_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Game> game_;

  std::string startError_;
  bool active_ = false;
  bool started_ = false;
  bool gameOver_ = false;
  bool backThisStep_ = false;
  std::uint64_t startStep_ = 0;
  long long runStep_ = 0;
  long long endedAt_ = 0;
  std::string endReason_;
  std::size_t next_ = 0;  // the next event
  long long endScore_ = 0;
  long long endStars_ = 0;
  std::optional<long long> firstEnd_;
  int continues_ = 0;
};

}  // namespace zel
