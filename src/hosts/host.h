#pragma once

// A place the game runs: the window on SDL (hosts/desktop), the browser page
// (hosts/web), the headless runner (hosts/headless). The launch
// (app/launch.h) builds the same game on every one of them; it asks its host
// only for what differs between places, in the order below, and then hands
// it the running game. Nothing above the hosts knows which one it has.

#include <memory>
#include <string>

#include "engine/device.h"
#include "engine/http.h"
#include "engine/leaderboard_service.h"
#include "engine/services.h"
#include "engine/share_sheet.h"
#include "engine/sound.h"
#include "engine/text_entry.h"
#include "engine/url_opener.h"

namespace zel {

struct Game;
class World;
class RunRecorder;
class WatchSession;
struct PlatformRecord;

// The services only a host can give: they reach the player's machine.
struct HostServices {
  std::unique_ptr<SoundService> sound;
  std::unique_ptr<UrlOpener> urls;
  std::unique_ptr<ShareSheet> share;
  std::unique_ptr<LeaderboardService> leaderboard;
  std::unique_ptr<HttpService> http;
  // Where watching a replay says how it went; null: the debug log.
  std::unique_ptr<Log> watchLog;
};

// The launch's game as the host drives it. `session` is what a host with a
// screen runs (the game, or a replay while one is watched); `recorder` the
// game alone, which records every run and must hear of the launch's end.
struct RunningGame {
  World& world;
  Game& game;
  RunRecorder& recorder;
  WatchSession& session;
  Device& device;
  const SpriteAtlas& atlas;
  TextEntry& textEntry;
  const PlatformRecord& record;  // what the ways out did, for a state dump
  Log& log;
};

class Host {
 public:
  virtual ~Host() = default;

  // First of all: the debug log (a NullLog for none) and the data folder,
  // where saves, replays and the outbox live.
  virtual std::unique_ptr<Log> openLog() = 0;
  virtual std::string dataDir() const = 0;
  // The folder holding sprites.json and the pictures.
  virtual std::string assetsDir() const = 0;
  // Before the pictures load: the simulated device as this place starts it
  // (its window, what it forbids); a missing file of the host's own throws
  // AssetError here.
  virtual void prepare(Device& device) = 0;
  // Once the data folder is the launch's own (after Storage::claim).
  virtual HostServices connect(Storage& storage, Log& log) = 0;
  // Frames drawn between steps slide moving things part of the way; a host
  // that draws only at whole steps says no, so its frames match the steps'.
  virtual bool slidesBetweenSteps() const { return true; }
  // Whether the player can watch a kept replay here (a host with a screen).
  virtual bool showsReplays() const { return true; }
  // Runs the game until the player or the host ends it, and tells the
  // recorder the launch has ended if it ever does; returns the exit code.
  virtual int run(RunningGame& game) = 0;
};

}  // namespace zel
