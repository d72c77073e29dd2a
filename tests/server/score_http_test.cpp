/*
 * Drives the score server over real HTTP on loopback, with short strings standing for replays and
 * FakeVerifier's table deciding how each one verifies. A typical test fills the table, starts a
 * RunningScoreServer, posts with a token and a name, and then checks the status, the JSON answer
 * and what the store holds. The verifier is declared before the server because the server's
 * callbacks point into it and locals are destroyed in reverse order. The concurrent tests use
 * hold() and delay() to keep posts in verification, and SlowClient goes below the HTTP client to
 * send a request byte by byte.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/game_state.h"
#include "server/score_fixture.h"
#include "server/score_web.h"

namespace zel {
namespace {

using nlohmann::json;
using test::FakeVerifier;
using test::okVerdict;
using test::postHeaders;
using test::RunningScoreServer;
using test::tokenFor;
using Kind = ReplayVerdict::Kind;

// Needs a request that got an answer, since the result is dereferenced unchecked; a body that is
// not JSON throws and so fails the test.
json bodyOf(const httplib::Result& r) {
  return json::parse(r->body);
}

httplib::Result post(httplib::Client& c, const std::string& body, const httplib::Headers& h) {
  return c.Post("/api/v1/runs", h, body, "application/octet-stream");
}

// All refusals go through one server and mostly one token, so the count of zero at the end covers
// every case, and the good post after them shows that refusals leave the token usable.
TEST(ScoreServerPost, EveryRefusalHasItsStatusAndStoresNothing) {
  FakeVerifier v;
  v.add("edited score", test::badVerdict(Kind::diverged, 900));
  v.add("edited event", test::badVerdict(Kind::diverged, 30));
  v.add("cut file", test::badVerdict(Kind::refused));
  v.add("200000 steps", test::badVerdict(Kind::too_large));
  // The verifier accepts this one, so the 400 has to come from the server's own check of the mode.
  v.add("mode 7", okVerdict(7, 100));
  auto endless = okVerdict(0, 100);
  // The verdict is ok here too, so the 413 depends on the server looking at the step count itself,
  // unlike "200000 steps", which the verifier turns down.
  endless.steps = 108'001;
  v.add("endless", endless);
  v.add("good", okVerdict(0, 100));
  RunningScoreServer server(v.fn());
  auto c = server.client();

  const std::string token = tokenFor(1);
  // From "no token" down, the rows post a body that would verify, so only their headers can cause
  // the refusal.
  const struct {
    const char* what;
    std::string body;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"edited score", "edited score", postHeaders(token), 422},
      {"edited event", "edited event", postHeaders(token), 422},
      {"cut file", "cut file", postHeaders(token), 400},
      {"not a replay", "hello", postHeaders(token), 400},
      {"mode 7", "mode 7", postHeaders(token), 400},
      {"too many steps", "200000 steps", postHeaders(token), 413},
      {"too many steps, verified", "endless", postHeaders(token), 413},
      {"over 8 MiB", std::string(kMaxReplayBytes + 1, 'z'), postHeaders(token), 413},
      {"empty body", "", postHeaders(token), 400},
      {"no token", "good", {{"X-Player-Name", "Ann"}}, 401},
      {"token of capitals", "good", postHeaders("0123456789ABCDEF0123456789ABCDEF"), 401},
      {"short token", "good", postHeaders("abc"), 401},
      {"basic auth", "good", {{"Authorization", "Basic " + token}, {"X-Player-Name", "A"}}, 401},
      {"no name", "good", {{"Authorization", "Bearer " + token}}, 400},
      {"1000 characters", "good", postHeaders(token, std::string(1000, 'n')), 400},
      {"control character", "good", postHeaders(token, "An\x01n"), 400},
      {"long SQL name", "good", postHeaders(token, "x'); DROP TABLE runs;--"), 400},
  };
  for (const auto& k : cases) {
    auto r = post(*c, k.body, k.headers);
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(r->status, k.status) << k.what << ": " << r->body;
    EXPECT_TRUE(bodyOf(r).contains("error")) << k.what;
  }
  // A 422 also tells at which step the replay left the recorded run; 900 is the value put in the
  // table above.
  auto diverged = post(*c, "edited score", postHeaders(token));
  EXPECT_EQ(bodyOf(diverged)["diverged_at"], 900);
  EXPECT_EQ(server.store().runCount(), 0);

  // The same token and server still take a good run.
  auto ok = post(*c, "good", postHeaders(token));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 201) << ok->body;
  EXPECT_EQ(server.store().runCount(), 1);
}

TEST(ScoreServerPost, StoresTheServersScoreAndRanksOnePlacePerPlayer) {
  FakeVerifier v;
  v.add("ann 1", okVerdict(0, 500, 9000, 2));  // continues bought: ranked by 500
  v.add("bob 1", okVerdict(0, 800));
  v.add("ann 2", okVerdict(0, 300));
  v.add("rush", okVerdict(2, 50));
  RunningScoreServer server(v.fn());
  auto c = server.client();

  // Each rank is the one at the moment of that post. Ann is first while alone, Bob's 800 then
  // takes first place, and Ann's later 300 reports rank 2 because her 500 still stands for her.
  const struct {
    std::string body, token, name;
    json expect;
  } posts[] = {
      {"ann 1", tokenFor(1), "Ann", {{"mode", 0}, {"score", 500}, {"rank", 1}}},
      {"bob 1", tokenFor(2), "Bob", {{"mode", 0}, {"score", 800}, {"rank", 1}}},
      {"ann 2", tokenFor(1), "Ann", {{"mode", 0}, {"score", 300}, {"rank", 2}}},
      {"rush", tokenFor(2), "Bobby", {{"mode", 2}, {"score", 50}, {"rank", 1}}},
  };
  // The ids follow the order of the posts: ids[0] is Ann's run of 500 and ids[1] is Bob's of 800.
  std::vector<std::int64_t> ids;
  for (const auto& p : posts) {
    auto r = post(*c, p.body, postHeaders(p.token, p.name));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
    const json j = bodyOf(r);
    for (const auto& [k, val] : p.expect.items()) EXPECT_EQ(j[k], val) << p.body << " " << k;
    ids.push_back(j["id"]);
  }

  auto b = c->Get("/api/v1/boards/0?limit=10");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->status, 200);
  const json board = bodyOf(b);
  EXPECT_EQ(board["mode"], 0);
  // Three runs of mode 0 are stored but only two entries show, as Ann's 300 is hidden behind her
  // 500.
  ASSERT_EQ(board["entries"].size(), 2u);
  const json bob = board["entries"][0], ann = board["entries"][1];
  // The name Bobby came with the Rush post, so a new name also reaches boards that the post was
  // not for.
  EXPECT_EQ(bob["name"], "Bobby");  // the newest name of the player
  EXPECT_EQ(bob["run"], ids[1]);
  EXPECT_EQ(ann["rank"], 2);
  EXPECT_EQ(ann["score"], 500);
  EXPECT_EQ(ann["final_score"], 9000);
  EXPECT_EQ(ann["continues"], 2);
  EXPECT_NE(ann["date"], "2026-12-23T20:00:00Z");  // when the server took it, not the file's
  // Twenty characters is the length of a time written like 2026-12-23T20:00:00Z.
  EXPECT_EQ(ann["date"].get<std::string>().size(), 20u);
  EXPECT_EQ(ann["run"], ids[0]);
  EXPECT_EQ(ann["player"].get<std::string>().size(), 8u);
  EXPECT_NE(ann["player"], bob["player"]);

  auto replay = c->Get("/api/v1/runs/" + std::to_string(ids[0]) + "/replay");
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->status, 200);
  EXPECT_EQ(replay->body, "ann 1");

  auto page = c->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  for (const char* text : {"verified by re-simulation", "Classic", "Kamikaze", "Rush", "Bobby",
                           "9000 after 2 continues", "width=device-width"})
    EXPECT_NE(page->body.find(text), std::string::npos) << text;
  EXPECT_NE(page->body.find("/api/v1/runs/" + std::to_string(ids[0]) + "/replay"),
            std::string::npos);
}

// The page lists the boards as the game's leaderboards do, each run under
// its own mode's heading.
TEST(ScoreServerPage, ListsTheBoardsInTheGamesOrder) {
  FakeVerifier v;
  const struct {
    const char* replay;
    int mode;
    const char* player;
  } runs[] = {{"classic", kModeClassic, "Cleo"},
              {"kamikaze", kModeKamikaze, "Zed"},
              {"rush", kModeRush, "Russ"}};
  for (const auto& r : runs) v.add(r.replay, okVerdict(r.mode, 100));
  RunningScoreServer server(v.fn());
  auto c = server.client();
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(post(*c, runs[i].replay, postHeaders(tokenFor(i), runs[i].player))->status, 201);

  const std::string page = c->Get("/")->body;
  // The runs were posted as Classic, Kamikaze, Rush, so a page that kept the order of posting
  // would fail here.
  const std::vector<std::pair<std::string, std::string>> order = {
      {"Classic", "Cleo"}, {"Rush", "Russ"}, {"Kamikaze", "Zed"}};
  std::size_t last = 0;
  for (const auto& [board, player] : order) {
    SCOPED_TRACE(board);
    const std::size_t heading = page.find("<h2>" + board + "</h2>");
    ASSERT_NE(heading, std::string::npos);
    EXPECT_GT(heading, last);
    const std::size_t end = page.find("</section>", heading);
    // This finds the first mention of the player on the whole page, so a name that also showed up
    // under an earlier heading would fail the check below.
    const std::size_t name = page.find(player);
    EXPECT_TRUE(name > heading && name < end);
    last = heading;
  }
}

// The page and its style go with the policy of the game's pages: no inline
// style or script, no sniffing of types.
TEST(ScoreServerPage, GoesWithThePolicyOfTheGamesPages) {
  FakeVerifier v;
  RunningScoreServer server(v.fn());
  auto c = server.client();
  for (const char* path : {"/", "/boards.css"}) {
    SCOPED_TRACE(path);
    auto r = c->Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The expected value is the server's own constant: this checks that the header is sent with
    // both paths, not what the policy says.
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"), kWebPolicy);
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
  }
  const std::string page = c->Get("/")->body;
  EXPECT_EQ(page.find("<style"), std::string::npos);
  EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"/boards.css\">"), std::string::npos);
  auto css = c->Get("/boards.css");
  EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");
  EXPECT_NE(css->body.find("section {"), std::string::npos);
}

// Hostile names must come back unchanged from the JSON API and only in escaped form from the HTML
// page.
TEST(ScoreServerPost, NamesWithMarkupOrSqlAreStoredAsTextAndEscaped) {
  FakeVerifier v;
  const char* names[] = {"<b>Ann</b>", "O'Brien", "x');DROP TABLE runs", "\"&lt;\""};
  // Scores rise with i, from 100 to 400, so the board lists the names backwards: names[0] is at
  // entries[3] and names[3] at entries[0].
  for (int i = 0; i < 4; ++i) v.add("run " + std::to_string(i), okVerdict(0, 100 * (i + 1)));
  auto marked = okVerdict(0, 50);
  // FakeVerifier::claim passes this on as the file's header date, which is how the server gets to
  // see it.
  marked.date = "\"><script>alert(1)</script>";
  v.add("marked date", marked);
  RunningScoreServer server(v.fn());
  auto c = server.client();
  for (int i = 0; i < 4; ++i) {
    auto r = post(*c, "run " + std::to_string(i), postHeaders(tokenFor(i), names[i]));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
  }
  // A header date that is not a plain UTC time refuses the file.
  ASSERT_EQ(post(*c, "marked date", postHeaders(tokenFor(9)))->status, 400);
  const json entries = bodyOf(c->Get("/api/v1/boards/0"))["entries"];
  ASSERT_EQ(entries.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[3 - i]["name"], names[i]);

  const std::string page = c->Get("/")->body;
  for (const char* raw : {"<b>Ann</b>", "O'Brien", "x');DROP", "\"&lt;\"", "<script>"})
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  // The last name already holds an entity. Its ampersand has to be escaped as well, or a browser
  // would show a less-than sign instead of the characters typed.
  for (const char* escaped :
       {"&lt;b&gt;Ann&lt;/b&gt;", "O&#39;Brien", "x&#39;);DROP TABLE runs", "&quot;&amp;lt;&quot;"})
    EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
}

TEST(ScoreServerPost, TheSameReplayIsStoredOnceAndAnswersWithTheFirstId) {
  FakeVerifier v;
  v.add("once", okVerdict(1, 700));
  v.add("together", okVerdict(1, 600));
  // With four workers, several of the simultaneous posts further down can be in verification
  // together.
  RunningScoreServer server(v.fn(), {.workers = 4});
  auto c = server.client();
  auto first = post(*c, "once", postHeaders(tokenFor(1)));
  auto again = post(*c, "once", postHeaders(tokenFor(2), "Copycat"));
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->status, 201);
  EXPECT_EQ(again->status, 409);  // another player's run
  EXPECT_EQ(bodyOf(again)["id"], bodyOf(first)["id"]);
  // Posting one's own run again is no conflict: it answers 201 with the first id, so a client that
  // lost the answer can simply repeat the post.
  auto mine = post(*c, "once", postHeaders(tokenFor(1)));
  EXPECT_EQ(mine->status, 201);
  EXPECT_EQ(bodyOf(mine)["id"], bodyOf(first)["id"]);
  EXPECT_EQ(bodyOf(mine)["rank"], 1);
  EXPECT_EQ(v.calls(), 1);  // known replays are not simulated again

  // Six at once, all verifying together.
  v.delay(std::chrono::milliseconds(200));
  // The delay makes it likely that several posts pass verification before any is stored, so the
  // duplicate has to be caught at storing and not only by a lookup beforehand.
  std::vector<std::thread> threads;
  // Sized up front, so each thread writes its own slot and needs no lock.
  std::vector<json> answers(6);
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] {
      // A client for each thread gives each post its own connection, so that they can overlap.
      auto own = server.client();
      auto r = post(*own, "together", postHeaders(tokenFor(10 + i)));
      answers[i] = r ? json{{"status", r->status}, {"body", bodyOf(r)}} : json{};
    });
  for (auto& t : threads) t.join();
  std::set<std::int64_t> ids;
  int stored = 0;
  for (const auto& a : answers) {
    ASSERT_TRUE(a["status"] == 201 || a["status"] == 409) << a.dump();
    stored += a["status"] == 201;
    ids.insert(a["body"]["id"].get<std::int64_t>());
  }
  EXPECT_EQ(stored, 1);  // the others were other players
  EXPECT_EQ(ids.size(), 1u);
  // One run for "once" and one for "together", however many posts there were.
  EXPECT_EQ(server.store().runCount(), 2);
  EXPECT_EQ(bodyOf(c->Get("/api/v1/boards/1"))["entries"].size(), 2u);
}

TEST(ScoreServerPost, ATokenPostsAtMost60RunsAnHour) {
  FakeVerifier v;
  // All posts come from the loopback address, so its hourly limit is raised out of the way and
  // only the token's own limit can refuse.
  RunningScoreServer server(v.fn(), {.rules = {.runsPerAddressHour = 1000}});
  auto c = server.client();
  for (int i = 0; i < 60; ++i) {
    const std::string body = "run " + std::to_string(i);
    // The server is already running; add() takes the verifier's lock, so the table may grow while
    // workers read it.
    v.add(body, okVerdict(0, i));
    auto r = post(*c, body, postHeaders(tokenFor(1)));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << i << " " << r->body;
  }
  v.add("one more", okVerdict(0, 1000));
  auto limited = post(*c, "one more", postHeaders(tokenFor(1)));
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 429);
  EXPECT_TRUE(limited->has_header("Retry-After"));
  EXPECT_EQ(post(*c, "run 3", postHeaders(tokenFor(1)))->status, 201);  // a known run still answers
  // The limit belongs to the token, and the refused post left nothing behind, so another player
  // can still post this same replay as a new run.
  EXPECT_EQ(post(*c, "one more", postHeaders(tokenFor(2)))->status, 201);
  // Sixty runs of the first token and one of the second; the repeated "run 3" adds none.
  EXPECT_EQ(server.store().runCount(), 61);
}

TEST(ScoreServerPost, AFullQueueAnswers503WithRetryAfter) {
  FakeVerifier v;
  for (const char* b : {"a", "b", "c"}) v.add(b, okVerdict(0, 10));
  // One worker and one queue place: "a" takes the worker, "b" the queue, and nothing is left for
  // "c".
  RunningScoreServer server(v.fn(), {.workers = 1, .queue = 1});
  v.hold();
  auto inBackground = [&](const std::string& body) {
    // The body is captured by value because the string made for the call is gone before the thread
    // is sure to have read it.
    return std::async(std::launch::async, [&, body] {
      auto own = server.client();
      auto r = post(*own, body, postHeaders(tokenFor(1)));
      return r ? r->status : -1;
    });
  };
  // The loop below waits until the worker holds "a" at the gate, so that "b" can only go to the
  // queue.
  auto a = inBackground("a");
  while (v.waiting() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto b = inBackground("b");  // waits in the queue
  // The pause gives "b" time to reach the queue; if "c" came first, it would take the place and
  // "b" would get the 503.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto c = server.client();
  auto full = post(*c, "c", postHeaders(tokenFor(1)));
  // The gate opens before the first ASSERT. A failing one returns from the test, and the futures'
  // destructors would then wait for posts still held at the gate.
  v.open();
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 503) << full->body;
  EXPECT_EQ(full->get_header_value("Retry-After"), "5");
  EXPECT_EQ(a.get(), 201);
  EXPECT_EQ(b.get(), 201);
  EXPECT_EQ(server.store().runCount(), 2);
  EXPECT_EQ(post(*c, "c", postHeaders(tokenFor(1)))->status, 201);
}

TEST(ScoreServerRead, BadQueriesAndUnknownRunsSayWhat) {
  FakeVerifier v;
  RunningScoreServer server(v.fn());
  auto c = server.client();
  // An unknown board or run is 404, while a bad limit or offset on a known board is 400. The run
  // id of twenty nines is more than 64 bits can hold and must still end as a plain 404.
  const struct {
    std::string path;
    int status;
  } cases[] = {
      {"/healthz", 200},
      {"/api/v1/boards/0", 200},
      {"/api/v1/boards/2?limit=100&offset=5", 200},
      {"/api/v1/boards/0?limit=5000", 200},  // capped at 100
      {"/api/v1/boards/3", 404},
      {"/api/v1/boards/-1", 404},
      {"/api/v1/boards/x", 404},
      {"/api/v1/boards/0?limit=0", 400},
      {"/api/v1/boards/0?limit=ten", 400},
      {"/api/v1/boards/0?offset=-1", 400},
      {"/api/v1/runs/1/replay", 404},
      {"/api/v1/runs/0/replay", 404},
      {"/api/v1/runs/99999999999999999999/replay", 404},
      {"/nothing", 404},
  };
  for (const auto& k : cases) {
    auto r = c->Get(k.path);
    ASSERT_TRUE(r) << k.path;
    EXPECT_EQ(r->status, k.status) << k.path << " " << r->body;
    EXPECT_FALSE(r->body.empty()) << k.path;
  }
}

// A raw connection that sends `head` at once and then `slow` a byte a second.
struct SlowClient {
  explicit SlowClient(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect is only noted here, as a constructor cannot use ASSERT; the test checks the
    // flag before it sends anything.
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~SlowClient() { ::close(fd); }
  // Seconds until the server closed the connection, or -1 when it never did.
  double trickle(const std::string& head, const std::string& slow, int maxSeconds) {
    const auto t0 = std::chrono::steady_clock::now();
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE.
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) < 0) return 0;
    for (int i = 0; i < maxSeconds; ++i) {
      if (::send(fd, slow.data() + (i % slow.size()), 1, MSG_NOSIGNAL) < 0) break;
      // Both the timeout and the set are built anew each turn, because select may change them. The
      // call serves as the one second pause and also notices at once when the server closes.
      timeval tv{1, 0};
      fd_set r;
      FD_ZERO(&r);
      FD_SET(fd, &r);
      if (::select(fd + 1, &r, nullptr, nullptr, &tv) > 0) {
        char buf[256];
        // Zero or an error means the connection has ended; bytes of an answer are dropped and the
        // loop goes on until the close.
        if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
      }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Using up the whole time counts as never cut off, and the -1 then fails the test's lower
    // bound of 1.5 seconds.
    return s >= maxSeconds ? -1 : s;
  }
  int fd;
  bool connected = false;
};

TEST(ScoreServerLimits, ASlowClientIsCutOffWhileOthersAreServed) {
  FakeVerifier v;
  v.add("quick", okVerdict(0, 10));
  ScoreServerConfig config;
  // A byte each second restarts any timeout counted from the last byte, so only a limit on the
  // whole request can cut these clients off.
  config.requestTimeLimit = std::chrono::milliseconds(2000);
  RunningScoreServer server(v.fn(), config);

  // At most 12 slow bytes are sent, so the header line never reaches its end and the body stays
  // far short of its 100000 bytes.
  const struct {
    const char* what;
    std::string head, slow;
  } cases[] = {
      {"headers", "GET /healthz HTTP/1.1\r\n", "X-Slow: aaaaaaaaaaaaaaaaaaaaaaaa\r\n"},
      {"body",
       "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + tokenFor(1) +
           "\r\nX-Player-Name: Slow\r\nContent-Length: 100000\r\n\r\n",
       "z"},
  };
  for (const auto& k : cases) {
    SlowClient slow(server.port());
    ASSERT_TRUE(slow.connected);
    auto cut = std::async(std::launch::async, [&] { return slow.trickle(k.head, k.slow, 12); });
    // Meanwhile the others are answered at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // After half a second the slow request is still open, so this answer, due within 2 seconds,
    // shows that it does not hold up others.
    auto c = server.client(std::chrono::seconds(2));
    EXPECT_EQ(c->Get("/healthz")->status, 200) << k.what;
    const double seconds = cut.get();
    // The cut is due at about 2 seconds; the bounds leave room for a busy machine.
    EXPECT_GT(seconds, 1.5) << k.what;
    EXPECT_LT(seconds, 5.0) << k.what << " was not cut off";
  }
  auto c = server.client();
  EXPECT_EQ(post(*c, "quick", postHeaders(tokenFor(2)))->status, 201);
  EXPECT_EQ(server.store().runCount(), 1);
}

TEST(ScoreServerShared, TwoInstancesOnOnePostgresShareEverything) {
  auto db = test::TestDatabase::make("postgresql");
  if (!db) GTEST_SKIP() << "no PostgreSQL test cluster (ctest starts one)";
  FakeVerifier v;
  v.add("to one", okVerdict(0, 100));
  v.add("to two", okVerdict(0, 200));
  v.add("to both", okVerdict(2, 300));
  ScoreServerConfig config;
  config.database = db->url();
  // Declared after db, so both servers have stopped before the database is dropped.
  RunningScoreServer one(v.fn(), config), two(v.fn(), config);
  auto c1 = one.client(), c2 = two.client();
  ASSERT_EQ(post(*c1, "to one", postHeaders(tokenFor(1), "One"))->status, 201);
  ASSERT_EQ(post(*c2, "to two", postHeaders(tokenFor(2), "Two"))->status, 201);
  for (auto* c : {c1.get(), c2.get()}) {
    const json e = bodyOf(c->Get("/api/v1/boards/0"))["entries"];
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["name"], "Two");
    EXPECT_EQ(e[1]["name"], "One");
  }

  // The same replay to both at once, both verifying together.
  v.delay(std::chrono::milliseconds(300));
  // Gives the run's id, or -1 for any answer but 201. Both calls use token 3, and a player's own
  // repeat is a 201, so the instance that stores second still returns an id.
  auto at = [&](RunningScoreServer& s, int token) {
    return std::async(std::launch::async, [&s, token] {
      auto c = s.client();
      auto r = post(*c, "to both", postHeaders(tokenFor(token)));
      return r && r->status == 201 ? json::parse(r->body)["id"].get<std::int64_t>() : -1;
    });
  };
  auto a = at(one, 3), b = at(two, 3);
  const auto ida = a.get(), idb = b.get();
  // Without this, two failures would pass the next check as equal ids of -1.
  EXPECT_GT(ida, 0);
  EXPECT_EQ(ida, idb);
  EXPECT_EQ(one.store().runCount(), 3);
  EXPECT_EQ(bodyOf(c2->Get("/api/v1/boards/2"))["entries"].size(), 1u);
}

TEST(ScoreServerLoad, EightPostersAndEightReadersEveryRunStoredOnce) {
  constexpr int kPosters = 8, kEach = 50, kReaders = 8;
  FakeVerifier v;
  // Makes 400 different bodies spread over the three modes: poster 2's run 4 is mode 1 with a
  // score of 2004.
  for (int p = 0; p < kPosters; ++p)
    for (int i = 0; i < kEach; ++i)
      v.add("load " + std::to_string(p) + " " + std::to_string(i), okVerdict(i % 3, p * 1000 + i));
  // Each poster waits for its answer before the next post, so at most eight are under way and 64
  // places cannot fill up. Fifty runs a token stay under the hourly 60, but 400 from one address
  // need the raised limit.
  RunningScoreServer server(v.fn(),
                            {.workers = 4, .queue = 64, .rules = {.runsPerAddressHour = 1000}});

  std::atomic<bool> posting{true};
  std::atomic<int> reads{0}, badReads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r)
    readers.emplace_back([&, r] {
      auto c = server.client();
      while (posting) {
        // Readers 0 and 4 load the page; the others share out the three boards, such as reader 5
        // on board 2.
        auto res = c->Get(r % 4 == 0 ? "/" : "/api/v1/boards/" + std::to_string(r % 3));
        ++reads;
        if (!res || res->status != 200) ++badReads;
      }
    });
  // The outer vectors have their full size before the threads start, so each poster appends to its
  // own inner vector without a lock.
  std::vector<std::vector<double>> latency(kPosters);
  std::vector<std::vector<std::int64_t>> ids(kPosters);
  std::vector<std::thread> posters;
  const auto t0 = std::chrono::steady_clock::now();
  for (int p = 0; p < kPosters; ++p)
    posters.emplace_back([&, p] {
      auto c = server.client();
      for (int i = 0; i < kEach; ++i) {
        const auto s = std::chrono::steady_clock::now();
        auto r = post(*c, "load " + std::to_string(p) + " " + std::to_string(i),
                      postHeaders(tokenFor(p)));
        latency[p].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s)
                .count());
        ids[p].push_back(r && r->status == 201 ? json::parse(r->body)["id"].get<std::int64_t>()
                                               : -1);
      }
    });
  for (auto& t : posters) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Cleared only after the posters are joined, so that the readers keep up their load for the
  // whole of the posting.
  posting = false;
  for (auto& t : readers) t.join();

  std::set<std::int64_t> all;
  std::vector<double> lat;
  for (int p = 0; p < kPosters; ++p) {
    all.insert(ids[p].begin(), ids[p].end());
    lat.insert(lat.end(), latency[p].begin(), latency[p].end());
  }
  EXPECT_EQ(all.count(-1), 0u);
  // A set drops repeats, so 400 ids here means no two posts were given the same run.
  EXPECT_EQ(all.size(), std::size_t(kPosters * kEach));
  EXPECT_EQ(server.store().runCount(), kPosters * kEach);
  EXPECT_EQ(badReads, 0);
  // Zero bad reads would also hold if nothing had been read.
  EXPECT_GT(reads, 0);
  std::sort(lat.begin(), lat.end());
  // The times are printed and not checked, so a slow machine cannot fail the test. With 400 sorted
  // values, p50 is the one at index 200 and p99 the one at 396.
  std::printf("load: %d posts in %.2f s (%.0f/s), p50 %.1f ms, p99 %.1f ms, %d reads\n",
              kPosters * kEach, seconds, kPosters * kEach / seconds, lat[lat.size() / 2],
              lat[lat.size() * 99 / 100], reads.load());
}

}  // namespace
}  // namespace zel
