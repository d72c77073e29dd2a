/*
 * Turns parsed options into a running game and an exit code. runApp sends a verify request
 * straight to the replay checker; otherwise launchGame picks a host, builds a Launch on it, starts
 * the replay if one was given and enters the host's loop. Failures travel up as exceptions, and
 * runApp turns those it catches into one line on stderr and a code.
 */
#include "app/app.h"

#include <iostream>
#include <memory>

#include "app/launch.h"
#include "engine/errors.h"
#include "engine/excerpt.h"
#include "hosts/desktop/message_box.h"
#include "hosts/desktop/window_host.h"
#include "hosts/headless/headless_host.h"
#include "replay/replay_file.h"
#include "replay/replay_verdict.h"

namespace zel {

namespace {

// The host the command line asks for: the headless runner or the window.
std::unique_ptr<Host> hostFor(const Options& o, std::chrono::steady_clock::time_point launched) {
  if (o.headless) {
    HeadlessChoices h;
    // parseOptions refuses --headless without --steps unless it is a verify run, so the optional
    // holds a value here.
    h.steps = *o.steps;
    h.inputFile = o.inputFile;
    h.screenshotFile = o.screenshotFile;
    h.dumpFile = o.dumpFile;
    h.dataDir = o.dataDir;
    h.logTarget = o.logTarget;
    h.width = o.windowWidth;
    h.height = o.windowHeight;
    return std::make_unique<HeadlessHost>(std::move(h));
  }
  WindowChoices w;
  w.dataDir = o.dataDir;
  w.logTarget = o.logTarget;
  w.width = o.windowWidth;
  w.height = o.windowHeight;
  w.sizeGiven = o.windowGiven;
  w.fullscreen = o.fullscreen;
  w.frameStatsFile = o.frameStatsFile;
  w.launched = launched;
  return std::make_unique<WindowHost>(std::move(w));
}

int launchGame(const Options& o, std::chrono::steady_clock::time_point launched) {
  // Declared before the Launch, which keeps a reference to it, so the host is destroyed last.
  const std::unique_ptr<Host> host = hostFor(o, launched);
  LaunchChoices c;
  c.settingsFile = o.settingsFile;
  c.seed = o.seed;
  c.startScreen = o.startScreen;
  c.startMode = o.mode;
  c.watchesFirst = !o.replayFile.empty();
  Launch launch(*host, c);
  if (!o.replayFile.empty() && !o.headless) {
    std::string why;
    if (!launch.watch(readReplayFile(o.replayFile), why))
      throw UsageError("cannot watch " + excerpt(o.replayFile) + ": " + why);
  }
  return launch.run();
}

}  // namespace

int runApp(const Options& o, std::chrono::steady_clock::time_point launched) {
  // Must come before launchGame: a verify run is headless but has no step count, which hostFor
  // would read.
  if (o.verify) return verifyReplayFile(o.replayFile, std::cout);
  try {
    return launchGame(o, launched);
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
