#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "replay/watch_session.h"
#include "dialogs/o_dialog_over.h"
#include "services/protected_store.h"
#include "engine/recording_canvas.h"
#include "replay/replay_fixture.h"
#include "replay/replay_playback.h"
#include "replay/replay_sim.h"
#include "replay/replay_verdict.h"

namespace zel {
namespace {

using test::RecordedGame;
using test::ScriptedRun;

// One scripted Classic run for the whole suite: it takes a few seconds.
class ScriptedRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    game_ = new RecordedGame(12);
    run_ = new ScriptedRun(test::playScriptedClassic(*game_));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete game_;
    run_ = nullptr;
    game_ = nullptr;
  }
  static RecordedGame* game_;
  static ScriptedRun* run_;
};
RecordedGame* ScriptedRunTest::game_ = nullptr;
ScriptedRun* ScriptedRunTest::run_ = nullptr;

// Runs the binary's verifier on `file` with extra environment settings.
std::pair<int, std::string> verifyWithBinary(const std::string& file, const std::string& env) {
  const std::string cmd = env + " '" ZELVORO_BINARY "' --headless --replay '" + file + "' --verify";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST_F(ScriptedRunTest, PlaysEveryPartOfARun) {
  EXPECT_TRUE(run_->slashedBall);
  EXPECT_TRUE(run_->sawCombo);
  EXPECT_TRUE(run_->slashedBonus);
  EXPECT_TRUE(run_->slashedBomb);
  EXPECT_TRUE(run_->boughtContinue);
  EXPECT_TRUE(run_->gameOver);
  // Finished, and on the shelf, as the game-over dialog opened: a kill while
  // it shows loses nothing. The continue before kept it recording.
  EXPECT_TRUE(run_->keptAsTheDialogOpened);
  ASSERT_EQ(game_->runs.size(), 1u);
  const Replay& r = game_->runs.front();
  EXPECT_EQ(r.result.end, "game_over");
  EXPECT_EQ(r.result.continues, 1);
  EXPECT_EQ(r.header.stars, 7);
  EXPECT_EQ(r.header.mode, kModeClassic);
  EXPECT_EQ(r.result.first_end_score, run_->scoreAtBomb);
  EXPECT_GT(r.result.score, r.result.first_end_score);
  EXPECT_EQ(r.result.score, game_->state().playerScore);
  EXPECT_EQ(static_cast<long long>(r.checkpoints.size()), (r.result.steps - 1) / 30);
  ASSERT_FALSE(run_->replay.empty());
  EXPECT_EQ(game_->files.front(),
            "20261223-200000-classic-" + std::to_string(r.result.score) + ".replay");
}

TEST_F(ScriptedRunTest, ItsReplayVerifies) {
  const ReplayVerdict v = verifyReplay(run_->replay);
  const Replay& r = game_->runs.front();
  EXPECT_EQ(v.kind, ReplayVerdict::Kind::ok) << v.error;
  EXPECT_EQ(v.score, r.result.score);
  EXPECT_EQ(v.first_end_score, run_->scoreAtBomb);
  EXPECT_EQ(v.continues, 1);
  EXPECT_EQ(v.stars, r.result.stars);
  EXPECT_EQ(v.steps, r.result.steps);
  EXPECT_EQ(v.run_seed, r.header.run_seed);
  EXPECT_EQ(v.diverged_at, -1);
}

// The verifier reaches the same checkpoints on a CPU without FMA: glibc's
// FMA variants of the maths functions are switched off for the child.
TEST_F(ScriptedRunTest, VerifiesTheSameWithoutFma) {
  test::TempDir dir;
  const std::string file = dir.path() + "/run.replay";
  std::ofstream(file, std::ios::binary) << run_->replay;
  for (const char* env : {"", "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA"}) {
    SCOPED_TRACE(env);
    const auto [code, out] = verifyWithBinary(file, env);
    // A difference only without FMA: the simulation still calls a maths
    // function whose last bit depends on the CPU.
    EXPECT_EQ(code, 0) << out;
    const auto j = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << out;
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["score"], game_->runs.front().result.score);
    EXPECT_EQ(j["steps"], game_->runs.front().result.steps);
    EXPECT_TRUE(j["diverged_at"].is_null());
  }
}

