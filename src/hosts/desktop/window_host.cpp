/*
 * Supplies the windowed game with its log, folders, services and main loop. prepare picks the font
 * and opens the optional frame-time file, connect builds the services, and run hands font and
 * frame log to runDesktop and returns its exit code. Both must come before run, which relies on
 * the members they set.
 */
#include "hosts/desktop/window_host.h"

#include <iostream>

#include "engine/errors.h"
#include "engine/excerpt.h"
#include "engine/frame_pacing.h"
#include "gameplay/sounds.h"
#include "hosts/desktop/desktop_host.h"
#include "hosts/desktop/desktop_services.h"
#include "hosts/desktop/sdl_share.h"
#include "replay/run_recorder.h"
#include "replay/watch_session.h"
#include "services/desktop_url_opener.h"
#include "services/sqlite_leaderboard.h"
#include "sim/asset_location.h"

namespace zel {

std::unique_ptr<Log> WindowHost::openLog() {
  return openLogTarget(c_.logTarget);
}

std::string WindowHost::dataDir() const {
  return c_.dataDir.empty() ? Storage::defaultDir() : c_.dataDir;
}

// The pictures beside the program as installed, wherever it was copied to,
// or those of the source folder when it runs from its build folder.
std::string WindowHost::assetsDir() const {
  return gameAssetsDir();
}

void WindowHost::prepare(Device& device) {
  device.windowWidth = device.displayWidth = c_.width;
  device.windowHeight = device.displayHeight = c_.height;
  font_ = desktopFont();
  if (!c_.frameStatsFile.empty()) {
    // A runtime_error raised here becomes a UsageError, so a bad stats file is reported before run
    // starts the loop.
    try {
      frames_.emplace(c_.frameStatsFile, c_.launched);
    } catch (const std::runtime_error& e) {
      throw UsageError(e.what());
    }
  }
}

HostServices WindowHost::connect(Storage&, Log& log) {
  HostServices s;
  // Made while the window opens; connected to the device once it is open.
  auto sounds = std::make_unique<BackgroundSounds>(gameSoundRecipes());
  // Ownership moves into the services on the next line; this plain pointer is how run still
  // reaches the sounds, and it is valid only while those services live.
  sounds_ = sounds.get();
  s.sound = std::move(sounds);
  s.urls = std::make_unique<DesktopUrlOpener>();
  s.share = std::make_unique<SdlShareSheet>();
  s.leaderboard = std::make_unique<SqliteLeaderboard>(dataDir(), &log);
  s.http = makeDesktopHttp(false, &log);
  return s;
}

int WindowHost::run(RunningGame& g) {
  DesktopOptions d;
  d.frameLog = frames_ ? &*frames_ : nullptr;
  // Without a given size, the options keep their own defaults and the width and height in c_ are
  // not passed on.
  if (c_.sizeGiven) {
    d.width = c_.width;
    d.height = c_.height;
  }
  d.fullscreen = c_.fullscreen;
  d.log = &g.log;
  d.textEntry = &g.textEntry;
  const int code = runDesktop(g.session, g.device, g.atlas, font_, d,
                              [this](SoundService& real) { sounds_->connect(real); });
  g.recorder.finishLaunch();
  sounds_->disconnect();
  // A failed write is only reported; the exit code stays the one from runDesktop.
  if (frames_ && !frames_->finish())
    std::cerr << "zelvoro: --frame-stats: cannot write " << excerpt(c_.frameStatsFile) << "\n";
  return code;
}

}  // namespace zel
