#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "replay/online_scores.h"
#include "replay/replay_file.h"
#include "replay/replay_shelf.h"
#include "replay/run_recorder.h"
#include "support/test_world.h"

namespace zel::test {

// The whole game in-process, every event and step through a run recorder,
// as the binary runs it; finished runs are kept on the data folder's shelf
// and in `runs`.
struct RecordedGame {
  // `http` and `settings` as TestGame takes them; with a score server set,
  // each kept replay goes to it as the binary sends it.
  explicit RecordedGame(std::uint64_t seed = 7, int windowW = 540, int windowH = 900,
                        HttpService* http = nullptr, Settings settings = {})
      : game(seed, windowW, windowH, {}, http, std::move(settings)),
        shelf(game.storage),
        recorder(*game.world, *game.game, "test") {
    recorder.clock = [] { return std::string("2026-12-23T20:00:00Z"); };
    recorder.onRunFinished = [this](const Replay& r) {
      runs.push_back(r);
      files.push_back(shelf.keep(r).value_or(""));
      if (const std::optional<std::string> bytes = shelf.read(files.back()))
        queueForScoreServer(*game.world, files.back(), *bytes);
    };
  }
  ~RecordedGame() { recorder.finishLaunch(); }

  void queue(const InputEvent& e) { recorder.queueInput(e); }
  void step() {
    recorder.step();
    recorder.draw(game.canvas);
  }
  GameState& state() { return game.state(); }
  World& world() { return *game.world; }

  TestGame game;
  ReplayShelf shelf;
  RunRecorder recorder;
  std::vector<Replay> runs;
  std::vector<std::string> files;  // on the shelf, one per run
};

// What the scripted player saw happen in its run.
struct ScriptedRun {
  bool slashedBall = false;
  bool sawCombo = false;
  bool slashedBonus = false;
  bool slashedBomb = false;
  bool boughtContinue = false;
  bool gameOver = false;
  long long scoreAtBomb = -1;
  int level = 0;  // the run's last level
  // What the game-over dialog said of the run's online post, each change in
  // order, and how many steps after its opening it first showed a rank.
  std::vector<std::string> dialogOnline;
  int rankShownAfter = -1;
  // The replay was on the shelf in the step the game-over dialog opened.
  bool keptAsTheDialogOpened = false;
  std::string replay;  // the file's bytes
};

// A scripted player of one Classic run: it swipes across the balls and
// bonuses it sees (keeping clear of bombs) for a while, then swipes a bomb,
// buys the continue it is offered, lets the balls fall until the game is
// over and leaves the game-over dialog for the menu. Starts from the menu's
// start-up with `stars` stars, enough for one continue only.
ScriptedRun playScriptedClassic(RecordedGame& t, int safeSteps = 700);

// A long Classic run for benchmarks: a player who keeps the finger down and
// goes each step to the nearest ball or bonus it can reach clear of bombs,
// starts with `stars` stars and buys every continue it is offered, and
// leaves with Back after `steps` steps (or when it cannot pay).
ScriptedRun playLongClassic(RecordedGame& t, int steps, long long stars);

}  // namespace zel::test