// Replays made before a game over's replay ended as its dialog opened went
// on until the dialog was left. Such a file still verifies, with the same
// figures: nothing after the game over changes them.
TEST_F(ScriptedRunTest, AReplayRecordedToTheDialogsEndStillVerifies) {
  const ReplayRead read = readReplay(run_->replay);
  ASSERT_EQ(read.status, ReplayRead::Status::ok) << read.error;
  Replay old = read.replay;
  const long long over = old.result.steps;
  // The achievement list closed, if it opened over the dialog, then the
  // menu button, as the player then did.
  old.events.push_back({over + 60, {InputEvent::Kind::down, 384, 860}});
  old.events.push_back({over + 61, {InputEvent::Kind::up}});
  old.events.push_back({over + 80, {InputEvent::Kind::down, 142, 358 + 380}});
  old.result.steps = over + 1000;  // not yet known: the simulation says
  ReplaySim sim(old, replayAtlas());
  std::string why;
  ASSERT_TRUE(sim.begin(why)) << why;
  while (sim.runOn() && sim.runStep() < over + 1000) {
    sim.step();
    if (sim.runOn() && sim.runStep() > over && sim.runStep() % 30 == 0)
      old.checkpoints.push_back({sim.runStep(), sim.hash()});
  }
  ASSERT_FALSE(sim.runOn());
  ASSERT_EQ(sim.endReason(), "game_over");
  ASSERT_EQ(sim.endedAt(), over + 80);  // the menu opens in the press's step
  old.result.steps = sim.endedAt();
  const ReplayVerdict v = verifyReplay(formatReplay(old));
  EXPECT_EQ(v.kind, ReplayVerdict::Kind::ok) << v.error;
  EXPECT_EQ(v.score, read.replay.result.score);
  EXPECT_EQ(v.steps, old.result.steps);
}

// A file whose run ends at the right step but the wrong way says which way
// the re-simulation went, not the same step twice.
TEST_F(ScriptedRunTest, AnEndThatDiffersOnlyInHowSaysSo) {
  const Replay& good = game_->runs.front();
  // Left by the dialog's menu button, as older files went on to, yet said
  // to have been closed during the run.
  Replay closed = good;
  const long long over = good.result.steps;
  closed.events.push_back({over + 60, {InputEvent::Kind::down, 384, 860}});
  closed.events.push_back({over + 61, {InputEvent::Kind::up}});
  closed.events.push_back({over + 80, {InputEvent::Kind::down, 142, 358 + 380}});
  closed.result.steps = over + 1000;
  {
    ReplaySim sim(closed, replayAtlas());
    std::string why;
    ASSERT_TRUE(sim.begin(why)) << why;
    while (sim.runOn() && sim.runStep() < over + 1000) {
      sim.step();
      if (sim.runOn() && sim.runStep() > over && sim.runStep() % kCheckpointEvery == 0)
        closed.checkpoints.push_back({sim.runStep(), sim.hash()});
    }
    ASSERT_FALSE(sim.runOn());
    closed.result.steps = sim.endedAt();
    closed.result.end = "closed";
  }
  // Cut during the run, yet said to have ended there.
  Replay cut = good;
  constexpr long long kCut = 301;
  std::erase_if(cut.events, [](const ScriptEvent& e) { return e.step > kCut; });
  std::erase_if(cut.checkpoints, [](const ReplayCheckpoint& c) { return c.step >= kCut; });
  cut.result.steps = kCut;
  const struct {
    const char* what;
    Replay file;
    long long step;
    std::string error;
  } cases[] = {
      {"closed", closed, closed.result.steps,
       "at step " + std::to_string(closed.result.steps) +
           " the run ended by game_over, not still on when the game closed"},
      {"cut", cut, kCut, "at step 301 the run is still on, not ended by game_over"},
  };
  for (const auto& c : cases) {
    const ReplayVerdict v = verifyReplay(formatReplay(c.file));
    EXPECT_EQ(v.kind, ReplayVerdict::Kind::diverged) << c.what << ": " << v.error;
    EXPECT_EQ(v.diverged_at, c.step) << c.what;
    EXPECT_EQ(v.error, c.error) << c.what;
  }
}

