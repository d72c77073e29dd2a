// The score server with the real verifier, on runs a scripted player
// recorded, and the game itself posting to it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/player_identity.h"
#include "menus/buttons.h"
#include "menus/leaderboard_view.h"
#include "menus/online_panel.h"
#include "services/curl_http.h"
#include "services/protected_store.h"
#include "replay/online_scores.h"
#include "replay/replay_fixture.h"
#include "replay/replay_form.h"
#include "replay/replay_verdict.h"
#include "replay/score_outbox.h"
#include "server/score_fixture.h"
#include "support/http_fixture.h"

namespace zel {
namespace {

using nlohmann::json;
using test::postHeaders;
using test::RunningScoreServer;
using test::tokenFor;

ReplayVerifier realVerifier() {
  return workerVerifier(test::gameAtlas());
}

// One Classic run to game over with a continue, recorded once for all tests.
const test::ScriptedRun& recordedRun() {
  static const test::ScriptedRun run = [] {
    test::RecordedGame t;
    test::ScriptedRun r = test::playScriptedClassic(t);
    return r;
  }();
  return run;
}

Replay parsed(const std::string& bytes) {
  ReplayRead r = readReplay(bytes);
  EXPECT_EQ(r.status, ReplayRead::Status::ok) << r.error;
  return r.replay;
}

httplib::Result post(httplib::Client& c, const std::string& body, const httplib::Headers& h) {
  return c.Post("/api/v1/runs", h, body, "application/octet-stream");
}

json board(httplib::Client& c, int mode) {
  auto b = c.Get("/api/v1/boards/" + std::to_string(mode));
  EXPECT_TRUE(b && b->status == 200);
  return b ? json::parse(b->body, nullptr, false) : json();
}

TEST(ScoreServerRealReplay, ARecordedRunIsRankedByTheServersOwnScoreAndShown) {
  const test::ScriptedRun& run = recordedRun();
  ASSERT_TRUE(run.gameOver && run.boughtContinue);
  const Replay r = parsed(run.replay);
  RunningScoreServer server(realVerifier());
  auto c = server.client();

  auto answer = post(*c, run.replay, postHeaders(std::string(test::kTestPlayerToken), "Ann"));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 201) << answer->body;
  const json a = json::parse(answer->body);
  EXPECT_EQ(a["mode"], kModeClassic);
  EXPECT_EQ(a["score"], r.result.first_end_score);
  EXPECT_EQ(a["rank"], 1);

