// The game in a browser page: what runApp does for the window, with the
// browser's host. The page (boot.js) has loaded the pictures, the font and
// the data folder before this runs, and passes:
//   --data DIR      the data folder, kept in IndexedDB by the page
//   --server URL    the score server (the page's own origin); none: offline
//   --assets DIR    the folder holding sprites.json
//   --watch FILE    a replay to watch first (#watch=ID), fetched by the page
//   --log -         the debug log to the browser's console (the address has
//                   "?log"); without it the game logs nothing there
#include <emscripten/emscripten.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "achievements/AS_achievement_object.h"
#include "app/watch_session.h"
#include "core/game.h"
#include "core/modes.h"
#include "core/replay_limits.h"
#include "core/settings.h"
#include "dialogs/o_menu_button.h"
#include "dialogs/o_pause_button.h"
#include "gameplay/sounds.h"
#include "menus/links.h"
#include "menus/o_balls_controler.h"
#include "menus/o_button_common.h"
#include "engine/errors.h"
#include "engine/excerpt.h"
#include "services/file_leaderboard.h"
#include "engine/question.h"
#include "services/modal_question.h"
#include "engine/services.h"
#include "engine/sprite.h"
#include "engine/text_entry.h"
#include "hosts/web/web_canvas.h"
#include "hosts/web/web_host.h"
#include "hosts/web/web_http.h"
#include "hosts/web/web_imports.h"
#include "hosts/web/web_page.h"
#include "hosts/web/web_sound.h"
#include "engine/world.h"
#include "replay/online_scores.h"
#include "replay/replay_shelf.h"
#include "replay/run_recorder.h"
#include "sim/wiring.h"