// Watching the replay plays the run again to its game-over dialog, at its
// own pace or four steps a frame; Back stops it at once; the watcher's
// touches do nothing.
TEST_F(ScriptedRunTest, WatchingItPlaysTheRunAgain) {
  const ReplayRead read = readReplay(run_->replay);
  ASSERT_EQ(read.status, ReplayRead::Status::ok) << read.error;
  const long long steps = read.replay.result.steps;
  auto key = [](Key k) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.key = k;
    return e;
  };
  struct Case {
    const char* name;
    std::vector<InputEvent> atStart;
    long long frames;  // until done
    const char* mark;
  };
  InputEvent touch;
  touch.kind = InputEvent::Kind::down;
  touch.x = 654;  // the pause button
  touch.y = 38;
  // The run's steps, then its game-over dialog for a moment.
  const long long shown = steps + ReplayPlayback::kGameOverSteps;
  const Case cases[] = {
      {"own pace, touches ignored", {touch}, shown, "REPLAY"},
      {"fast", {key(Key::Forward)}, (shown + 3) / 4, "REPLAY 4x"},
      {"fast, then not", {key(Key::Forward), key(Key::Forward)}, shown, "REPLAY"},
      {"Back", {key(Key::Back)}, 0, "REPLAY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayPlayback p(read.replay, replayAtlas(), currentRules());
    std::string why;
    ASSERT_TRUE(p.begin(why)) << why;
    for (const InputEvent& e : c.atStart) p.queueInput(e);
    RecordingCanvas canvas;
    long long frames = 0;
    bool sawGameOver = false;
    while (!p.done() && frames < 2 * steps) {
      p.step();
      ++frames;
      canvas.calls.clear();
      p.draw(canvas);
      if (canvas.find(RecordingCanvas::Call::Kind::sprite, "s_dialog_over").size() > 0)
        sawGameOver = true;
      if (frames == 1) {
        EXPECT_EQ(canvas.find(RecordingCanvas::Call::Kind::text, c.mark).size(), 1u);
      }
    }
    EXPECT_EQ(frames, c.frames);
    if (c.frames > 1) {
      EXPECT_TRUE(sawGameOver);
    }
  }
}

// In the window, the launch's own game stands still while a replay plays,
// hears of the window's new size meanwhile and goes on where it was after.
TEST_F(ScriptedRunTest, TheGameWaitsWhileAReplayIsWatched) {
  RecordedGame live(31);
  live.game.runUntilScreen("menu");
  WatchSession session(live.recorder, replayAtlas(), nullptr);
  std::string why;
  EXPECT_FALSE(session.watch("not a replay\n", why));
  EXPECT_NE(why.find("not a Zelvoro replay"), std::string::npos) << why;
  ASSERT_TRUE(session.watch(run_->replay, why)) << why;
  const std::uint64_t before = live.world().stepCount();
  InputEvent resize;
  resize.kind = InputEvent::Kind::resize;
  resize.width = 600;
  resize.height = 1000;
  session.queueInput(resize);
  InputEvent fast;
  fast.kind = InputEvent::Kind::key;
  fast.key = Key::Forward;
  session.queueInput(fast);
  long long frames = 0;
  while (session.watching() && frames < 10000) {
    session.step();
    ++frames;
  }
  EXPECT_EQ(frames, (game_->runs.front().result.steps + ReplayPlayback::kGameOverSteps + 3) / 4);
  EXPECT_EQ(live.world().stepCount(), before);
  session.step();
  EXPECT_EQ(live.world().stepCount(), before + 1);
  EXPECT_EQ(live.game.device.displayWidth, 600);
  EXPECT_EQ(live.world().screenName(), "menu");
  EXPECT_TRUE(live.runs.empty());  // watching is no run of this launch
}

