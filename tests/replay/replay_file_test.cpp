#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "core/player_identity.h"
#include "gameplay/o_egg.h"
#include "menus/links.h"
#include "engine/errors.h"
#include "services/protected_store.h"
#include "replay/replay_file.h"
#include "replay/replay_shelf.h"
#include "replay/state_hash.h"
#include "support/test_world.h"

namespace zel {
namespace {

ScriptEvent event(long long step, InputEvent::Kind kind, double x = 0, double y = 0) {
  ScriptEvent e;
  e.step = step;
  e.event.kind = kind;
  e.event.x = x;
  e.event.y = y;
  return e;
}

Replay smallReplay() {
  Replay r;
  r.header.game_version = "0.1.0";
  r.header.date = "2026-12-23T20:51:26Z";
  r.header.run_seed = 0x0123456789abcdefULL;
  r.header.nonce = 0x00000000deadbeefULL;
  r.header.stars = 12;
  r.header.start = {{"k", 1}};
  r.events = {event(3, InputEvent::Kind::down, 0.1 + 0.2, 1.0 / 3),
              event(3, InputEvent::Kind::move, 383.99999999999994, 1279.0000000000002),
              event(4, InputEvent::Kind::up)};
  ScriptEvent key = event(40, InputEvent::Kind::key);
  key.event.key = Key::M;
  ScriptEvent resize = event(41, InputEvent::Kind::resize);
  resize.event.width = 1280;
  resize.event.height = 720;
  r.events.push_back(key);
  r.events.push_back(resize);
  r.events.push_back(event(42, InputEvent::Kind::down, -400.5, 10));  // on the wider view
  r.checkpoints = {{30, 0xfedcba9876543210ULL}, {60, 1}};
  r.result = {500, 400, 3, 1, 75, "game_over"};
  return r;
}

TEST(ReplayFileTest, ReadsBackWhatItWrites) {
  const Replay r = smallReplay();
  const std::string text = formatReplay(r);
  EXPECT_TRUE(text.starts_with("ZELVORO-REPLAY 3\n{"));
  const ReplayRead read = readReplay(text);
  ASSERT_EQ(read.status, ReplayRead::Status::ok) << read.error;
  EXPECT_TRUE(read.checksumOk);
  const Replay& back = read.replay;
  EXPECT_EQ(back.header.run_seed, r.header.run_seed);
  EXPECT_EQ(back.header.nonce, r.header.nonce);
  EXPECT_EQ(back.header.version, 3);
  EXPECT_EQ(back.header.rules, kRules);
  EXPECT_EQ(back.header.start, r.header.start);
  EXPECT_EQ(back.header.date, r.header.date);
  ASSERT_EQ(back.events.size(), r.events.size());
  for (std::size_t i = 0; i < r.events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.events[i].step, r.events[i].step);
    EXPECT_EQ(back.events[i].event.kind, r.events[i].event.kind);
    // Exactly the same doubles, not nearly.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back.events[i].event.x),
              std::bit_cast<std::uint64_t>(r.events[i].event.x));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back.events[i].event.y),
              std::bit_cast<std::uint64_t>(r.events[i].event.y));
    EXPECT_EQ(back.events[i].event.key, r.events[i].event.key);
    EXPECT_EQ(back.events[i].event.width, r.events[i].event.width);
  }
  ASSERT_EQ(back.checkpoints.size(), 2u);
  EXPECT_EQ(back.checkpoints[0].hash, 0xfedcba9876543210ULL);
  EXPECT_EQ(back.result.score, 500);
  EXPECT_EQ(back.result.first_end_score, 400);
  EXPECT_EQ(back.result.end, "game_over");
}

// Everything after the header is an input script the binary reads too.
TEST(ReplayFileTest, ItsEventsAreAnInputScript) {
  const std::string text = formatReplay(smallReplay());
  const std::string events = text.substr(text.find('\n', text.find('\n') + 1) + 1);
  const std::vector<ScriptEvent> script = parseInputScript(events, "replay");
  EXPECT_EQ(script.size(), smallReplay().events.size());
}

std::string resign(std::string text) {
  const std::size_t at = text.rfind(" crc32 ");
  if (at == std::string::npos) return text;
  text.resize(at);
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", crc32(text));
  return text + " crc32 " + crc + "\n";
}

