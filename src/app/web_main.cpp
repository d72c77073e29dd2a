// The game in a browser page: the one launch on the page's host. The page
// (boot.js) has loaded the pictures, the font and the data folder before
// this runs, and passes:
//   --data DIR      the data folder, kept in IndexedDB by the page
//   --server URL    the score server (the page's own origin); none: offline
//   --assets DIR    the folder holding sprites.json
//   --watch FILE    a replay to watch first (#watch=ID), fetched by the page
//   --log -         the debug log to the browser's console (the address has
//                   "?log"); without it the game logs nothing there
#include <emscripten/emscripten.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "achievements/AS_achievement_object.h"
#include "app/launch.h"
#include "core/replay_limits.h"
#include "dialogs/o_menu_button.h"
#include "dialogs/o_pause_button.h"
#include "engine/errors.h"
#include "engine/excerpt.h"
#include "hosts/web/page_host.h"
#include "hosts/web/web_imports.h"
#include "menus/o_balls_controler.h"
#include "menus/o_button_common.h"

namespace zel {

namespace {

struct PageArgs {
  PageChoices host;
  std::string watchFile;
};

PageArgs readArgs(int argc, char** argv) {
  PageArgs a;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--data")
      a.host.dataDir = value;
    else if (flag == "--server")
      a.host.server = value;
    else if (flag == "--assets")
      a.host.assets = value;
    else if (flag == "--watch")
      a.watchFile = value;
    else if (flag == "--log" && value == "-")
      a.host.logToConsole = true;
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

// The page's game lives until the page is closed.
PageHost* gHost = nullptr;
Launch* gLaunch = nullptr;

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
  if (gLaunch && gHost && gHost->canvas()) {
    World& w = gLaunch->world();
    const FrameTransform t = gHost->canvas()->transformFor(w.view());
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
  try {
    const PageArgs args = readArgs(argc, argv);
    gHost = new PageHost(args.host);
    LaunchChoices choices;
    // The built-in settings: the page has no settings file of its own.
    choices.settingsFromDataFolder = false;
    choices.watchesFirst = !args.watchFile.empty();
    gLaunch = new Launch(*gHost, choices);
    if (!args.watchFile.empty()) {
      std::string why = "the page could not fetch it";
      const std::optional<std::string> bytes = readFile(args.watchFile);
      if (!bytes || !gLaunch->watch(*bytes, why))
        zel_page_error(("cannot watch this run: " + lineSafe(why)).c_str());
    }
    return gLaunch->run();
  } catch (const std::exception& e) {
    // A missing picture, a folder the page could not give: the page says so.
    zel_page_error(lineSafe(e.what()).c_str());
    return 1;
  }
}