namespace zel {

namespace {

// The page's console: the debug log of the browser.
class ConsoleLog : public Log {
 public:
  void line(std::string_view text) override {
    zel_page_log(text.data(), static_cast<int>(text.size()));
  }
};

struct PageArgs {
  std::string dataDir = "/zelvoro";
  std::string server;
  std::string assets = "assets";
  std::string watchFile;
  bool log = false;
};

PageArgs readArgs(int argc, char** argv) {
  PageArgs a;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--data")
      a.dataDir = value;
    else if (flag == "--server")
      a.server = value;
    else if (flag == "--assets")
      a.assets = value;
    else if (flag == "--watch")
      a.watchFile = value;
    else if (flag == "--log" && value == "-")
      a.log = true;
    else
      throw UsageError("unknown option " + excerpt(flag));
  }
  return a;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(kReplayMaxBytes + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

// Everything the page's game owns, for as long as the page is open.
struct PageLaunch {
  explicit PageLaunch(bool logToConsole)
      : logTarget(logToConsole ? std::unique_ptr<Log>(std::make_unique<ConsoleLog>())
                               : std::make_unique<NullLog>()),
        log(*logTarget) {}

  Device device;
  Random rng;
  Random fxRng;
  // The debug log: the console's when the address asks for it, else none.
  std::unique_ptr<Log> logTarget;
  Log& log;
  // Watching a linked run says on the console how it went, always: a few
  // lines, and the reason a watcher opens it.
  ConsoleLog watchLog;
  std::unique_ptr<Storage> storage;
  FolderLock folder;
  WebSound sound;
  WebUrlOpener urls;
  WebShareSheet share;
  ModalQuestion question;
  TextEntry textEntry;  // outlives the entities that type into it
  std::unique_ptr<FileLeaderboard> leaderboard;
  std::unique_ptr<WebHttp> http;
  SpriteAtlas atlas;
  std::unique_ptr<WebCanvas> canvas;
  std::unique_ptr<World> world;
  std::unique_ptr<Game> game;
  std::unique_ptr<ReplayShelf> shelf;
  std::unique_ptr<RunRecorder> recorder;
  std::unique_ptr<WatchSession> session;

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

  void build(const PageArgs& a) {
    storage = std::make_unique<Storage>(a.dataDir, &log);
    // The built-in addresses, no promotion among them unless the build names
    // one. Nothing leaves for another site: the page's server is the score
    // server, and runs go there only once the player turns posting on in
    // the online panel.
    Settings settings;
    device.fixedScoreServer = a.server;
    device.canEndProgram = false;
    atlas.load(a.assets);
    folder = storage->claim();

    leaderboard = std::make_unique<FileLeaderboard>(*storage, "Player", &log);
    http = std::make_unique<WebHttp>(&log);
    canvas = std::make_unique<WebCanvas>(atlas);

    Services services;
    services.rng = &rng;
    services.fxRng = &fxRng;
    services.log = &log;
    services.storage = storage.get();
    services.sound = &sound;
    services.device = &device;
    services.atlas = &atlas;
    services.urls = &urls;
    services.share = &share;
    services.leaderboard = leaderboard.get();
    services.question = &question;
    services.http = http.get();
    services.textEntry = &textEntry;
    world = std::make_unique<World>(services, kCanvasWidth, kCanvasHeight);
    world->setSliding(true);
    game = std::make_unique<Game>(*world, std::move(settings));
    // Back from watching a linked run leads to the menu.
    if (!a.watchFile.empty()) game->startScreen = "menu";
    wireGame(*world, *game);
    // The page posts its runs to the server that served it, once the player
    // turns posting on.
    wireOnlineScores(*game);
    shelf = std::make_unique<ReplayShelf>(*storage, &log);
    recorder = std::make_unique<RunRecorder>(*world, *game, ZELVORO_VERSION);
    recorder->onRunFinished = [this](const Replay& r) { keepReplay(r); };
    session = std::make_unique<WatchSession>(*recorder, atlas, &watchLog);
    game->watchReplay = [this](const std::string& name) {
      std::string why = "it is no longer kept";
      const std::optional<std::string> bytes = shelf->read(name);
      if (bytes && session->watch(*bytes, why)) return true;
      log.line("cannot watch the replay " + excerpt(name) + ": " + why);
      return false;
    };
  }
};

// The page's game lives until the page is closed.
PageLaunch* gLaunch = nullptr;

}  // namespace

}  // namespace zel

extern "C" {

// The placed boxes of the game's buttons that take presses now, as
// [left, top, right, bottom] in output pixels, in a JSON array: for the
// page's tests, which keep the page's own controls off them. The text lasts
// until the next call.
EMSCRIPTEN_KEEPALIVE const char* zel_web_buttons() {
  using namespace zel;
  static std::string out;
  out = "[";
  if (gLaunch && gLaunch->world) {
    World& w = *gLaunch->world;
    const FrameTransform t = gLaunch->canvas->transformFor(w.view());
    const auto add = [&](const Entity& e) {
      if (!e.alive() || e.suspended() || !e.hasBox()) return;
      double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
      for (const auto& [x, y] : e.boxCorners()) {
        left = std::min(left, t.toPixelX(x));
        right = std::max(right, t.toPixelX(x));
        top = std::min(top, t.toPixelY(y));
        bottom = std::max(bottom, t.toPixelY(y));
      }
      if (out.size() > 1) out += ',';
      out += "[" + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) +
             "," + std::to_string(bottom) + "]";
    };
    for (const auto* e : w.all<o_button_common>()) add(*e);
    for (const auto* e : w.all<o_pause_button>()) add(*e);
    for (const auto* e : w.all<o_menu_button>()) add(*e);
    for (const auto* e : w.all<o_ball_buy_button>()) add(*e);
    for (const auto* e : w.all<AS_button>()) add(*e);
  }
  out += "]";
  return out.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
  using namespace zel;
  PageLaunch*& launch = gLaunch;
  try {
    const PageArgs args = readArgs(argc, argv);
    launch = new PageLaunch(args.log);
    launch->build(args);
    if (!args.watchFile.empty()) {
      std::string why = "the page could not fetch it";
      const std::optional<std::string> bytes = readFile(args.watchFile);
      if (!bytes || !launch->session->watch(*bytes, why))
        zel_page_error(("cannot watch this run: " + lineSafe(why)).c_str());
    }
    launch->world->start();
  } catch (const std::exception& e) {
    // A missing picture, a folder the page could not give: the page says so.
    zel_page_error(lineSafe(e.what()).c_str());
    return 1;
  }
  PageLaunch& l = *launch;
  WebOptions options;
  options.log = &l.log;
  options.textEntry = &l.textEntry;
  runWeb(*l.session, *l.canvas, options, [&l] {
    // What can wait until the first frame is on the screen.
    for (const SoundRecipe& r : gameSoundRecipes()) l.sound.add(r.name, r.make());
    l.canvas->preload();
  });
  return 0;
}
