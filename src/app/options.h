#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel {

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::optional<long long> steps;
  std::optional<std::uint64_t> seed;
  std::string inputFile;
  std::string dumpFile;
  std::string screenshotFile;
  std::string dataDir;
  std::string settingsFile;
  std::string logTarget;  // "" none, "-" stderr, else a file
  // The simulated display of headless runs; the window's size when given.
  int windowWidth = 540;
  int windowHeight = 900;
  bool windowGiven = false;  // --window was on the command line
  bool fullscreen = false;
  std::string frameStatsFile;  // --frame-stats: every frame's time, window runs only
  std::string startScreen;
  std::optional<int> mode;
  std::string replayFile;  // --replay: watch it (window) or check it (--headless --verify)
  bool verify = false;
};

// Parses the command line (without the program name). Throws UsageError
// with a one-line message on a bad flag or value.
Options parseOptions(const std::vector<std::string>& args);

std::string usageText();

}  // namespace zel
