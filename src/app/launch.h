#pragma once

// One launch of the game, the same on every host: the services wired into a
// world, the game and its subsystems, the replays kept of every run (and
// queued for the score server), watching a kept one, and then the host's
// own loop. A host gives only what differs between the places the game runs
// (hosts/host.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/game.h"
#include "engine/platform_record.h"
#include "engine/question.h"
#include "engine/services.h"
#include "engine/sprite.h"
#include "engine/text_entry.h"
#include "engine/world.h"
#include "hosts/host.h"
#include "replay/replay_shelf.h"
#include "replay/run_recorder.h"
#include "replay/watch_session.h"
#include "services/modal_question.h"

namespace zel {

// What the player (or the page) asked this launch for.
struct LaunchChoices {
  // A settings file named on the command line; it must read cleanly.
  std::string settingsFile;
  // Without one, the data folder's settings.json where there is one (a
  // damaged one falls back to the built-in settings); else the built-ins.
  bool settingsFromDataFolder = true;
  std::optional<std::uint64_t> seed;
  std::string startScreen;
  std::optional<int> startMode;
  // A replay is watched before the game (Launch::watch), and Back from it
  // leads to the menu.
  bool watchesFirst = false;
};

class Launch {
 public:
  // Builds everything, in the order it must be built; throws UsageError for
  // a bad settings file, AssetError for a missing picture or font,
  // DataFolderBusy when another process holds the data folder.
  Launch(Host& host, const LaunchChoices& choices);
  // Entities end before the game context they point into.
  ~Launch();
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  // Starts watching the replay in `bytes` at the first step; false, with
  // one line in `why`, for a file the reader refuses.
  bool watch(std::string_view bytes, std::string& why) { return session_->watch(bytes, why); }
  // The host's loop; its exit code.
  int run();

  World& world() { return *world_; }
  Game& game() { return *game_; }
  Log& log() { return *log_; }

 private:
  // A run has ended: its replay goes on the shelf, and a game over that
  // reached the mode's best gives that leaderboard row its replay.
  void keepReplay(const Replay& r);

  Host& host_;
  Device device_;
  Random rng_;
  Random fxRng_;
  std::unique_ptr<Log> log_;
  std::unique_ptr<Storage> storage_;
  FolderLock folder_;  // held until everything after it has ended
  HostServices outside_;
  // The ways out, each behind the wrapper that records what it did for the
  // state dump.
  PlatformRecord record_;
  std::unique_ptr<UrlOpener> urls_;
  std::unique_ptr<ShareSheet> share_;
  ModalQuestion question_;
  SpriteAtlas atlas_;
  TextEntry textEntry_;  // outlives the entities that type into it
  std::unique_ptr<World> world_;
  std::unique_ptr<Game> game_;
  std::unique_ptr<ReplayShelf> shelf_;
  std::unique_ptr<RunRecorder> recorder_;
  std::unique_ptr<WatchSession> session_;
};

}  // namespace zel
