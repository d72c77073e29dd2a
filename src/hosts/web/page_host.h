#pragma once

// The game in a browser page: the page's loop (web_host.h) on its canvas,
// sounds played by the page, links and sharing by the browser, the local
// leaderboards in a file of the data folder (kept in IndexedDB by the page)
// and HTTP by fetch. The page has loaded the pictures, the font and the data
// folder before the game starts.

#include <memory>
#include <string>

#include "hosts/host.h"
#include "hosts/web/web_canvas.h"
#include "hosts/web/web_sound.h"

namespace zel {

struct PageChoices {
  std::string dataDir = "/zelvoro";
  std::string server;  // the score server (the page's own origin); none: offline
  std::string assets = "assets";
  bool logToConsole = false;  // the debug log to the browser's console
};

class PageHost : public Host {
 public:
  explicit PageHost(PageChoices c) : c_(std::move(c)) {}

  std::unique_ptr<Log> openLog() override;
  std::string dataDir() const override { return c_.dataDir; }
  std::string assetsDir() const override { return c_.assets; }
  void prepare(Device& device) override;
  HostServices connect(Storage& storage, Log& log) override;
  // Starts the page's loop and returns at once: the page goes on running
  // the game until it is closed, so the host and the launch must live as
  // long as the page.
  int run(RunningGame& game) override;

  // The canvas the game is drawn on; null before run.
  const WebCanvas* canvas() const { return canvas_.get(); }

 private:
  PageChoices c_;
  WebSound* sound_ = nullptr;  // the launch owns it
  std::unique_ptr<WebCanvas> canvas_;
};

}  // namespace zel
