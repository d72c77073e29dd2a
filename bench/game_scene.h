// The game in-process on its game screen for benchmarks: seeded, without a
// window, the finger sweeping across the screen, lives held up so the run
// never ends and bombs taken away (a slashed one would end it).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "achievements/AS_record.h"
#include "core/game.h"
#include "gameplay/o_bomb.h"
#include "gameplay/o_controler.h"
#include "engine/world.h"
#include "replay/online_scores.h"
#include "sim/wiring.h"

namespace zel::bench {

struct GameScene {
  // `level` 0 lets the levels rise as they do in play; any other value pins
  // the level there and keeps full waves coming every few steps.
  explicit GameScene(int level = 0) : rng(42), fx(43), storage(freshDataDir()), level(level) {
    atlas.load(ZELVORO_ASSETS_DIR);
    Services s{&rng, &fx, &log, &storage, &sound, &device, &atlas};
    world = std::make_unique<World>(s, kCanvasWidth, kCanvasHeight);
    game = std::make_unique<Game>(*world, Settings{});
    game->seed = 42;
    game->startScreen = "game";
    wireGame(*world, *game);
    wireOnlineScores(*game);
    world->start();
    for (int i = 0; i < 6; ++i) world->step();
    ctl = world->first<o_controler>();
    if (level > 0) {
      ctl->gameLevel = level;
      ctl->levelDelay = 1e9;
    }
    // The five goals of a first start, kept in play: every slash, bonus and
    // score counter reports to them and none is ever reached.
    for (auto& rec : game->state.AS_list)
      if (fieldIs(rec, "active", 1)) rec["max"] = 1e15;
  }
  static std::string freshDataDir() {
    std::string dir = (std::filesystem::temp_directory_path() / "zelvoro-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) std::abort();
    return dir;
  }
  ~GameScene() {
    world.reset();
    game.reset();
    std::error_code ec;
    std::filesystem::remove_all(storage.dir(), ec);
  }
  // The progress the goals in play have gathered.
  double progress() const {
    double sum = 0;
    for (const auto& rec : game->state.AS_list)
      if (inPlay(rec)) sum += numberField(rec, "act_val").value_or(0);
    return sum;
  }

  // The finger sweeps across the screen, about 150 units a step.
  void step() {
    ++t;
    const double x = 384 + 330 * std::sin(t * 0.45);
    const double y = 700 + 350 * std::sin(t * 0.13);
    world->queueInput({t == 1 ? InputEvent::Kind::down : InputEvent::Kind::move, x, y});
    game->state.playerLives = 1000;  // the run never ends
    game->state.gameMode = kModeClassic;
    if (level > 0) ctl->ballDelay = std::min(ctl->ballDelay, 0.1);  // a full wave every few steps
    for (auto* b : world->all<o_bomb>()) b->destroy();
    world->step();
  }

  Device device;
  Random rng, fx;
  NullLog log;
  Storage storage;
  RecordingSound sound;
  SpriteAtlas atlas;
  std::unique_ptr<World> world;
  std::unique_ptr<Game> game;
  o_controler* ctl = nullptr;
  int level = 0;
  int t = 0;
};

}  // namespace zel::bench
