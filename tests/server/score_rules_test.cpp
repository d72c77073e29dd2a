// What a post is held to beyond its replay: how much one address may post,
// who is believed to have sent it, what the server keeps, what it says when
// it cannot store, and what its log says of each post.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "core/modes.h"
#include "core/player_identity.h"
#include "server/score_fixture.h"

namespace zel {
namespace {

using nlohmann::json;
using test::FakeVerifier;
using test::okVerdict;
using test::postHeaders;
using test::RunningScoreServer;
using test::tokenFor;

// The headers are taken by value, so adding X-Forwarded-For leaves the caller's set as it was. An
// empty forwardedFor sends no such header at all, rather than a blank one.
httplib::Result post(httplib::Client& c, const std::string& body, httplib::Headers h,
                     const std::string& forwardedFor = "") {
  if (!forwardedFor.empty()) h.emplace("X-Forwarded-For", forwardedFor);
  return c.Post("/api/v1/runs", h, body, "application/octet-stream");
}

// Not a real replay: the fake verifier knows a body by its exact text. The length matters too,
// since a one-digit run is 5 bytes and the storage test counts on that.
std::string run(int i) {
  return "run " + std::to_string(i);
}

// A verifier that knows "run 0" ... "run n-1".
void addRuns(FakeVerifier& v, int n) {
  // All are in mode 0, with scores rising from 10, so a later run beats the ones before it.
  for (int i = 0; i < n; ++i) v.add(run(i), okVerdict(0, 10 + i));
}

// A null value stands for no answer or a status other than 200, so a test that reads "degraded"
// here also holds the server to answering 200 while it is degraded.
json health(RunningScoreServer& s) {
  auto r = s.client()->Get("/healthz");
  return r && r->status == 200 ? json::parse(r->body) : json();
}

ScoreRules trusting(std::vector<std::string> ranges, int newPlayers) {
  ScoreRules r;
  r.newPlayersPerAddressDay = newPlayers;
  for (const auto& text : ranges) r.trustedProxies.push_back(parseIpRange(text).value());
  return r;
}

TEST(ScoreRules, FreshTokensFromOneAddressMeetItsLimits) {
  const struct {
    const char* what;
    ScoreRules rules;
    // How many posts get 201, and so also the index of the first one refused.
    int allowed;
    std::string says;
    // In seconds, the length of the window the limit counts over: 86400 for a day, 3600 for an
    // hour.
    int longestWait;
  } cases[] = {
      {"the defaults", {}, 20, "more than 20 new players in a day from this address", 86400},
      {"7 new players",
       {.newPlayersPerAddressDay = 7},
       7,
       "more than 7 new players in a day from this address",
       86400},
      {"5 runs an hour",
       {.runsPerAddressHour = 5},
       5,
       "more than 5 runs in an hour from this address",
       3600},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    FakeVerifier v;
    // One run more than allowed, so the verifier knows the last body too and its refusal can only
    // come from the limit.
    addRuns(v, k.allowed + 1);
    RunningScoreServer server(v.fn(), {.rules = k.rules});
    auto c = server.client();
    // Each post has a token of its own and so is a new player. With 5 runs an hour, the sixth post
    // meets that limit well before the default of 20 new players.
    for (int i = 0; i < k.allowed; ++i)
      ASSERT_EQ(post(*c, run(i), postHeaders(tokenFor(i)))->status, 201);
    auto r = post(*c, run(k.allowed), postHeaders(tokenFor(k.allowed)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429) << r->body;
    EXPECT_EQ(json::parse(r->body)["error"], k.says);
    ASSERT_TRUE(r->has_header("Retry-After"));
    const int wait = std::stoi(r->get_header_value("Retry-After"));
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, k.longestWait);
    // The refused post left nothing in the store.
    EXPECT_EQ(server.store().runCount(), k.allowed);
  }
}

// Fresh tokens past the limit, three posts each: which count as one address.
TEST(ScoreRules, AForwardedForCountsOnlyFromATrustedProxy) {
  // Two new players are allowed for each address, so the third post tells how the three were
  // counted: 429 when all fell to one address, 201 when they did not.
  const struct {
    const char* what;
    std::vector<std::string> trusted;
    std::vector<std::string> forwarded;
    int third;  // the third post's status, two new players allowed an address
  } cases[] = {
      {"no proxy trusted", {}, {"203.0.113.1", "203.0.113.2", "203.0.113.3"}, 429},
      {"another proxy trusted", {"10.0.0.0/8"}, {"203.0.113.1", "203.0.113.2", "203.0.113.3"}, 429},
      {"this proxy, three clients",
       {"127.0.0.1/32"},
       {"203.0.113.1", "203.0.113.2", "203.0.113.3"},
       201},
      {"this proxy, one client", {"127.0.0.1"}, {"203.0.113.1", "203.0.113.1", "203.0.113.1"}, 429},
      {"a client's own entries before the proxy's",
       {"127.0.0.1/32"},
       {"198.51.100.1, 203.0.113.1", "198.51.100.2,203.0.113.1", "198.51.100.3 , 203.0.113.1"},
       429},
      {"two proxies",
       {"127.0.0.0/8", "10.0.0.0/8"},
       {"203.0.113.1, 10.1.1.1", "203.0.113.1,10.2.2.2", "203.0.113.1:4711"},
       429},
      {"one IPv6 /64",
       {"::1", "127.0.0.1"},
       {"2001:db8:1:2::1", "[2001:db8:1:2::ffff]:80", "2001:db8:1:2:abcd::1"},
       429},
      {"two IPv6 /64s",
       {"127.0.0.1/32"},
       {"2001:db8:1:2::1", "2001:db8:1:2::ffff", "2001:db8:1:3::1"},
       201},
      {"garbage counts as one unknown address",
       {"127.0.0.1/32"},
       {"nonsense", "203.0.113.1, x", "[::1"},
       429},
      {"garbage does not count against the proxy", {"127.0.0.1/32"}, {"", "", "nonsense"}, 201},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    FakeVerifier v;
    addRuns(v, 3);
    RunningScoreServer server(v.fn(), {.rules = trusting(k.trusted, 2)});
    auto c = server.client();
    for (int i = 0; i < 3; ++i) {
      auto r = post(*c, run(i), postHeaders(tokenFor(i)), k.forwarded[i]);
      ASSERT_TRUE(r);
      // The first two posts fit the allowance however they are counted, so they must be stored in
      // every case.
      EXPECT_EQ(r->status, i < 2 ? 201 : k.third) << i << " " << r->body;
    }
  }
}

// Once board places fill the storage (replays without one give way: see
// score_storage_test).
TEST(ScoreRules, PastMaxStoragePostsGet503AndHealthSaysDegraded) {
  FakeVerifier v;
  addRuns(v, 3);
  // Room for exactly two runs: "run 0" and "run 1" are 5 bytes each. Every post comes from a
  // different player, so each stored run can hold a board place and none gives way to the next.
  RunningScoreServer server(v.fn(), {.rules = {.maxStorageBytes = 10}});
  auto c = server.client();
  EXPECT_EQ(health(server)["status"], "ok");
  ASSERT_EQ(post(*c, run(0), postHeaders(tokenFor(1)))->status, 201);
  // 5 of the 10 bytes are used, which is not yet full.
  EXPECT_EQ(health(server)["status"], "ok");
  ASSERT_EQ(post(*c, run(1), postHeaders(tokenFor(2)))->status, 201);  // 10 bytes now

  // The verifier knows this run and the address is within its limits, so only the full storage can
  // refuse it.
  auto full = post(*c, run(2), postHeaders(tokenFor(3)));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 503);
  EXPECT_EQ(json::parse(full->body)["error"], "storage full: the server takes no new runs for now");
  EXPECT_TRUE(full->has_header("Retry-After"));
  const json h = health(server);
  EXPECT_EQ(h["status"], "degraded");
  EXPECT_NE(h["reason"].get<std::string>().find("storage full"), std::string::npos);
  // What is stored still answers.
  EXPECT_EQ(post(*c, run(0), postHeaders(tokenFor(1)))->status, 201);
  EXPECT_EQ(server.store().runCount(), 2);
}

// "best" scores 1000 and holds the player's board place, while runs 0 to 10 score 10 to 20 and
// never take it. Of those eleven, the last ten are runs 1 to 10, so only run 0 has neither reason
// to keep its replay.
TEST(ScoreRules, OnlyBoardPlacesAndEachPlayersLast10KeepTheirReplay) {
  FakeVerifier v;
  v.add("best", okVerdict(0, 1000));
  addRuns(v, 11);
  RunningScoreServer server(v.fn());
  auto c = server.client();
  ASSERT_EQ(post(*c, "best", postHeaders(tokenFor(1)))->status, 201);
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 11; ++i) {
    auto r = post(*c, run(i), postHeaders(tokenFor(1)));
    ASSERT_EQ(r->status, 201) << r->body;
    ids.push_back(json::parse(r->body)["id"]);
  }
  auto replay = [&](std::int64_t id) {
    return c->Get("/api/v1/runs/" + std::to_string(id) + "/replay");
  };
  // The run is still known though its replay is gone, so the error differs from the one for an id
  // that was never given out.
  auto gone = replay(ids[0]);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
  EXPECT_NE(json::parse(gone->body)["error"].get<std::string>().find("no longer kept"),
            std::string::npos)
      << gone->body;
  EXPECT_EQ(replay(ids[1])->body, run(1));
  // Ids follow one another and nothing else posts to this server, so the id before run 0 is "best"
  // and the one after the last belongs to no run.
  EXPECT_EQ(replay(ids[0] - 1)->body, "best");
  EXPECT_EQ(json::parse(replay(ids.back() + 1)->body)["error"], "no such run");
}

