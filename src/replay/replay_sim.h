#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/run_observer.h"
#include "engine/device.h"
#include "engine/services.h"
#include "engine/sound.h"
#include "engine/world.h"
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
//
// One simulation plays run after run: load() puts the world, the game and
// everything the last run left back as a new simulation has them, keeping
// only what no run can tell from new (the buffers' room, the type tables
// and, once asked to keep them, the records decoded from the last headers).
class ReplaySim : private RunObserver {
 public:
  // Holds no run until load().
  explicit ReplaySim(const SpriteAtlas& atlas);
  // Under the first rules rulesToTry gives the replay, or this build's own
  // where it can play none of its.
  ReplaySim(const Replay& replay, const SpriteAtlas& atlas);
  ReplaySim(const Replay& replay, const SpriteAtlas& atlas, const Rules& rules);
  ~ReplaySim() override;
  ReplaySim(const ReplaySim&) = delete;
  ReplaySim& operator=(const ReplaySim&) = delete;

  // Makes this the simulation of `replay`, which it reads until the next
  // load or unload: a world and a game as new, not yet started, playing by
  // `rules`.
  void load(const Replay& replay, const Rules& rules);
  // Ends the run's world and game at once, not at the next load: what a run
  // made is then freed before the next file is read, as when a simulation
  // is dropped, so the next run's memory is laid out as a new one's.
  void unload();
  const SpriteAtlas& atlas() const { return atlas_; }
  // Keeps each header's achievement records as decoded, for the next runs
  // (worth it where many runs are played: a player's records mostly stay).
  void keepDecodedRecords() { keepDecoded_ = true; }

  // Runs the start-up until the run begins. False, with one line in `why`,
  // when the header's start state is not one the game can hold or the run
  // never begins.
  bool begin(std::string& why);

  // Runs the run's next step (its events first). After the run has ended,
  // the world goes on (the menu) without events.
  void step();
  long long runStep() const { return run_.runStep; }
  bool runOn() const { return run_.active; }
  // The run's step in which it ended (0 while it is on).
  long long endedAt() const { return run_.endedAt; }
  const std::string& endReason() const { return run_.endReason; }

  // The run's figures as it ended (or as they stand while it is on).
  long long score() const;
  long long firstEndScore() const;
  long long stars() const;
  int continues() const { return run_.continues; }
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

  // The header's achievement records as the game holds them, from the
  // last runs: a record equal in every byte to the one at its place then
  // is taken from here instead of decoded again.
  struct DecodedRecord {
    nlohmann::json source;
    AS_record record;
  };
  // Puts the start state of the replay's header into the game; the reason
  // when it is not one the game could have been in.
  const char* applyStart(Game& game);
  const char* startRecords(const nlohmann::json& list, std::vector<AS_record>& out);

  const SpriteAtlas& atlas_;
  const Replay* replay_ = nullptr;
  Device device_;
  Random rng_;
  Random fxRng_;
  NullLog log_;
  Storage storage_ = Storage::nowhere();
  NoSound sound_;
  std::unique_ptr<World> world_;
  std::optional<Game> game_;
  std::vector<DecodedRecord> decoded_;
  bool keepDecoded_ = false;

  // What the current run has come to; a new one for each load.
  struct Run {
    std::string startError;
    bool active = false;
    bool started = false;
    bool gameOver = false;
    bool backThisStep = false;
    std::uint64_t startStep = 0;
    long long runStep = 0;
    long long endedAt = 0;
    std::string endReason;
    std::size_t next = 0;  // the next event
    long long endScore = 0;
    long long endStars = 0;
    std::optional<long long> firstEnd;
    int continues = 0;
  };
  Run run_;
};

}  // namespace zel
