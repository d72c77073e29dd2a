#pragma once

// The game without a window: a number of steps from a seed and an input
// script, then (as asked) a screenshot of the last frame and a state dump.
// It opens no link and leaves the clipboard alone, but keeps its scores and
// replays like the window does, and waits for every HTTP answer so that a
// run depends on its input alone.

#include <string>
#include <vector>

#include "hosts/host.h"
#include "sim/input_script.h"

namespace zel {

struct HeadlessChoices {
  long long steps = 0;
  std::string inputFile;       // the input script; none when empty
  std::string screenshotFile;  // a PNG of the last frame; none when empty
  std::string dumpFile;        // the state dump (JSON); none when empty
  std::string dataDir;         // empty: the player's data folder
  std::string logTarget;       // "" none, "-" stderr, else a file
  int width = 540;             // the simulated display, in pixels
  int height = 900;
};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(HeadlessChoices c) : c_(std::move(c)) {}

  std::unique_ptr<Log> openLog() override;
  std::string dataDir() const override;
  std::string assetsDir() const override;
  void prepare(Device& device) override;
  HostServices connect(Storage& storage, Log& log) override;
  // Frames are drawn at whole steps only.
  bool slidesBetweenSteps() const override { return false; }
  bool showsReplays() const override { return false; }
  int run(RunningGame& game) override;

 private:
  HeadlessChoices c_;
  std::string font_;
  std::vector<ScriptEvent> script_;
};

}  // namespace zel
