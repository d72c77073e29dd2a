#include "app/app.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/dump.h"
#include "app/input_script.h"
#include "app/watch_session.h"
#include "app/wiring.h"
#include "core/game.h"
#include "core/settings.h"
#include "gameplay/sounds.h"
#include "menus/links.h"
#include "platform/errors.h"
#include "platform/excerpt.h"
#include "platform/headless/headless_canvas.h"
#include "platform/leaderboard_service.h"
#include "platform/platform_record.h"
#include "platform/question.h"
#include "platform/recording_canvas.h"
#include "platform/sdl/desktop_host.h"
#include "platform/sdl/message_box.h"
#include "platform/sdl/sdl_share.h"
#include "platform/services.h"
#include "platform/share_sheet.h"
#include "platform/url_opener.h"
#include "platform/world.h"
#include "replay/replay_shelf.h"
#include "replay/replay_verdict.h"
#include "replay/run_recorder.h"

namespace zel {

namespace {

std::string assetsDir() {
  if (const char* env = std::getenv("ZELVORO_ASSETS"); env && *env) return env;
  return ZELVORO_ASSETS_DIR;
}

std::string fontPath() {
  if (const char* env = std::getenv("ZELVORO_FONT_FILE"); env && *env) return env;
  return ZELVORO_FONT;
}

std::unique_ptr<Log> openLog(const std::string& target) {
  if (target.empty()) return std::make_unique<NullLog>();
  if (target == "-") return StreamLog::toStderr();
  try {
    return StreamLog::toFile(target);
  } catch (const std::runtime_error& e) {
    throw UsageError(e.what());
  }
}

Settings chooseSettings(const Options& o, const std::string& dataDir) {
  if (!o.settingsFile.empty()) return loadSettings(o.settingsFile);
  const std::string own = (std::filesystem::path(dataDir) / "settings.json").string();
  std::error_code ec;
  if (!std::filesystem::exists(own, ec)) return Settings{};
  try {
    return loadSettings(own);
  } catch (const UsageError& e) {
    // A damaged settings file of the player's own must not stop the game.
    std::cerr << "zelvoro: " << lineSafe(e.what()) << "; using the built-in addresses\n";
    return Settings{};
  }
}

// The window's sound service is made by the desktop host once the window
// exists; the world is built before that, so it talks to this switch, which
// forwards to the real service as soon as there is one.
class SoundSwitch : public SoundService {
 public:
  void add(const std::string& name, const Pcm& samples) override {
    if (target_)
      target_->add(name, samples);
    else
      early_.emplace_back(name, samples);
  }
  void play(const std::string& name) override {
    if (target_) target_->play(name);
  }
  void connect(SoundService& target) {
    target_ = &target;
    for (auto& [name, pcm] : early_) target_->add(name, pcm);
    early_.clear();
  }
  void disconnect() { target_ = nullptr; }

 private:
  SoundService* target_ = nullptr;
  std::vector<std::pair<std::string, Pcm>> early_;
};

// Everything one launch owns, in the order it must be built and torn down.
struct Launch {
  Device device;
  Random rng;
  Random fxRng;
  std::unique_ptr<Log> log;
  std::unique_ptr<Storage> storage;
  FolderLock folder;  // held until everything after it has ended
  std::unique_ptr<SoundService> sound;
  // The opener and the share sheet of this mode, each behind the wrapper
  // that records what it did for the state dump.
  PlatformRecord record;
  std::unique_ptr<UrlOpener> systemUrls;
  std::unique_ptr<ShareSheet> systemShare;
  std::unique_ptr<UrlOpener> urls;
  std::unique_ptr<ShareSheet> share;
  ModalQuestion question;
  std::unique_ptr<LeaderboardService> leaderboard;
  SpriteAtlas atlas;
  std::unique_ptr<World> world;
  std::unique_ptr<Game> game;
  std::unique_ptr<ReplayShelf> shelf;
  std::unique_ptr<RunRecorder> recorder;