std::string edit(const std::string& from, const std::string& to) {
  std::string text = formatReplay(smallReplay());
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "";
  return resign(text.replace(at, from.size(), to));
}

// Files of the older versions still read, under the rules they were
// played under: format 2 under rules 2, format 1 (no nonce) under rules 1 or
// 2, which it does not tell apart. Only the score server refuses format 1.
TEST(ReplayFileTest, ReadsTheOlderFormatsUnderTheirRules) {
  const struct {
    int format;
    int rules;
    std::vector<int> tried;
  } cases[] = {{1, 0, {2, 1}}, {2, 2, {2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::string text = formatReplay(smallReplay());
    text.replace(0, 16, "ZELVORO-REPLAY " + std::to_string(c.format));
    text.erase(text.find(",\"rules\":" + std::to_string(kRules)),
               9 + std::to_string(kRules).size());
    if (c.format == 1) text.erase(text.find(",\"nonce\":\"00000000deadbeef\""), 27);
    const ReplayRead read = readReplay(resign(text));
    ASSERT_EQ(read.status, ReplayRead::Status::ok) << read.error;
    EXPECT_TRUE(read.checksumOk);
    const ReplayHeader& h = read.replay.header;
    EXPECT_EQ(h.version, c.format);
    EXPECT_EQ(h.rules, c.rules);
    EXPECT_EQ(h.nonce, c.format == 1 ? 0u : 0x00000000deadbeefULL);
    EXPECT_EQ(h.run_seed, 0x0123456789abcdefULL);
    std::vector<int> tried;
    for (const Rules* r : rulesToTry(h)) tried.push_back(r->number);
    EXPECT_EQ(tried, c.tried);
  }
}

TEST(ReplayFileTest, RefusesWhatIsNotAWholeReplay) {
  using S = ReplayRead::Status;
  const std::string good = formatReplay(smallReplay());
  std::string longRun =
      smallReplay().events.empty() ? "" : edit("\"steps\":75", "\"steps\":108001");
  std::string huge = good;
  huge.insert(huge.find("\n3 down"), std::string(kReplayMaxBytes, ' '));
  std::string deep = edit("\"start\":{\"k\":1}",
                          "\"start\":" + std::string(100000, '[') + std::string(100000, ']'));
  struct Case {
    const char* name;
    std::string file;
    S status;
    const char* says;
  };
  const Case cases[] = {
      {"empty", "", S::refused, "empty"},
      {"not ours", "hello\n", S::refused, "not a Zelvoro replay"},
      {"newer version", resign("ZELVORO-REPLAY 4" + good.substr(16)), S::refused, "newer"},
      {"no rules", edit("\"rules\":" + std::to_string(kRules) + ",", ""), S::refused, "rules"},
      {"rules not whole", edit("\"rules\":" + std::to_string(kRules), "\"rules\":2.5"), S::refused,
       "rules"},
      {"no nonce", edit(",\"nonce\":\"00000000deadbeef\"", ""), S::refused, "nonce"},
      {"nonce not hex", edit("00000000deadbeef", "00000000deadbeeg"), S::refused, "nonce"},
      {"no line break at the end", good.substr(0, good.size() - 1), S::refused, "cut short"},
      {"cut in the middle", good.substr(0, good.find("# check 60")), S::refused, "cut short"},
      {"over 8 MiB", huge, S::too_large, "8 MiB"},
      {"over an hour", longRun, S::too_large, "108000"},
      {"header not JSON", edit("{\"date\"", "{date"), S::refused, "line 2"},
      {"header nested too deep", deep, S::refused, "line 2"},
      {"mode out of range", edit("\"mode\":0", "\"mode\":3"), S::refused, "mode"},
      {"display too large", edit("[540,900]", "[540,90000]"), S::refused, "display"},
      {"pattern out of range", edit("\"pattern\":0", "\"pattern\":13"), S::refused, "pattern"},
      {"seed not hex", edit("0123456789abcdef", "0123456789abcdeg"), S::refused, "run_seed"},
      {"events out of order", edit("4 up", "2 up"), S::refused, "out of order"},
      {"event after a checkpoint's step", edit("40 key M", "30 key M"), S::refused, "out of order"},
      {"event off the canvas", edit("3 down", "3 down 9000"), S::refused, ""},
      {"event off the view", edit("42 down -400.5", "42 down -900.5"), S::refused,
       "off the canvas"},
      {"event past the last step", edit("42 down", "76 down"), S::refused, "after the run"},
      {"unknown event", edit("4 up", "4 jump"), S::refused, "unknown event"},
      {"checkpoint missing", edit("# check 60 0000000000000001\n", ""), S::refused, "missing"},
      {"checkpoint out of place", edit("# check 60", "# check 61"), S::refused, "out of place"},
      {"checkpoint not hex", edit("# check 60 0000000000000001", "# check 60 xyz"), S::refused,
       "checkpoint"},
      {"result not JSON", edit("# end {", "# end ["), S::refused, "result"},
      {"unknown end reason", edit("\"game_over\"", "\"won\""), S::refused, "end reason"},
      {"no checksum", good.substr(0, good.rfind(" crc32 ")) + "\n", S::refused, "crc32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.status == S::refused && c.file.empty() && std::string(c.name) != "empty")
      FAIL() << "the edit did not apply";
    const ReplayRead r = readReplay(c.file);
    EXPECT_EQ(r.status, c.status) << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

// The header alone, from the first two lines, for a look at what a file
// claims before the rest is read; refused as the whole read refuses it.
TEST(ReplayFileTest, TheHeaderReadsFromItsFirstTwoLinesAlone) {
  using S = ReplayRead::Status;
  const std::string good = formatReplay(smallReplay());
  const std::string head = good.substr(0, good.find('\n', good.find('\n') + 1) + 1);
  for (const std::string& file : {good, head, head + "anything at all\n"}) {
    const ReplayRead r = readReplayHeader(file);
    ASSERT_EQ(r.status, S::ok) << r.error;
    EXPECT_EQ(r.replay.header.version, 3);
    EXPECT_EQ(r.replay.header.rules, kRules);
    EXPECT_EQ(r.replay.header.run_seed, 0x0123456789abcdefULL);
    EXPECT_EQ(r.replay.header.nonce, 0x00000000deadbeefULL);
    EXPECT_EQ(r.replay.header.date, "2026-12-23T20:51:26Z");
  }
  EXPECT_EQ(readReplay(head).status, S::refused);
  const struct {
    const char* name;
    std::string file;
    S status;
    const char* says;
  } cases[] = {
      {"empty", "", S::refused, "empty"},
      {"not ours", "hello\n", S::refused, "not a Zelvoro replay"},
      {"newer version", "ZELVORO-REPLAY 4" + head.substr(16), S::refused, "newer"},
      {"one line", "ZELVORO-REPLAY 3\n", S::refused, "cut short"},
      {"no line break after the header", head.substr(0, head.size() - 1), S::refused, "cut short"},
      {"header not JSON", edit("{\"date\"", "{date"), S::refused, "line 2"},
      {"no nonce", edit(",\"nonce\":\"00000000deadbeef\"", ""), S::refused, "nonce"},
      {"over 8 MiB", good + std::string(kReplayMaxBytes, ' '), S::too_large, "8 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplayRead r = readReplayHeader(c.file);
    EXPECT_EQ(r.status, c.status) << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
}

// A player who keeps the pointer moving for the longest run a replay may
// hold: a move on every step, at window positions that take 17 digits.
TEST(ReplayFileTest, AnHourWithThePointerMovingOnEveryStepIsAReplay) {
  Replay r = smallReplay();
  r.events.clear();
  r.checkpoints.clear();
  for (long long step = 1; step <= kReplayMaxSteps; ++step) {
    const double x = 40 + static_cast<double>(step % 997) * (768.0 / 1080);
    const double y = 60 + static_cast<double>(step % 829) * (1280.0 / 1920);
    if (step % 9 == 1) r.events.push_back(event(step, InputEvent::Kind::down, x, y));
    r.events.push_back(event(step, InputEvent::Kind::move, x + 1.0 / 3, y + 1.0 / 3));
    if (step % 9 == 5) r.events.push_back(event(step, InputEvent::Kind::up));
    if (step % kCheckpointEvery == 0)
      r.checkpoints.push_back({step, static_cast<std::uint64_t>(step) * 0x9e3779b97f4a7c15ULL});
  }
  r.result.steps = kReplayMaxSteps;
  r.result.end = "closed";  // the window closed at the hour, during the run
  const std::string text = formatReplay(r);
  EXPECT_GT(text.size(), std::size_t{5} << 20);
  const ReplayRead read = readReplay(text);
  ASSERT_EQ(read.status, ReplayRead::Status::ok) << read.error;
  EXPECT_EQ(read.replay.events.size(), r.events.size());
}

TEST(ReplayFileTest, AChangedByteFailsTheChecksumOnly) {
  std::string text = formatReplay(smallReplay());
  text.replace(text.find("3 down 0.3"), 10, "3 down 0.4");
  const ReplayRead r = readReplay(text);
  EXPECT_EQ(r.status, ReplayRead::Status::ok) << r.error;
  EXPECT_FALSE(r.checksumOk);
}

// A file is read into room for its own bytes (and the one that tells a file
// over the limit), not into the largest a replay may be: a run of a few KiB
// costs a few KiB. A pipe, whose size is unknown, still reads whole.
TEST(ReplayFileTest, AFileIsReadAtItsOwnSizeUpToOneBytePastTheLimit) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("zelvoro-replay-read-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string small = formatReplay(smallReplay());
  const struct {
    const char* name;
    std::string bytes;
    std::size_t expected;  // how many of them are read
  } cases[] = {
      {"small", small, small.size()},
      {"empty", "", 0},
      {"at the limit", std::string(kReplayMaxBytes, 'a'), kReplayMaxBytes},
      {"past the limit", std::string(kReplayMaxBytes + 100, 'b'), kReplayMaxBytes + 1},
  };
  for (const auto& c : cases) {
    const auto file = folder / c.name;
    std::ofstream(file, std::ios::binary) << c.bytes;
    const std::string read = readReplayFile(file.string());
    EXPECT_EQ(read.size(), c.expected) << c.name;
    EXPECT_TRUE(read == std::string_view(c.bytes).substr(0, c.expected)) << c.name;
    EXPECT_LE(read.capacity(), c.expected + 64 * 1024) << c.name;
  }

  // A pipe: no size to go by.
  const auto fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string piped = small + std::string(100000, '#');
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << piped; });
  const std::string read = readReplayFile(fifo.string());
  writer.join();
  EXPECT_TRUE(read == piped) << read.size();

  for (const auto& missing : {folder / "none", folder}) {
    try {
      readReplayFile(missing.string());
      ADD_FAILURE() << missing;
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find("cannot read replay"), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(folder);
}

// A folder with 60 replays of other launches, the best of each mode among
// the oldest, and a file that is not a replay of ours.
TEST(ReplayShelfTest, KeepsTheNewestFiftyAndTheBestOfEachMode) {
  test::TempDir dir;
  Storage data(dir.path());
  const std::string folder = dir.path() + "/replays";
  std::filesystem::create_directories(folder);
  auto plant = [&](const std::string& name) { std::ofstream(folder + "/" + name) << "x"; };
  for (int i = 0; i < 60; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "20261201-1200%02d-%s-%d.replay", i,
                  i % 3 == 0   ? "classic"
                  : i % 3 == 1 ? "rush"
                               : "kamikaze",
                  100 + i);
    plant(name);
  }
  plant("20261101-000000-classic-99999.replay");  // the best Classic, oldest of all
  plant("20261101-000001-rush-99999-2.replay");   // the best Rush, a second of its second
  plant("20261101-000002-rush-99998.replay");     // beaten
  plant("notes.txt");
  ReplayShelf shelf(data);
  Replay r = smallReplay();
  r.header.mode = kModeKamikaze;
  r.result.score = 5;
  const auto name = shelf.keep(r);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "20261223-205126-kamikaze-5.replay");
  const std::vector<std::string> kept = shelf.names();
  EXPECT_EQ(kept.size(), 52u);  // the 50 newest, and the old best Classic and Rush
  auto has = [&](const std::string& n) { return std::filesystem::exists(folder + "/" + n); };
  EXPECT_TRUE(has("20261101-000000-classic-99999.replay"));
  EXPECT_TRUE(has("20261101-000001-rush-99999-2.replay"));
  EXPECT_FALSE(has("20261101-000002-rush-99998.replay"));
  EXPECT_TRUE(has("20261201-120059-kamikaze-159.replay"));
  EXPECT_TRUE(has("20261201-120011-kamikaze-111.replay"));  // the oldest of the newest 50
  EXPECT_FALSE(has("20261201-120010-rush-110.replay"));
  EXPECT_FALSE(has("20261201-120000-classic-100.replay"));
  EXPECT_TRUE(has("notes.txt"));
  EXPECT_TRUE(has(*name));
  // The same second again: a name of its own.
  EXPECT_EQ(shelf.keep(r).value_or(""), "20261223-205126-kamikaze-5-2.replay");
  const ReplayRead back = readReplay(shelf.read(*name).value_or(""));
  EXPECT_EQ(back.status, ReplayRead::Status::ok) << back.error;
}

// Runs of one second (a clock that stands still, quick restarts) go in the
// order they were written, whatever their scores spell: "-classic-0" is not
// older than "-classic-80" because it sorts first.
TEST(ReplayShelfTest, OneSecondsReplaysGoInTheOrderTheyWereWritten) {
  test::TempDir dir;
  ReplayShelf shelf{Storage(dir.path())};
  Replay r = smallReplay();
  std::vector<std::string> written;
  // The best first, then 80, then 50 more from 0 up.
  for (long long score : {90LL, 80LL}) {
    r.result.score = score;
    written.push_back(shelf.keep(r).value_or(""));
  }
  for (long long score = 0; score < 50; ++score) {
    r.result.score = score;
    written.push_back(shelf.keep(r).value_or(""));
  }
  EXPECT_EQ(written[0], "20261223-205126-classic-90.replay");
  EXPECT_EQ(written[1], "20261223-205126-classic-80-2.replay");
  EXPECT_EQ(written[2], "20261223-205126-classic-0-3.replay");
  // The 50 written last, and the best, oldest first.
  std::vector<std::string> want = {written[0]};
  want.insert(want.end(), written.begin() + 2, written.end());
  EXPECT_EQ(shelf.names(), want);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// A run's seed comes from the launch's seed stream alone: what the launch
// drew from the gameplay stream before (the menu's colours, say) does not
// change it, and every run, a repeat included, draws the next one.
TEST(RunSeedTest, EachRunDrawsItsOwnSeedFromTheLaunchSeed) {
  auto firstSeeds = [](int drawsBefore) {
    test::TestGame g(3);
    g.game->startScreen = "game";
    for (int i = 0; i < drawsBefore; ++i) g.rng.next();
    g.runUntilScreen("game");
    const std::uint64_t first = g.game->runSeed;
    const std::uint64_t drawn = g.rng.next();
    g.world->restartScreen();  // the repeat button
    g.run(1);
    return std::tuple{first, g.game->runSeed, drawn};
  };
  const auto [a1, a2, aDrawn] = firstSeeds(0);
  const auto [b1, b2, bDrawn] = firstSeeds(500);
  EXPECT_EQ(a1, b1);
  // Made with the player's token from a nonce of the launch's stream.
  test::TestGame g(3);
  g.game->startScreen = "game";
  g.runUntilScreen("game");
  EXPECT_EQ(g.game->runSeed, runSeedFor(test::kTestPlayerToken, g.game->runNonce));
  EXPECT_EQ(g.game->runSeed, a1);
  EXPECT_EQ(a2, b2);
  EXPECT_NE(a1, a2);
  // The gameplay stream itself starts over from the run's seed.
  EXPECT_EQ(aDrawn, bDrawn);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// What the system outside did (a notice of the share sheet) is no state of
// the run; a ball moved by a hair's breadth is.
TEST(StateHashTest, TakesTheRunsStateOnly) {
  test::TestGame g(5);
  g.game->startScreen = "game";
  g.runUntilScreen("game");
  g.run(3);
  const std::uint64_t start = stateHash(*g.world, g.state(), currentRules());
  EXPECT_EQ(stateHash(*g.world, g.state(), currentRules()), start);
  NUX_show_notice(*g.game, "Link copied");
  EXPECT_EQ(stateHash(*g.world, g.state(), currentRules()), start);
  auto& ball = g.world->create<o_egg>(300, 400);
  const std::uint64_t withBall = stateHash(*g.world, g.state(), currentRules());
  EXPECT_NE(withBall, start);
  ball.x = std::nextafter(ball.x, 1000.0);
  EXPECT_NE(stateHash(*g.world, g.state(), currentRules()), withBall);
  g.state().playerScore += 1;
  EXPECT_NE(stateHash(*g.world, g.state(), currentRules()), withBall);
}

}  // namespace
}  // namespace zel
