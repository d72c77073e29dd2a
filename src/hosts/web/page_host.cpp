#include "hosts/web/page_host.h"

#include "gameplay/sounds.h"
#include "hosts/web/web_host.h"
#include "hosts/web/web_http.h"
#include "hosts/web/web_imports.h"
#include "hosts/web/web_page.h"
#include "replay/watch_session.h"
#include "services/file_leaderboard.h"

namespace zel {

namespace {

// The page's console: the debug log of the browser.
class ConsoleLog : public Log {
 public:
  void line(std::string_view text) override {
    zel_page_log(text.data(), static_cast<int>(text.size()));
  }
};

}  // namespace

std::unique_ptr<Log> PageHost::openLog() {
  // The console's when the address asks for it, else none.
  if (c_.logToConsole) return std::make_unique<ConsoleLog>();
  return std::make_unique<NullLog>();
}

void PageHost::prepare(Device& device) {
  // Nothing leaves for another site: the page's server is the score server,
  // and runs go there only once the player turns posting on.
  device.fixedScoreServer = c_.server;
  // Back on the menu does nothing: a page is closed by its browser.
  device.canEndProgram = false;
}

HostServices PageHost::connect(Storage& storage, Log& log) {
  HostServices s;
  auto sound = std::make_unique<WebSound>();
  sound_ = sound.get();
  s.sound = std::move(sound);
  s.urls = std::make_unique<WebUrlOpener>();
  s.share = std::make_unique<WebShareSheet>();
  s.leaderboard = std::make_unique<FileLeaderboard>(storage, "Player", &log);
  s.http = std::make_unique<WebHttp>(&log);
  // Watching a linked run says on the console how it went, always: a few
  // lines, and the reason a watcher opens it.
  s.watchLog = std::make_unique<ConsoleLog>();
  return s;
}

int PageHost::run(RunningGame& g) {
  canvas_ = std::make_unique<WebCanvas>(g.atlas);
  WebOptions options;
  options.log = &g.log;
  options.textEntry = &g.textEntry;
  runWeb(g.session, *canvas_, options, [this] {
    // What can wait until the first frame is on the screen.
    for (const SoundRecipe& r : gameSoundRecipes()) sound_->add(r.name, r.make());
    canvas_->preload();
  });
  return 0;
}

}  // namespace zel