  const json b = board(*c, kModeClassic);
  ASSERT_EQ(b["entries"].size(), 1u);
  EXPECT_EQ(b["entries"][0]["name"], "Ann");
  EXPECT_EQ(b["entries"][0]["score"], r.result.first_end_score);
  EXPECT_EQ(b["entries"][0]["final_score"], r.result.score);
  EXPECT_EQ(b["entries"][0]["continues"], r.result.continues);
  const std::string link = "/api/v1/runs/" + std::to_string(a["id"].get<long long>()) + "/replay";
  auto page = c->Get("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find(link), std::string::npos);
  EXPECT_NE(page->body.find(std::to_string(r.result.first_end_score)), std::string::npos);
  auto back = c->Get(link);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->body, run.replay);
}

TEST(ScoreServerRealReplay, EditedAndBrokenFilesAreRefusedAndNothingIsStored) {
  const std::string& good = recordedRun().replay;
  const Replay base = parsed(good);
  ASSERT_GE(base.checkpoints.size(), 4u);
  ASSERT_FALSE(base.events.empty());
  // Each edit is written back as the game writes a file, checksum and all,
  // so only the re-simulation can tell.
  auto edited = [&](auto change) {
    Replay e = base;
    change(e);
    return formatReplay(e);
  };
  const long long checkStep = base.checkpoints[2].step;
  // The first press: moving it moves the swipe that follows.
  const auto press = std::find_if(base.events.begin(), base.events.end(), [](const auto& e) {
    return e.event.kind == InputEvent::Kind::down;
  });
  ASSERT_NE(press, base.events.end());
  const std::size_t pressAt = static_cast<std::size_t>(press - base.events.begin());
  const long long eventStep = press->step;
  const struct {
    const char* what;
    std::string body;
    int status;
    long long divergedFrom = -1, divergedTo = -1;  // where 422 says it differs
  } cases[] = {
      {"edited score", edited([](Replay& e) {
         e.result.first_end_score += 500;
         e.result.score += 500;
       }),
       422, base.result.steps, base.result.steps},
      {"edited event", edited([&](Replay& e) {
         InputEvent& ev = e.events[pressAt].event;
         ev.x = ev.x > 200 ? ev.x - 150 : ev.x + 150;
       }),
       422, eventStep, base.result.steps},
      {"edited checkpoint", edited([](Replay& e) { e.checkpoints[2].hash ^= 1; }), 422, checkStep,
       checkStep},
      {"cut file", good.substr(0, good.size() / 2), 400},
      {"mode 7", edited([](Replay& e) { e.header.mode = 7; }), 400},
      {"200,000 steps", edited([](Replay& e) { e.result.steps = 200'000; }), 413},
      {"over 8 MiB", good + "# " + std::string(kMaxReplayBytes, 'z') + "\n", 413},
      {"empty body", "", 400},
  };
  RunningScoreServer server(realVerifier());
  auto c = server.client();
  for (const auto& k : cases) {
    auto r = post(*c, k.body, postHeaders(std::string(test::kTestPlayerToken)));
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(r->status, k.status) << k.what << ": " << r->body;
    const json j = json::parse(r->body, nullptr, false);
    EXPECT_TRUE(j.contains("error")) << k.what;
    if (k.status == 422) {
      ASSERT_TRUE(j.contains("diverged_at")) << k.what;
      EXPECT_GE(j["diverged_at"].get<long long>(), k.divergedFrom) << k.what;
      EXPECT_LE(j["diverged_at"].get<long long>(), k.divergedTo) << k.what;
    }
  }
  EXPECT_EQ(server.store().runCount(), 0);
  EXPECT_TRUE(board(*c, kModeClassic)["entries"].empty());
}

// The file with its checksum written again, as anyone can.
std::string resigned(std::string text) {
  const std::size_t at = text.rfind(" crc32 ");
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", crc32(std::string_view(text).substr(0, at)));
  return text.replace(at + 7, 8, crc);
}

std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string hex16(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Someone downloads the top run, changes what plays no part in the game,
// writes the checksum again and posts it as theirs. Only its own player
// gets anything for it: the first run's id, and still one entry.
TEST(ScoreServerRealReplay, ACopyOfARunGetsNoEntryHoweverItIsDressed) {
  const std::string& good = recordedRun().replay;
  const Replay base = parsed(good);
  const std::string owner(test::kTestPlayerToken), thief = tokenFor(2);
  const std::size_t headerAt = good.find('\n') + 1;
  const std::string headerLine = good.substr(headerAt, good.find('\n', headerAt) - headerAt);
  // The header's keys the other way round.
  const auto header = nlohmann::ordered_json::parse(headerLine);
  std::vector<std::string> keys;
  for (const auto& [k, v] : header.items()) keys.insert(keys.begin(), k);
  nlohmann::ordered_json reversed = nlohmann::ordered_json::object();
  for (const auto& k : keys) reversed[k] = header[k];
  // A move between two strokes, while no touch is down.
  Replay moved = base;
  const auto up = std::find_if(moved.events.begin(), moved.events.end(),
                               [](const auto& e) { return e.event.kind == InputEvent::Kind::up; });
  ASSERT_NE(up, moved.events.end());
  moved.events.insert(up + 1, {up->step, {InputEvent::Kind::move, 200, 400}});
  // A press's position written another way: 253.0 for 253.
  const std::size_t down = good.find(" down ");
  const std::size_t x = down + 6, xEnd = good.find(' ', x);
  const std::string press = good.substr(x, xEnd - x);
  std::string longer = good;
  longer.insert(xEnd, press.find('.') == std::string::npos ? ".0" : "0");

  const std::string annOnly = "this run was played by another player";
  const std::string formatOne = "a replay of format 1 has no nonce";
  const std::string otherRules =
      "recorded under rules 99; this build checks rules " + std::to_string(kRules);
  const struct {
    const char* what;
    std::string body;
    int thiefStatus, ownerStatus;  // the owner's 201 is the first run's id again
    std::string thiefSays, ownerSays = {};
  } cases[] = {
      {"another date", resigned(replaceOnce(good, base.header.date, "2027-01-02T03:04:05Z")), 422,
       201, annOnly},
      {"spaced header", resigned(replaceOnce(good, "\n{\"", "\n{ \"")), 422, 201, annOnly},
      {"keys reordered", resigned(replaceOnce(good, headerLine, reversed.dump())), 422, 201,
       annOnly},
      {"a move with no touch down", formatReplay(moved), 422, 201, annOnly},
      {"253.0 for 253", resigned(longer), 422, 201, annOnly},
      {"re-seeded for the thief",
       resigned(replaceOnce(good, hex16(base.header.run_seed),
                            hex16(runSeedFor(thief, base.header.nonce)))),
       422, 422, "", annOnly},
      {"format 1, no nonce",
       resigned(replaceOnce(replaceOnce(good, "ZELVORO-REPLAY 3", "ZELVORO-REPLAY 1"),
                            ",\"nonce\":\"" + hex16(base.header.nonce) + "\"", "")),
       422, 422, formatOne, formatOne},
      {"rules no build has",
       resigned(replaceOnce(good, "\"rules\":" + std::to_string(kRules), "\"rules\":99")), 422, 422,
       otherRules, otherRules},
      {"30 February", resigned(replaceOnce(good, base.header.date, "2027-02-30T03:04:05Z")), 422,
       400, annOnly, "the header's date is not a UTC time"},
  };
  RunningScoreServer server(realVerifier());
  auto c = server.client();
  auto first = post(*c, good, postHeaders(owner, "Ann"));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 201) << first->body;
  const json id = json::parse(first->body)["id"];
  const json before = board(*c, kModeClassic);
  ASSERT_EQ(before["entries"].size(), 1u);

  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_NE(k.body, good);
    const ReplayRead read = readReplay(k.body);
    ASSERT_EQ(read.status, ReplayRead::Status::ok) << read.error;
    EXPECT_TRUE(read.checksumOk);
    const struct {
      const std::string& token;
      int status;
      const std::string& says;
    } posters[] = {{thief, k.thiefStatus, k.thiefSays}, {owner, k.ownerStatus, k.ownerSays}};
    for (const auto& p : posters) {
      auto r = post(*c, k.body, postHeaders(p.token, "Eve"));
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, p.status) << r->body;
      const json j = json::parse(r->body, nullptr, false);
      if (p.status == 201) {
        EXPECT_EQ(j["id"], id);
        EXPECT_EQ(j["duplicate"], true);
      } else if (p.says.empty()) {
        EXPECT_TRUE(j.contains("diverged_at")) << r->body;  // it plays another game
      } else {
        EXPECT_NE(j.value("error", "").find(p.says), std::string::npos) << r->body;
      }
    }
  }
  EXPECT_EQ(board(*c, kModeClassic), before);
  EXPECT_EQ(server.store().runCount(), 1);
}

// --- The game against the server --------------------------------------

// Real HTTP as a headless launch has it: each answer before the next step.
std::unique_ptr<CurlHttp> headlessHttp() {
  return std::make_unique<CurlHttp>(
      [](const std::string&, std::string& why) {
        why = "no pictures here";
        return std::shared_ptr<const Picture>();
      },
      nullptr, true);
}

Settings serverAt(int port) {
  Settings s;
  s.score_server = "http://127.0.0.1:" + std::to_string(port);
  s.promo_base = "http://127.0.0.1:1/";  // the overlay finds nothing, at once
  s.player_name = "Tester";
  return s;
}

// The run with `copies` more of the event at `at` right after it, and its
// checksum written again.
std::string padded(const Replay& base, std::size_t at, int copies) {
  Replay r = base;
  const ScriptEvent e = r.events.at(at);
  r.events.insert(r.events.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                  static_cast<std::size_t>(copies), e);
  return formatReplay(r);
}

// The run with a move elsewhere just before the move at `at`, in its step.
std::string movedFirst(const Replay& base, std::size_t at) {
  Replay r = base;
  const ScriptEvent before{r.events.at(at).step, {InputEvent::Kind::move, 123.25, 456.5}};
  r.events.insert(r.events.begin() + static_cast<std::ptrdiff_t>(at), before);
  return formatReplay(r);
}

std::size_t firstOf(const Replay& r, InputEvent::Kind kind) {
  const auto it = std::find_if(r.events.begin(), r.events.end(),
                               [&](const ScriptEvent& e) { return e.event.kind == kind; });
  EXPECT_NE(it, r.events.end());
  return static_cast<std::size_t>(it - r.events.begin());
}

// Repeats that change nothing leave the game as it was: the run with them
// and its written form, without them, verify alike to the last figure, and
// the written form is the run's own whatever was repeated.
TEST(ScoreServerRealReplay, TheWrittenFormOfAPaddedRunVerifiesAsThePostedOne) {
  const Replay base = parsed(recordedRun().replay);
  const std::string own = writtenForm(base);
  const std::size_t move = firstOf(base, InputEvent::Kind::move);
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"a move repeated", padded(base, move, 400)},
      {"a move overwritten by the next", movedFirst(base, move)},
      {"a press repeated", padded(base, firstOf(base, InputEvent::Kind::down), 50)},
      {"a release repeated", padded(base, firstOf(base, InputEvent::Kind::up), 50)},
  };
  const ReplayVerdict first = verifyReplay(recordedRun().replay, test::gameAtlas());
  ASSERT_EQ(first.kind, ReplayVerdict::Kind::ok) << first.error;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string kept = keptForm(k.body);
    EXPECT_EQ(kept, own);
    const ReplayVerdict posted = verifyReplay(k.body, test::gameAtlas());
    const ReplayVerdict written = verifyReplay(kept, test::gameAtlas());
    EXPECT_EQ(verdictJson(posted), verdictJson(written));
    EXPECT_EQ(verdictJson(posted), verdictJson(first));
  }
  // A file whose checksum does not hold is checked as it came.
  std::string broken = recordedRun().replay;
  broken[broken.size() - 3] = broken[broken.size() - 3] == '0' ? '1' : '0';
  EXPECT_EQ(keptForm(broken), "");
}