// The file as a tamperer would leave it: edited, and its checksum made anew.
std::string resigned(std::string text) {
  const std::size_t at = text.rfind(" crc32 ");
  text.resize(at);
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", crc32(text));
  return text + " crc32 " + crc + "\n";
}

std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "";
  return text.replace(at, from.size(), to);
}

// The first event line that is a press: "<step> down <x> <y>".
std::string firstPress(const std::string& text) {
  const std::size_t at = text.find(" down ");
  const std::size_t start = text.rfind('\n', at) + 1;
  return text.substr(start, text.find('\n', at) - start);
}

// A replay is watched under the rules it was played under, a format 1 file
// under those that give its run; one whose rules this build cannot play
// plays under its own, and the watcher is told it may play differently.
TEST_F(ScriptedRunTest, AReplayOfOtherRulesIsWatchedWithANotice) {
  const std::string corpus = ZELVORO_REPLAY_CORPUS;
  auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  const std::string newer =
      resigned(replaceOnce(run_->replay, "\"rules\":" + std::to_string(kRules),
                           "\"rules\":" + std::to_string(kRules + 1)));
  const struct {
    const char* name;
    std::string bytes;
    const char* notice;  // "" for none
    const char* ends;    // what the log says at the end
  } cases[] = {
      {"this build's", run_->replay, "", "to its end"},
      {"format 1 of rules 1", readAll(corpus + "/rules1/scripted_classic.replay"), "",
       "to its end"},
      {"format 1 that no rules give",
       readAll(corpus + "/rules1/dialog_left_open_not_verifiable.replay"),
       "recorded with an older version: it may play differently", "differs"},
      {"newer rules", newer, "recorded with a newer version: it may play differently", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedGame live(31);
    live.game.runUntilScreen("menu");
    RecordingLog log;
    WatchSession session(live.recorder, replayAtlas(), &log);
    std::string why;
    ASSERT_TRUE(session.watch(c.bytes, why)) << why;
    session.step();
    RecordingCanvas canvas;
    session.draw(canvas);
    const auto texts = canvas.find(RecordingCanvas::Call::Kind::text);
    const bool shown = std::any_of(texts.begin(), texts.end(), [&](const auto* t) {
      return *c.notice != 0 && t->name == c.notice;
    });
    EXPECT_EQ(shown, *c.notice != 0);
    InputEvent fast;
    fast.kind = InputEvent::Kind::key;
    fast.key = Key::Forward;
    session.queueInput(fast);
    for (int i = 0; i < 100000 && session.watching(); ++i) session.step();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find(c.ends), std::string::npos) << log.lines.back();
  }
}