  // Entities end before the game context they point into.
  ~Launch() {
    recorder.reset();
    world.reset();
    game.reset();
  }

  // A run has ended: its replay goes on the shelf, and a game over that
  // reached the mode's best gives that leaderboard row its replay.
  void keepReplay(const Replay& r) {
    const std::optional<std::string> name = shelf->keep(r);
    if (!name || r.result.end != "game_over") return;
    const GameState& s = game->state;
    const long long best = r.header.mode == kModeKamikaze ? s.highScoreZ
                           : r.header.mode == kModeRush   ? s.highScoreR
                                                          : s.highScoreC;
    if (r.result.score == best)
      leaderboard->attachReplay(leaderboardFor(r.header.mode), best, *name);
  }

  void build(const Options& o) {
    device.windowWidth = device.displayWidth = o.windowWidth;
    device.windowHeight = device.displayHeight = o.windowHeight;
    log = openLog(o.logTarget);
    const std::string dataDir = o.dataDir.empty() ? Storage::defaultDir() : o.dataDir;
    storage = std::make_unique<Storage>(dataDir, log.get());
    Settings settings = chooseSettings(o, dataDir);

    const std::string font = fontPath();
    if (std::ifstream probe(font); !probe) throw AssetError("missing font: " + excerpt(font));
    atlas.load(assetsDir());

    // One process per data folder, before anything in it is opened: a second
    // one would write its stale record over the first one's newer saves.
    folder = storage->claim();

    if (o.headless)
      sound = std::make_unique<RecordingSound>();
    else
      sound = std::make_unique<SoundSwitch>();
    registerGameSounds(*sound);

    // A headless run opens nothing and leaves the clipboard alone, but keeps
    // its scores like the window does.
    if (o.headless) {
      systemUrls = std::make_unique<RecordingUrlOpener>();
      systemShare = std::make_unique<RecordingShareSheet>();
    } else {
      systemUrls = std::make_unique<DesktopUrlOpener>();
      systemShare = std::make_unique<SdlShareSheet>();
    }
    urls = std::make_unique<RecordedUrlOpener>(*systemUrls, record);
    share = std::make_unique<RecordedShareSheet>(*systemShare, record);
    leaderboard = std::make_unique<SqliteLeaderboard>(dataDir, log.get());

    Services services;
    services.rng = &rng;
    services.fxRng = &fxRng;
    services.log = log.get();
    services.storage = storage.get();
    services.sound = sound.get();
    services.device = &device;
    services.atlas = &atlas;
    services.urls = urls.get();
    services.share = share.get();
    services.leaderboard = leaderboard.get();
    services.question = &question;
    world = std::make_unique<World>(services, kCanvasWidth, kCanvasHeight);
    game = std::make_unique<Game>(*world, std::move(settings));
    game->seed = o.seed;
    game->startScreen = o.startScreen;
    game->startMode = o.mode;
    // Back from watching a replay of the command line leads to the menu.
    if (!o.replayFile.empty()) game->startScreen = "menu";
    wireGame(*world, *game);
    shelf = std::make_unique<ReplayShelf>(*storage, log.get());
    recorder = std::make_unique<RunRecorder>(*world, *game, ZELVORO_VERSION);
    recorder->onRunFinished = [this](const Replay& r) { keepReplay(r); };
  }
};

// A replay file's bytes; one byte past the largest a replay may be is read,
// so a larger file is refused without reading it all.
std::string readReplayFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read replay " + excerpt(path));
  std::string data(kReplayMaxBytes + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (in.bad()) throw UsageError("cannot read replay " + excerpt(path));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

bool writeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  out.flush();
  return static_cast<bool>(out);
}

int runHeadless(const Options& o, Launch& l) {
  std::vector<ScriptEvent> script;
  if (!o.inputFile.empty()) script = loadInputScript(o.inputFile);

  World& world = *l.world;
  RunRecorder& runner = *l.recorder;
  world.start();
  // Drawing every frame keeps the drawing code honest; the recording canvas
  // costs next to nothing. The PNG canvas draws only the last frame.
  RecordingCanvas frames;
  std::size_t next = 0;
  for (long long step = 1; step <= *o.steps && !world.finished(); ++step) {
    for (; next < script.size() && script[next].step == step; ++next)
      runner.queueInput(script[next].event);
    runner.step();
    runner.draw(frames);
  }
  runner.finishLaunch();

  if (!o.screenshotFile.empty()) {
    // The simulated window as it is now: a script may have resized it.
    HeadlessCanvas canvas(l.atlas, fontPath(), l.device.windowWidth, l.device.windowHeight);
    world.draw(canvas);
    std::string error;
    if (!canvas.savePng(o.screenshotFile, &error))
      // SDL's message may repeat the path in full.
      throw UsageError("cannot write screenshot " + excerpt(o.screenshotFile) + ": " +
                       excerpt(error));
  }
  if (!o.dumpFile.empty() &&
      !writeFile(o.dumpFile, dumpState(world, *l.game, l.record).dump(1) + "\n"))
    throw UsageError("cannot write state dump " + excerpt(o.dumpFile));
  return 0;
}

int runWindow(const Options& o, Launch& l) {
  DesktopOptions d;
  if (o.windowGiven) {
    d.width = o.windowWidth;
    d.height = o.windowHeight;
  }
  d.fullscreen = o.fullscreen;
  d.log = l.log.get();
  auto& sound = static_cast<SoundSwitch&>(*l.sound);
  WatchSession session(*l.recorder, l.atlas, l.log.get());
  l.game->watchReplay = [&](const std::string& name) {
    std::string why = "it is no longer kept";
    const std::optional<std::string> bytes = l.shelf->read(name);
    if (bytes && session.watch(*bytes, why)) return true;
    l.log->line("cannot watch the replay " + excerpt(name) + ": " + why);
    return false;
  };
  if (!o.replayFile.empty()) {
    std::string why;
    if (!session.watch(readReplayFile(o.replayFile), why))
      throw UsageError("cannot watch " + excerpt(o.replayFile) + ": " + why);
  }
  l.world->start();
  const int code = runDesktop(session, l.device, l.atlas, fontPath(), d,
                              [&](SoundService& real) { sound.connect(real); });
  l.recorder->finishLaunch();
  l.game->watchReplay = nullptr;
  sound.disconnect();
  return code;
}

// Checks a replay by re-simulating it: one line of JSON on stdout; 0 when it
// agrees, 1 when it differs, 2 when the file is refused.
int runVerify(const Options& o) {
  ReplayVerdict v;
  try {
    v = verifyReplay(readReplayFile(o.replayFile));
  } catch (const UsageError& e) {
    v.kind = ReplayVerdict::Kind::refused;
    v.error = e.what();
  }
  std::cout << verdictJson(v) << "\n";
  switch (v.kind) {
    case ReplayVerdict::Kind::ok:
      return 0;
    case ReplayVerdict::Kind::diverged:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

int runApp(const Options& o) {
  if (o.verify) return runVerify(o);
  try {
    Launch launch;
    launch.build(o);
    return o.headless ? runHeadless(o, launch) : runWindow(o, launch);
  } catch (const UsageError& e) {
    std::cerr << "zelvoro: " << lineSafe(e.what()) << "\n";
    return 2;
  } catch (const DataFolderBusy& e) {
    std::cerr << "zelvoro: " << e.what() << "\n";
    // A second launch from a desktop icon has no terminal to read.
    if (!o.headless) showErrorBox("Zelvoro", e.what());
    return 1;
  } catch (const AssetError& e) {
    std::cerr << "zelvoro: " << lineSafe(e.what()) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "zelvoro: " << lineSafe(e.what()) << "\n";
    return 1;
  }
}

}  // namespace zel