// A short run padded with thousands of one move at one step took 8 MiB of
// storage as posted: the server keeps the run written again from its
// events, and refuses a step with more events than input makes.
TEST(ScoreServerRealReplay, APaddedRunIsKeptAsWhatItIsAndOverfullStepsAreRefused) {
  const Replay base = parsed(recordedRun().replay);
  const std::size_t move = firstOf(base, InputEvent::Kind::move);
  RunningScoreServer server(realVerifier());
  auto c = server.client();
  const auto headers = postHeaders(std::string(test::kTestPlayerToken));

  auto over = post(*c, padded(base, move, 20000), headers);
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 400) << over->body;
  EXPECT_NE(over->body.find("more than 513 events"), std::string::npos) << over->body;
  EXPECT_EQ(server.store().runCount(), 0);

  const std::string body = padded(base, move, 400);
  ASSERT_GT(body.size(), recordedRun().replay.size() + 400 * 20);
  auto r = post(*c, body, headers);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << r->body;
  auto kept =
      c->Get("/api/v1/runs/" + std::to_string(json::parse(r->body)["id"].get<int>()) + "/replay");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->body, writtenForm(base));
  EXPECT_LE(kept->body.size(), recordedRun().replay.size());
  EXPECT_EQ(server.store().storedBytes(), static_cast<std::int64_t>(kept->body.size()));
}