TEST_F(ScriptedRunTest, TamperedFilesAreCaught) {
  const std::string good = run_->replay;
  const Replay& r = game_->runs.front();
  const std::string score = "\"score\":" + std::to_string(r.result.score);
  const std::string press = firstPress(good);
  const long long pressStep = std::stoll(press);
  // The press 7 units to the side, still on the canvas.
  std::istringstream words(press);
  std::string step, kind;
  double px = 0, py = 0;
  words >> step >> kind >> px >> py;
  char movedPress[128];
  std::snprintf(movedPress, sizeof movedPress, "%s down %.17g %.17g", step.c_str(),
                px < 384 ? px + 7 : px - 7, py);
  const std::string firstCheck = good.substr(good.find("# check 30 ") + 11, 16);
  std::string otherCheck = firstCheck;
  otherCheck[0] = otherCheck[0] == '0' ? '1' : '0';
  const std::string seed = "\"run_seed\":\"";
  const std::size_t seedAt = good.find(seed) + seed.size();
  std::string otherSeed = good.substr(seedAt, 16);
  otherSeed[15] = otherSeed[15] == '0' ? '1' : '0';

  struct Case {
    const char* name;
    std::string file;
    ReplayVerdict::Kind kind;
    long long divergedAt;  // -1: any
    int exitCode;
  };
  const long long firstCheckAfterPress = (pressStep + 29) / 30 * 30;
  const Case cases[] = {
      {"score raised",
       resigned(replaceOnce(good, score, "\"score\":" + std::to_string(r.result.score + 1000))),
       ReplayVerdict::Kind::diverged, r.result.steps, 1},
      {"score raised, checksum left",
       replaceOnce(good, score, "\"score\":" + std::to_string(r.result.score + 1000)),
       ReplayVerdict::Kind::diverged, r.result.steps, 1},
      {"press moved", resigned(replaceOnce(good, press + "\n", std::string(movedPress) + "\n")),
       ReplayVerdict::Kind::diverged, firstCheckAfterPress, 1},
      {"checkpoint changed",
       resigned(replaceOnce(good, "# check 30 " + firstCheck, "# check 30 " + otherCheck)),
       ReplayVerdict::Kind::diverged, 30, 1},
      {"run seed changed",
       resigned(replaceOnce(good, seed + good.substr(seedAt, 16), seed + otherSeed)),
       ReplayVerdict::Kind::diverged, 30, 1},
      {"stars at the start changed", resigned(replaceOnce(good, "\"stars\":7,", "\"stars\":70,")),
       ReplayVerdict::Kind::diverged, -1, 1},
      {"cut short", good.substr(0, good.size() / 2), ReplayVerdict::Kind::refused, -1, 2},
      {"one byte damaged", replaceOnce(good, "ZELVORO-REPLAY 3", "ZELVORO-REPLAZ 3"),
       ReplayVerdict::Kind::refused, -1, 2},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const ReplayVerdict v = verifyReplay(c.file);
    EXPECT_EQ(v.kind, c.kind) << v.error;
    EXPECT_FALSE(v.error.empty());
    if (c.divergedAt >= 0) {
      EXPECT_EQ(v.diverged_at, c.divergedAt) << v.error;
    }
    const std::string file = dir.path() + "/tampered.replay";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.file;
    const auto [code, out] = verifyWithBinary(file, "");
    EXPECT_EQ(code, c.exitCode) << out;
    const auto j = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << out;
    EXPECT_EQ(j["ok"], false);
    if (c.kind == ReplayVerdict::Kind::diverged) {
      EXPECT_EQ(j["diverged_at"], v.diverged_at);
    }
  }
}

// Many verifications at once share nothing: each thread's answers are those
// of the same files checked one after another.
TEST_F(ScriptedRunTest, EightThreadsAnswerAsOneAfterAnother) {
  const std::string good = run_->replay;
  const Replay& r = game_->runs.front();
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i) {
    const std::string score = "\"score\":" + std::to_string(r.result.score);
    files.push_back(
        i % 2 == 0 ? good : resigned(replaceOnce(good, score, "\"score\":" + std::to_string(i))));
  }
  std::vector<ReplayVerdict> alone;
  for (const std::string& f : files) alone.push_back(verifyReplay(f));
  std::vector<ReplayVerdict> together(files.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < files.size(); ++i)
    threads.emplace_back([&, i] { together[i] = verifyReplay(files[i]); });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(together[i].kind, alone[i].kind);
    EXPECT_EQ(together[i].score, alone[i].score);
    EXPECT_EQ(together[i].first_end_score, alone[i].first_end_score);
    EXPECT_EQ(together[i].steps, alone[i].steps);
    EXPECT_EQ(together[i].diverged_at, alone[i].diverged_at);
    EXPECT_EQ(together[i].error, alone[i].error);
  }
  EXPECT_EQ(alone[0].kind, ReplayVerdict::Kind::ok);
  EXPECT_EQ(alone[1].kind, ReplayVerdict::Kind::diverged);
}

}  // namespace
}  // namespace zel
