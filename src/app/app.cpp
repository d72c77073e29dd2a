#include "app/app.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "app/background_sounds.h"
#include "app/dump.h"
#include "app/watch_session.h"
#include "core/game.h"
#include "core/modes.h"
#include "core/settings.h"
#include "gameplay/sounds.h"
#include "menus/links.h"
#include "engine/errors.h"
#include "engine/excerpt.h"
#include "engine/frame_pacing.h"
#include "hosts/headless/headless_canvas.h"
#include "engine/http.h"
#include "services/curl_http.h"
#include "engine/platform_record.h"
#include "engine/question.h"
#include "services/modal_question.h"
#include "engine/recording_canvas.h"
#include "hosts/desktop/desktop_host.h"
#include "hosts/desktop/message_box.h"
#include "hosts/desktop/picture_decoder.h"
#include "hosts/desktop/sdl_share.h"
#include "hosts/desktop/system_paths.h"
#include "engine/services.h"
#include "engine/share_sheet.h"
#include "services/sqlite_leaderboard.h"
#include "engine/text_entry.h"
#include "engine/url_opener.h"
#include "services/desktop_url_opener.h"
#include "engine/world.h"
#include "replay/online_scores.h"
#include "replay/replay_shelf.h"
#include "replay/replay_verdict.h"
#include "replay/run_recorder.h"
#include "sim/asset_location.h"
#include "sim/input_script.h"
#include "sim/wiring.h"

namespace zel {

namespace {

std::string fromEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The pictures beside the program as installed, wherever it was copied to,
// or those of the source folder when it runs from its build folder.
std::string assetsDir() {
  return gameAssetsDir();
}

std::string fontPath() {
  const std::string own = fromEnv("ZELVORO_FONT_FILE");
  return chooseFont(own, own.empty() ? systemBoldFont("DejaVu Sans") : "", ZELVORO_FONT);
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

// Real HTTP, pictures decoded on its worker. A headless run waits for each
// answer before the step after its request, so a seed and a script replay
// the same whatever the network's speed; the window never waits.
std::unique_ptr<HttpService> makeHttp(bool headless, Log* log) {
  try {
    auto decoder = std::make_shared<PngDecoder>();
    auto decode = [decoder](const std::string& bytes, std::string& why) {
      return decoder->decode(bytes, why);
    };
    return std::make_unique<CurlHttp>(decode, log, headless);
  } catch (const std::exception& e) {
    if (log) log->line(std::string("http: ") + e.what() + "; working offline");
    return std::make_unique<OfflineHttp>();
  }
}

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
  std::unique_ptr<HttpService> http;
  SpriteAtlas atlas;
  TextEntry textEntry;  // outlives the entities that type into it
  std::string font;     // looked up once: the window and the screenshot share it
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
    if (!name) return;
    if (const std::optional<std::string> bytes = shelf->read(*name))
      queueForScoreServer(*world, *name, *bytes);
    if (r.result.end != "game_over") return;
    const GameState& s = game->state;
    const ModeInfo* mode = modeNumbered(r.header.mode);
    if (!mode) return;
    const long long best = s.*mode->best;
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

    font = fontPath();
    if (std::ifstream probe(font); !probe) throw AssetError("missing font: " + excerpt(font));
    atlas.load(assetsDir());

    // One process per data folder, before anything in it is opened: a second
    // one would write its stale record over the first one's newer saves.
    folder = storage->claim();

    if (o.headless) {
      // The recording sink keeps names, not samples: nothing to synthesise.
      sound = std::make_unique<RecordingSound>();
      for (const SoundRecipe& r : gameSoundRecipes()) sound->add(r.name, {});
    } else {
      // Made while the window opens; the desktop host connects the device later.
      sound = std::make_unique<BackgroundSounds>(gameSoundRecipes());
    }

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
    http = makeHttp(o.headless, log.get());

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
    services.http = http.get();
    services.textEntry = &textEntry;
    world = std::make_unique<World>(services, kCanvasWidth, kCanvasHeight);
    world->setSliding(!o.headless);  // headless frames are drawn at whole steps
    game = std::make_unique<Game>(*world, std::move(settings));
    game->seed = o.seed;
    game->startScreen = o.startScreen;
    game->startMode = o.mode;
    // Back from watching a replay of the command line leads to the menu.
    if (!o.replayFile.empty()) game->startScreen = "menu";
    wireGame(*world, *game);
    wireOnlineScores(*game);
    shelf = std::make_unique<ReplayShelf>(*storage, log.get());
    recorder = std::make_unique<RunRecorder>(*world, *game, ZELVORO_VERSION);
    recorder->onRunFinished = [this](const Replay& r) { keepReplay(r); };
  }
};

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
  // Drawing changes nothing a step reads, so only the frame written out is
  // drawn: the last one, into the PNG canvas for a screenshot, else into
  // the recording canvas, which keeps the drawing code run by every launch.
  std::size_t next = 0;
  for (long long step = 1; step <= *o.steps && !world.finished(); ++step) {
    for (; next < script.size() && script[next].step == step; ++next)
      runner.queueInput(script[next].event);
    runner.step();
  }
  if (o.screenshotFile.empty()) {
    RecordingCanvas lastFrame;
    runner.draw(lastFrame);
  }
  runner.finishLaunch();

  if (!o.screenshotFile.empty()) {
    // The simulated window as it is now: a script may have resized it.
    HeadlessCanvas canvas(l.atlas, l.font, l.device.windowWidth, l.device.windowHeight);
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

int runWindow(const Options& o, Launch& l, std::chrono::steady_clock::time_point launched) {
  std::optional<FrameLog> frames;
  if (!o.frameStatsFile.empty()) {
    try {
      frames.emplace(o.frameStatsFile, launched);
    } catch (const std::runtime_error& e) {
      throw UsageError(e.what());
    }
  }
  DesktopOptions d;
  d.frameLog = frames ? &*frames : nullptr;
  if (o.windowGiven) {
    d.width = o.windowWidth;
    d.height = o.windowHeight;
  }
  d.fullscreen = o.fullscreen;
  d.log = l.log.get();
  d.textEntry = &l.textEntry;
  auto& sound = static_cast<BackgroundSounds&>(*l.sound);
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
  const int code = runDesktop(session, l.device, l.atlas, l.font, d,
                              [&](SoundService& real) { sound.connect(real); });
  l.recorder->finishLaunch();
  l.game->watchReplay = nullptr;
  sound.disconnect();
  if (frames && !frames->finish())
    std::cerr << "zelvoro: --frame-stats: cannot write " << excerpt(o.frameStatsFile) << "\n";
  return code;
}

}  // namespace

int runApp(const Options& o, std::chrono::steady_clock::time_point launched) {
  if (o.verify) return verifyReplayFile(o.replayFile, std::cout);
  try {
    Launch launch;
    launch.build(o);
    return o.headless ? runHeadless(o, launch) : runWindow(o, launch, launched);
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