// A port nothing listens on (until a test starts a server there). Never
// through a server that was bound and dropped: its socket would still listen,
// and with port reuse the kernel would hand it some of the connections.
int freePort() {
  return test::closedPort();
}

std::string notice(test::RecordedGame& t) {
  const o_platform_notice* n = t.game.first<o_platform_notice>();
  return n ? n->text : "";
}

// Long enough for the menu's promotion overlay to give up on its address
// (it holds every answer while it shows) and for the server's answer.
void settle(test::RecordedGame& t) {
  for (int i = 0; i < 30; ++i) t.step();
}

void leaveAndEnterMenu(test::RecordedGame& t) {
  t.world().goToScreen("balls");
  t.step();
  t.world().goToScreen("menu");
  t.step();
  settle(t);
}

TEST(ScoreServerWithTheGame, ARunsReplayReachesTheBoardAndItsRankShows) {
  RunningScoreServer server(realVerifier());
  auto http = headlessHttp();
  test::RecordedGame t(7, 540, 900, http.get(), serverAt(server.port()));
  const test::ScriptedRun run = test::playScriptedClassic(t);
  ASSERT_TRUE(run.gameOver);
  // The run was posted as its game-over dialog opened, and its rank showed
  // there within a second; the replay was on the shelf from that moment.
  EXPECT_EQ(run.dialogOnline, (std::vector<std::string>{"sending…", "ONLINE RANK 1"}));
  EXPECT_GE(run.rankShownAfter, 1);
  EXPECT_LE(run.rankShownAfter, 30);
  settle(t);

  const json b = board(*server.client(), kModeClassic);
  ASSERT_EQ(b["entries"].size(), 1u);
  EXPECT_EQ(b["entries"][0]["name"], "Tester");
  EXPECT_EQ(b["entries"][0]["score"], t.runs.front().result.first_end_score);
  EXPECT_TRUE(ScoreOutbox(t.game.storage).names().empty());
  EXPECT_EQ(notice(t), "");  // shown on the dialog, not again on the menu
}

