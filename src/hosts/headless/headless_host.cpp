#include "hosts/headless/headless_host.h"

#include <fstream>

#include "core/game.h"
#include "engine/errors.h"
#include "engine/excerpt.h"
#include "engine/recording_canvas.h"
#include "engine/world.h"
#include "gameplay/sounds.h"
#include "hosts/desktop/desktop_services.h"
#include "hosts/headless/headless_canvas.h"
#include "hosts/headless/state_dump.h"
#include "replay/run_recorder.h"
#include "services/sqlite_leaderboard.h"
#include "sim/asset_location.h"
#include "sim/input_script.h"

namespace zel {

namespace {

bool writeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

std::unique_ptr<Log> HeadlessHost::openLog() {
  return openLogTarget(c_.logTarget);
}

std::string HeadlessHost::dataDir() const {
  return c_.dataDir.empty() ? Storage::defaultDir() : c_.dataDir;
}

std::string HeadlessHost::assetsDir() const {
  return gameAssetsDir();
}

void HeadlessHost::prepare(Device& device) {
  device.windowWidth = device.displayWidth = c_.width;
  device.windowHeight = device.displayHeight = c_.height;
  font_ = desktopFont();
  // A bad script is refused before the data folder is touched.
  if (!c_.inputFile.empty()) script_ = loadInputScript(c_.inputFile);
}

HostServices HeadlessHost::connect(Storage&, Log& log) {
  HostServices s;
  // The recording sink keeps names, not samples: nothing to synthesise.
  s.sound = std::make_unique<RecordingSound>();
  for (const SoundRecipe& r : gameSoundRecipes()) s.sound->add(r.name, {});
  s.urls = std::make_unique<RecordingUrlOpener>();
  s.share = std::make_unique<RecordingShareSheet>();
  s.leaderboard = std::make_unique<SqliteLeaderboard>(dataDir(), &log);
  s.http = makeDesktopHttp(true, &log);
  return s;
}

int HeadlessHost::run(RunningGame& g) {
  const std::vector<ScriptEvent>& script = script_;
  World& world = g.world;
  RunRecorder& runner = g.recorder;
  // Drawing changes nothing a step reads, so only the frame written out is
  // drawn: the last one, into the PNG canvas for a screenshot, else into
  // the recording canvas, which keeps the drawing code run by every launch.
  std::size_t next = 0;
  for (long long step = 1; step <= c_.steps && !world.finished(); ++step) {
    for (; next < script.size() && script[next].step == step; ++next)
      runner.queueInput(script[next].event);
    runner.step();
  }
  if (c_.screenshotFile.empty()) {
    RecordingCanvas lastFrame;
    runner.draw(lastFrame);
  }
  runner.finishLaunch();

  if (!c_.screenshotFile.empty()) {
    // The simulated window as it is now: a script may have resized it.
    HeadlessCanvas canvas(g.atlas, font_, g.device.windowWidth, g.device.windowHeight);
    world.draw(canvas);
    std::string error;
    if (!canvas.savePng(c_.screenshotFile, &error))
      // SDL's message may repeat the path in full.
      throw UsageError("cannot write screenshot " + excerpt(c_.screenshotFile) + ": " +
                       excerpt(error));
  }
  if (!c_.dumpFile.empty() &&
      !writeFile(c_.dumpFile, dumpState(world, g.game, g.record).dump(1) + "\n"))
    throw UsageError("cannot write state dump " + excerpt(c_.dumpFile));
  return 0;
}

}  // namespace zel
