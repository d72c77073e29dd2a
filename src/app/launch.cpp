/*
 * Assembles one game on a given host and takes it down again. The constructor opens the log and
 * storage, claims the data folder, connects the host's services, then builds world, game, replay
 * shelf, recorder and watch session, each needing earlier ones. run() starts the world and hands
 * it all to the host's loop, while callbacks on the recorder and the game lead back here to keep
 * finished runs and to replay kept ones.
 */
#include "app/launch.h"

#include <filesystem>
#include <iostream>

#include "core/modes.h"
#include "core/settings.h"
#include "engine/errors.h"
#include "engine/excerpt.h"
#include "menus/links.h"
#include "replay/online_scores.h"
#include "sim/wiring.h"

namespace zel {

namespace {

// A file named by the caller wins and its errors pass through; only the data folder's own file may
// fail quietly into the defaults.
Settings chooseSettings(const LaunchChoices& c, const std::string& dataDir) {
  if (!c.settingsFile.empty()) return loadSettings(c.settingsFile);
  if (!c.settingsFromDataFolder) return Settings{};
  const std::string own = (std::filesystem::path(dataDir) / "settings.json").string();
  std::error_code ec;
  // The error_code form does not throw for a path that cannot be examined; that case counts as no
  // file.
  if (!std::filesystem::exists(own, ec)) return Settings{};
  try {
    return loadSettings(own);
  } catch (const UsageError& e) {
    // A damaged settings file of the player's own must not stop the game.
    std::cerr << "zelvoro: " << lineSafe(e.what()) << "; using the built-in addresses\n";
    return Settings{};
  }
}

}  // namespace

Launch::Launch(Host& host, const LaunchChoices& choices) : host_(host) {
  log_ = host.openLog();
  const std::string dataDir = host.dataDir();
  storage_ = std::make_unique<Storage>(dataDir, log_.get());
  Settings settings = chooseSettings(choices, dataDir);
  host.prepare(device_);
  atlas_.load(host.assetsDir());
  // One process per data folder, before anything in it is opened: a second
  // one would write its stale record over the first one's newer saves.
  folder_ = storage_->claim();
  outside_ = host.connect(*storage_, *log_);
  // The wrappers refer to the host's opener and sheet, so outside_ has to be filled first and stay
  // in place.
  urls_ = std::make_unique<RecordedUrlOpener>(*outside_.urls, record_);
  share_ = std::make_unique<RecordedShareSheet>(*outside_.share, record_);

  Services services;
  services.rng = &rng_;
  services.fxRng = &fxRng_;
  services.log = log_.get();
  services.storage = storage_.get();
  services.sound = outside_.sound.get();
  services.device = &device_;
  services.atlas = &atlas_;
  services.urls = urls_.get();
  services.share = share_.get();
  services.leaderboard = outside_.leaderboard.get();
  services.question = &question_;
  services.http = outside_.http.get();
  services.textEntry = &textEntry_;
  world_ = std::make_unique<World>(services, kCanvasWidth, kCanvasHeight);
  world_->setSliding(host.slidesBetweenSteps());
  game_ = std::make_unique<Game>(*world_, std::move(settings));
  game_->seed = choices.seed;
  game_->startScreen = choices.startScreen;
  game_->startMode = choices.startMode;
  // Back from watching a replay given at the start leads to the menu.
  if (choices.watchesFirst) game_->startScreen = "menu";
  wireGame(*world_, *game_);
  // Runs go to the score server only once the player turns posting on.
  wireOnlineScores(*game_);
  shelf_ = std::make_unique<ReplayShelf>(*storage_, log_.get());
  recorder_ = std::make_unique<RunRecorder>(*world_, *game_, ZELVORO_VERSION);
  recorder_->onRunFinished = [this](const Replay& r) { keepReplay(r); };
  session_ = std::make_unique<WatchSession>(
      *recorder_, atlas_, outside_.watchLog ? outside_.watchLog.get() : log_.get());
  if (host.showsReplays()) {
    game_->watchReplay = [this](const std::string& name) {
      // This text is logged only when the shelf has no bytes, since watch() is then not called to
      // give its own reason.
      std::string why = "it is no longer kept";
      const std::optional<std::string> bytes = shelf_->read(name);
      if (bytes && session_->watch(*bytes, why)) return true;
      log_->line("cannot watch the replay " + excerpt(name) + ": " + why);
      return false;
    };
  }
}

// The callback goes first because it uses session_. The session was built on the recorder, and the
// recorder on the world and game, so they end in that order.
Launch::~Launch() {
  if (game_) game_->watchReplay = nullptr;
  session_.reset();
  recorder_.reset();
  world_.reset();
  game_.reset();
}

int Launch::run() {
  world_->start();
  RunningGame running{*world_, *game_,     *recorder_, *session_, device_,
                      atlas_,  textEntry_, record_,    *log_};
  return host_.run(running);
}

// Reads the replay back from the shelf, so the bytes queued are the ones stored under that name.
// If the shelf gives no name, nothing is queued or attached.
void Launch::keepReplay(const Replay& r) {
  const std::optional<std::string> name = shelf_->keep(r);
  if (!name) return;
  if (const std::optional<std::string> bytes = shelf_->read(*name))
    queueForScoreServer(*world_, *name, *bytes);
  if (r.result.end != "game_over") return;
  const GameState& s = game_->state;
  const ModeInfo* mode = modeNumbered(r.header.mode);
  if (!mode) return;
  const long long best = s.*mode->best;
  // Equality works only if the best already counts this run: with a best of 1200, a score of 900
  // attaches nothing and 1200 does, even when it ties an earlier run.
  if (r.result.score == best)
    outside_.leaderboard->attachReplay(leaderboardFor(r.header.mode), best, *name);
}

}  // namespace zel