TEST(ScoreServerWithTheGame, WhileTheServerIsDownTheReplayWaitsAndArrivesLater) {
  const int port = freePort();
  auto http = headlessHttp();
  test::RecordedGame t(7, 540, 900, http.get(), serverAt(port));
  const test::ScriptedRun run = test::playScriptedClassic(t);
  ASSERT_TRUE(run.gameOver);
  EXPECT_EQ(run.dialogOnline, (std::vector<std::string>{"sending…", "offline, will retry"}));
  settle(t);
  ASSERT_EQ(ScoreOutbox(t.game.storage).names().size(), 1u);
  ASSERT_TRUE(t.shelf.has(t.files.front()));

  ScoreServerConfig config;
  config.port = port;
  RunningScoreServer server(realVerifier(), config);
  leaveAndEnterMenu(t);
  EXPECT_EQ(ScoreOutbox(t.game.storage).names().size(), 1u) << "not within a minute";
  for (std::uint64_t i = 0; i < o_online_scores::kRetrySteps; ++i) t.step();
  leaveAndEnterMenu(t);
  EXPECT_TRUE(ScoreOutbox(t.game.storage).names().empty());
  EXPECT_EQ(board(*server.client(), kModeClassic)["entries"].size(), 1u);
}

TEST(ScoreServerWithTheGame, AServerAnsweringGarbageLeavesTheGameRunning) {
  const struct {
    int status;
    std::string body;
    bool kept;  // the replay waits in the outbox
  } answers[] = {
      {201, "{\"rank\": \"first\"}", false},
      {201, std::string(1 << 20, '['), false},
      {201, std::string("\0\x01\xff", 3), false},
      {500, "<html>oops</html>", true},
      {404, "{", true},  // no score server there: kept for when the address is right
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.status);
    httplib::Server garbage;
    garbage.Post("/api/v1/runs", [&](const httplib::Request&, httplib::Response& res) {
      res.status = a.status;
      res.set_content(a.body, "application/json");
    });
    const int port = garbage.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { garbage.listen_after_bind(); });
    while (!garbage.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
      auto http = headlessHttp();
      test::RecordedGame t(7, 540, 900, http.get(), serverAt(port));
      ASSERT_TRUE(test::playScriptedClassic(t).gameOver);
      settle(t);
      EXPECT_EQ(t.world().screenName(), "menu");
      EXPECT_EQ(ScoreOutbox(t.game.storage).names().size(), a.kept ? 1u : 0u);
      EXPECT_TRUE(t.shelf.has(t.files.front())) << "the replay stays on the shelf";
      EXPECT_EQ(notice(t), "");
      t.world().goToScreen("game");
      for (int i = 0; i < 30; ++i) t.step();
      EXPECT_EQ(t.world().screenName(), "game");
    }
    garbage.stop();
    serving.join();
  }
}

