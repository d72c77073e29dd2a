#pragma once

// The game in a window on the desktop (SDL): the loop in desktop_host.h,
// sounds made while the window opens, links opened by the system, sharing
// by the clipboard, the local leaderboards in SQLite and HTTP on curl.

#include <chrono>
#include <optional>
#include <string>

#include "engine/frame_pacing.h"
#include "hosts/desktop/background_sounds.h"
#include "hosts/host.h"

namespace zel {

struct WindowChoices {
  std::string dataDir;    // empty: the player's data folder
  std::string logTarget;  // "" none, "-" stderr, else a file
  // The simulated display until the window opens, and the window's size
  // when `sizeGiven` (else the largest 3:5 window that fits the screen).
  int width = 540;
  int height = 900;
  bool sizeGiven = false;
  bool fullscreen = false;
  std::string frameStatsFile;  // every frame's time; none when empty
  // When the process started, for the frame times.
  std::chrono::steady_clock::time_point launched = std::chrono::steady_clock::now();
};

class WindowHost : public Host {
 public:
  explicit WindowHost(WindowChoices c) : c_(std::move(c)) {}

  std::unique_ptr<Log> openLog() override;
  std::string dataDir() const override;
  std::string assetsDir() const override;
  void prepare(Device& device) override;
  HostServices connect(Storage& storage, Log& log) override;
  int run(RunningGame& game) override;

 private:
  WindowChoices c_;
  std::string font_;
  std::optional<FrameLog> frames_;
  BackgroundSounds* sounds_ = nullptr;  // the launch owns it
};

}  // namespace zel