// Instances keep nothing of their own: whichever one a post reaches, the
// same allowance pays for it, and the same database says whether it can
// be written.
class ScoreRulesShared : public ::testing::TestWithParam<std::string> {
 protected:
  // A skip in SetUp keeps gtest from running the test's body, so the bodies may use db_ without
  // checking it.
  void SetUp() override {
    db_ = test::TestDatabase::make(GetParam());
    if (!db_) GTEST_SKIP() << "no PostgreSQL test cluster (ctest starts one)";
  }
  // The fixture owns the database, so it outlives the servers, which are locals of the test's
  // body.
  std::unique_ptr<test::TestDatabase> db_;
};

TEST_P(ScoreRulesShared, TwoInstancesGiveOneAddressNoMoreThanOne) {
  FakeVerifier v;
  addRuns(v, 6);
  ScoreServerConfig config;
  config.database = db_->url();
  config.rules.newPlayersPerAddressDay = 5;
  RunningScoreServer one(v.fn(), config), two(v.fn(), config);
  auto c1 = one.client(), c2 = two.client();
  // Even posts go to the first instance and odd ones to the second, three each. Neither would
  // reach 5 on a count of its own, so the sixth post gets 429 only if the count is shared.
  for (int i = 0; i < 6; ++i) {
    auto r = post(i % 2 ? *c2 : *c1, run(i), postHeaders(tokenFor(i)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, i < 5 ? 201 : 429) << i << " " << r->body;
  }
}

TEST_P(ScoreRulesShared, HealthSaysDegradedWhileTheDatabaseTakesNoWrites) {
  FakeVerifier v;
  ScoreServerConfig config;
  config.database = db_->url();
  RunningScoreServer server(v.fn(), config);
  EXPECT_EQ(health(server)["status"], "ok");
  // As a full disk or a read-only database would: reads work, writes fail.
  test::execSql(db_->url(), GetParam() == "sqlite"
                                ? "CREATE TRIGGER no_room BEFORE UPDATE ON probe"
                                  " BEGIN SELECT RAISE(ABORT, 'disk full'); END"
                                : "CREATE FUNCTION no_room() RETURNS trigger LANGUAGE plpgsql AS"
                                  " $$BEGIN RAISE EXCEPTION 'disk full'; END$$;"
                                  "CREATE TRIGGER no_room BEFORE UPDATE ON probe"
                                  " FOR EACH ROW EXECUTE FUNCTION no_room()");
  const json h = health(server);
  EXPECT_EQ(h["status"], "degraded");
  EXPECT_NE(h["reason"].get<std::string>().find("takes no writes"), std::string::npos);
  EXPECT_EQ(server.client()->Get("/api/v1/boards/0")->status, 200);
}

// The parameter is both the backend's name for TestDatabase and the end of the test's name. gtest
// allows only letters, digits and underscores there, so a new backend's name must keep to them.
INSTANTIATE_TEST_SUITE_P(Backends, ScoreRulesShared, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// The service alone, with its own clock and its log in a file.
struct Service {
  // Members are built in the order they are declared, not the order written here: dir comes before
  // the store and the log that live in it, and service comes last because it is given all the
  // others. Keep that order when adding a member.
  explicit Service(ScoreRules rules = {})
      : store(openScoreStore("sqlite:" + dir.path() + "/scores.db")),
        log(dir.path() + "/log"),
        service(*store, v.fn(), workers, log, std::move(rules), [] { return kNow; }) {}

  // An empty token sends no Authorization value at all, not a bare "Bearer ". An absent name gets
  // the default, while an empty one is passed on as it is, so a test can have it refused.
  ScoreAnswer post(const std::string& body, const std::string& token,
                   const ScorePeer& from = {"192.0.2.1", std::nullopt},
                   const std::optional<std::string>& name = std::nullopt) {
    // No name: the game's default for the token, which is its own.
    return service.postRun(token.empty() ? std::nullopt : std::optional("Bearer " + token),
                           name.value_or(defaultPlayerName(publicPlayerId(token))), body, from);
  }
  // Reads the file from its start on each call while the log is still open, so it sees only lines
  // already written out.
  std::vector<std::string> logLines() {
    std::ifstream in(dir.path() + "/log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // The clock stands still, so all posts fall in one window of the limits and every board date is
  // this one second.
  static constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15T08:00:00Z
  test::ScratchDir dir;
  FakeVerifier v;
  std::unique_ptr<ScoreStore> store;
  VerifyWorkers workers{1, 4};
  ScoreLog log;
  ScoreService service;
};

// What a header claims is checked before any worker sees the file, and the
// board's date is the server's own.
TEST(ScoreRulesService, TheHeadersDateMustBeARealUtcTimeAndTheBoardShowsTheServers) {
  Service s;
  // 2000 divides by 400 and has a 29 February; 1900 divides by 100 only and has none, nor has
  // 2026. 2028 is later than the service's clock and still accepted, so a date has to be real but
  // not past. The others step just outside a field's range or stray from the one accepted
  // spelling.
  const struct {
    std::string date;
    int status;
  } dates[] = {
      {"2028-02-29T23:59:59Z", 201},
      {"2000-02-29T00:00:00Z", 201},
      {"2026-12-31T00:00:00Z", 201},
      {"2026-02-29T12:00:00Z", 400},
      {"1900-02-29T12:00:00Z", 400},
      {"2026-04-31T12:00:00Z", 400},
      {"2026-13-01T12:00:00Z", 400},
      {"2026-00-10T12:00:00Z", 400},
      {"2026-12-00T12:00:00Z", 400},
      {"2026-12-23T24:00:00Z", 400},
      {"2026-12-23T23:60:00Z", 400},
      {"2026-12-23T23:59:60Z", 400},
      {"2026-12-23", 400},
      {"2026-12-23T20:00:00", 400},
      {"2026-12-23T20:00:00+00:00", 400},
      {"2026-12-23 20:00:00Z", 400},
      {"2026-12-23t20:00:00z", 400},
      {"+026-12-23T20:00:00Z", 400},
  };
  int stored = 0;
  for (std::size_t i = 0; i < std::size(dates); ++i) {
    // The three good dates come first, so they land in modes 0, 1 and 2, one on each board.
    auto v = okVerdict(static_cast<int>(i % 3), 100);
    v.date = dates[i].date;
    const std::string body = "dated " + std::to_string(i);
    s.v.add(body, v);
    const ScoreAnswer a = s.post(body, tokenFor(static_cast<int>(i)));
    EXPECT_EQ(a.status, dates[i].status) << dates[i].date << " " << a.body;
    stored += a.status == 201;
  }
  // The date is not at fault here: a verdict of version 1 is refused with 422, where a bad date
  // gets 400.
  auto v1 = okVerdict(0, 100);
  v1.version = 1;
  s.v.add("format 1", v1);
  const ScoreAnswer old = s.post("format 1", tokenFor(50));
  EXPECT_EQ(old.status, 422);
  EXPECT_NE(old.body.find("format 1 has no nonce"), std::string::npos) << old.body;
  EXPECT_EQ(s.v.calls(), stored);  // nothing refused by its header cost a worker

  // The accepted headers carried three other dates, so the clock's date on each entry can't have
  // come from a header.
  for (int m = 0; m < kModeCount; ++m)
    for (const BoardEntry& e : s.store->board(m, 10, 0)) EXPECT_EQ(e.date, "2027-01-15T08:00:00Z");
}

TEST(ScoreRulesService, EveryPostIsOneLogLineWithTheAddressAndNeverTheToken) {
  ScoreRules rules;
  // Ann and Bob use up the allowance, which leaves the third token to be refused with 429.
  rules.newPlayersPerAddressDay = 2;
  rules.trustedProxies.push_back(*parseIpRange("10.0.0.0/8"));
  Service s(rules);
  s.v.add("good", okVerdict(0, 100));
  s.v.add("other", okVerdict(0, 50));
  s.v.add("third", okVerdict(0, 70));
  s.v.add("edited", test::badVerdict(ReplayVerdict::Kind::diverged, 90));
  const std::string a = tokenFor(1), b = tokenFor(2), c = tokenFor(3);
  const ScorePeer proxied{"10.0.0.1", "198.51.100.4, 203.0.113.9"};
  // The order counts: "good" must be stored as run 1 before it can be a duplicate or another
  // player's, and Bob's "other" must be stored before Cyd posts. Each says is a part of the log
  // line, not of the answer.
  const struct {
    std::string body, token, name;
    int status;
    std::string says;
  } posts[] = {
      {"good", a, "Ann", 201, "stored: mode 0 score 100"},
      {"good", a, "Ann", 201, "duplicate of run 1"},
      {"good", b, "Bob", 409, "run 1 is another player's"},
      {"good", a, "", 400, "the name must"},
      {"good", "", "Ann", 401, "no token"},
      {std::string(kMaxReplayBytes + 1, 'z'), a, "Ann", 413, "at most 8 MiB"},
      {"nothing", a, "Ann", 400, "not a replay file"},
      {"edited", a, "Ann", 422, "diverged at step 90"},
      {"other", b, "Bob", 201, "stored"},
      {"third", c, "Cyd", 429, "more than 2 new players"},
  };
  for (const auto& p : posts) {
    const ScoreAnswer got = s.post(p.body, p.token, proxied, p.name);
    EXPECT_EQ(got.status, p.status) << p.says << " " << got.body;
  }
  Service full(ScoreRules{.maxStorageBytes = 4});  // "good" fills it
  full.v.add("good", okVerdict(0, 100));
  full.post("good", a);
  EXPECT_EQ(full.post("good", a).status, 201);  // a known run still answers
  full.v.add("more", okVerdict(0, 10));
  EXPECT_EQ(full.post("more", a).status, 503);

  const auto lines = s.logLines();
  // Refused posts are logged as well, and the lines are in the order of the posts, so line i can
  // be held against post i.
  ASSERT_EQ(lines.size(), std::size(posts));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string expected = "post from 203.0.113.9: " + std::to_string(posts[i].status) + " ";
    EXPECT_NE(lines[i].find(expected), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(posts[i].says), std::string::npos) << lines[i];
    // All three tokens are looked for in every line, not just the one that was posted.
    for (const auto& token : {a, b, c}) EXPECT_EQ(lines[i].find(token), std::string::npos);
  }
  const auto fullLines = full.logLines();
  ASSERT_EQ(fullLines.size(), 3u);
  EXPECT_NE(fullLines[2].find("post from 192.0.2.1: 503 storage full"), std::string::npos)
      << fullLines[2];
}

// The name header as the game sends it (its escapes), and as games from
// before them sent it (the raw UTF-8), ranks under the one name; a
// browser's Latin-1 is no name. The escapes are decoded before the name
// rules look: another player's escaped look-alike is taken.
TEST(ScoreRulesService, TheNameArrivesWholeHoweverTheGameSentIt) {
  Service s;
  // The order counts: player 0 must hold "Zoë Łucja" before player 2 tries it in capitals and gets
  // 409. A percent sign with no escape after it stands for itself, as in the raw "100%". The
  // Latin-1 text is split in two because the compiler would otherwise read the b as one more digit
  // of \xe9.
  const struct {
    int player;
    std::string header;
    int status;
    std::string stored;
  } posts[] = {
      {0, playerNameHeader("Zoë Łucja"), 201, "Zoë Łucja"},
      {0, "Zoë Łucja", 201, "Zoë Łucja"},
      {1, playerNameHeader(" 100% "), 201, " 100% "},
      {1, "100%", 201, "100%"},
      {2,
       "Tess W\xe9"
       "b",
       400, ""},
      {2, playerNameHeader(std::string(21, 'a')), 400, ""},
      {2, playerNameHeader("ZOË ŁUCJA"), 409, ""},
  };
  for (std::size_t i = 0; i < std::size(posts); ++i) {
    const std::string body = "named " + std::to_string(i);
    // Scores rise with each post, so a player's second run beats the first and takes over the
    // place, and its name should show there.
    s.v.add(body, okVerdict(0, 100 + static_cast<int>(i)));
    const std::string token = tokenFor(posts[i].player);
    const ScoreAnswer a = s.post(body, token, {"192.0.2.1", std::nullopt}, posts[i].header);
    EXPECT_EQ(a.status, posts[i].status) << posts[i].header << " " << a.body;
    if (a.status != 201) continue;
    // The player's place shows the name as this post left it.
    bool found = false;
    // Player and name must match in the same entry; the name alone could belong to someone else's
    // place.
    for (const BoardEntry& e : s.store->board(0, 10, 0))
      found = found || (e.player == publicPlayerId(token) && e.name == posts[i].stored);
    EXPECT_TRUE(found) << posts[i].header;
  }
}

}  // namespace
}  // namespace zel