// Going online in the game itself: the panel's switch, a typed name and
// address, and runs played before and after it.
TEST(ScoreServerWithTheGame, ThePanelsSwitchDecidesWhetherARunReachesTheBoard) {
  RunningScoreServer server(realVerifier());
  auto http = headlessHttp();
  Settings offline;
  offline.promo_base = "http://127.0.0.1:1/";
  test::RecordedGame t(7, 540, 900, http.get(), offline);
  ASSERT_TRUE(t.game.runUntilScreen("menu"));
  t.game.endPromotion();
  auto tap = [&](double x, double y) {
    t.game.press(x, y);
    t.game.run(1);
    t.game.release();
    t.game.run(1);
  };
  auto tapBox = [&](const o_online_panel::Box& b) {
    tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  };
  auto openPanel = [&]() -> o_online_panel& {
    const auto* boards = t.game.first<o_button_leaderboards>();
    tap(boards->x, boards->y);
    const auto* globe = t.game.first<o_button_online>();
    tap(globe->x, globe->y);
    return *t.game.first<o_online_panel>();
  };
  auto type = [&](const std::string& text) {
    t.game.type(text);
    t.game.typeKey(TextEdit::submit);
    t.game.run(1);
  };
  // A new launch's start on the same folder, into a scripted run.
  auto playAgain = [&] {
    t.game.game->startScreen = "game";
    t.world().restartProgram();
    t.step();
    return test::playScriptedClassic(t);
  };

  o_online_panel& p = openPanel();
  tapBox(p.layout().name);
  type("Zoë");
  tapBox(p.layout().server);
  type("http://127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(t.game.first<o_online_scores>(), nullptr) << "off until turned on";
  tapBox(p.layout().toggle);
  ASSERT_TRUE(t.game.game->postsRuns());

  const test::ScriptedRun on = playAgain();
  ASSERT_TRUE(on.gameOver);
  EXPECT_EQ(on.dialogOnline, (std::vector<std::string>{"sending…", "ONLINE RANK 1"}));
  settle(t);
  json b = board(*server.client(), kModeClassic);
  ASSERT_EQ(b["entries"].size(), 1u);
  EXPECT_EQ(b["entries"][0]["name"], "Zoë");

  // Off: the next run stays on this machine.
  ASSERT_TRUE(t.game.runUntilScreen("menu"));
  tapBox(openPanel().layout().toggle);
  ASSERT_FALSE(t.game.game->postsRuns());
  const test::ScriptedRun off = playAgain();
  ASSERT_TRUE(off.gameOver);
  EXPECT_TRUE(off.dialogOnline.empty());
  settle(t);
  EXPECT_EQ(server.store().runCount(), 1);
  EXPECT_TRUE(ScoreOutbox(t.game.storage).names().empty());
}

}  // namespace
}  // namespace zel
