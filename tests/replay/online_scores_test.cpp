#include "replay/online_scores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/player_identity.h"
#include "menus/leaderboard_view.h"
#include "services/curl_http.h"
#include "replay/replay_file.h"
#include "replay/score_outbox.h"
#include "support/held_names.h"
#include "support/http_fixture.h"
#include "support/test_world.h"

namespace zel {
namespace {

// HTTP that answers the posts of runs from a list a test fills and fails
// everything else (the promotion overlay's requests), one step later.
class ScriptedHttp : public HttpService {
 public:
  // A positive status is a success; an HTTP error is given negated, so -422 stands for a 422
  // response. kHttpFailed and kHttpTimedOut stand for requests that got no response.
  struct Answer {
    int status;
    std::string body;
  };
  std::deque<Answer> answers;      // for the posts, in order; none left: no answer
  std::vector<HttpRequest> posts;  // every post of a run, oldest first

  // Each answer starts out as kHttpFailed, and only a post of a run with a scripted answer left
  // overwrites that. The id in the answer is the one returned to the asker, so next_ must not
  // advance until both have used it.
  int request(const Entity& asker, HttpRequest r) override {
    AsyncAnswer a(std::string(kHttpAnswerKind), next_, kHttpFailed);
    if (r.url.ends_with("/api/v1/runs")) {
      posts.push_back(r);
      if (!answers.empty()) {
        a.status = answers.front().status;
        a.payload = answers.front().body;
        answers.pop_front();
      }
    }
    // The asker is kept as its world and sequence number, not as a pointer, because the entity may
    // be gone by the time the answer is delivered.
    pending_.push_back({&asker.world(), asker.seq(), std::move(a)});
    return next_++;
  }
  void deliver() override {
    // The list is emptied before the loop, so a request made while answers are handed over joins
    // the next delivery and does not disturb this one. An asker that no longer exists is skipped.
    for (Pending& p : std::exchange(pending_, {}))
      if (Entity* e = p.world->find(p.asker)) p.world->postAnswer(*e, std::move(p.answer));
  }

 private:
  struct Pending {
    World* world;
    std::uint64_t asker;
    AsyncAnswer answer;
  };
  std::vector<Pending> pending_;
  int next_ = 1;
};

// The default address ends in a slash on purpose: the posted URL must still come out with a single
// slash before "api".
Settings withServer(std::string server = "http://scores.test:8080/") {
  Settings s;
  s.score_server = std::move(server);
  return s;
}

// A sorts before B by name, which makes it the older run whatever the order in which the two are
// queued.
constexpr const char* kRunA = "20261201-100000-classic-120.replay";
constexpr const char* kRunB = "20261201-100500-rush-80.replay";

// A replay file that reads whole, as the server's reader reads it.
std::string soundReplay() {
  Replay r;
  r.header.game_version = "0.1.0";
  r.header.date = "2026-12-01T10:00:00Z";
  r.header.run_seed = 0x0123456789abcdefULL;
  r.header.nonce = 7;
  r.checkpoints = {{30, 1}, {60, 2}};
  r.result = {120, 120, 0, 0, 75, "game_over"};
  return formatReplay(r);
}

// The game holds a pointer to http, so http has to be declared first: it is then built before the
// game and destroyed after it.
struct OnlineGame {
  explicit OnlineGame(Settings settings = withServer())
      : game(1, 540, 900, {}, &http, std::move(settings)) {
    EXPECT_TRUE(game.runUntilScreen("menu"));
    game.endPromotion();
  }
  // Valid only with a server set and the menu reached; without a server there is no such entity to
  // dereference.
  o_online_scores& poster() { return *game.first<o_online_scores>(); }
  ScoreOutbox outbox() { return ScoreOutbox(game.storage); }
  // Leaves the menu and comes back: the next menu entry.
  void enterMenu() {
    game.world->goToScreen("balls");
    game.run(1);
    game.world->goToScreen("menu");
    game.run(1);
  }
  bool logHas(const std::string& part) const {
    for (const std::string& l : game.log.lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Empty when no notice is on screen.
  std::string notice() {
    const o_platform_notice* n = game.first<o_platform_notice>();
    return n ? n->text : "";
  }

  ScriptedHttp http;
  test::TestGame game;
};

// The refused bodies cover a rank of the wrong type, zero and negative ranks, one too large for a
// long long, JSON that is no object, cut-off JSON, an empty body and bytes that are not UTF-8.
// Each must give nullopt, not throw.
TEST(OnlineRankAnswer, OnlyAPositiveWholeRankInAnObjectCounts) {
  const struct {
    const char* body;
    std::optional<long long> rank;
  } cases[] = {
      {R"({"id": 7, "mode": 0, "score": 120, "rank": 12})", 12},
      {R"({"rank": 1, "duplicate": true})", 1},
      {R"({"rank": "12"})", std::nullopt},
      {R"({"rank": 12.5})", std::nullopt},
      {R"({"rank": 0})", std::nullopt},
      {R"({"rank": -3})", std::nullopt},
      {R"({"rank": 99999999999999999999999})", std::nullopt},
      {R"({"rank": null})", std::nullopt},
      {R"([12])", std::nullopt},
      {R"(12)", std::nullopt},
      {R"({"rank": 12)", std::nullopt},
      {"", std::nullopt},
      {"<html>502 Bad Gateway</html>", std::nullopt},
      {"\xff\xfe{", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rankInRunAnswer(c.body), c.rank) << c.body;
}

TEST(ScoreOutbox, KeepsTheNewest200OldestFirstAndLeavesOtherFilesAlone) {
  test::TempDir dir;
  Storage data(dir.path());
  ScoreOutbox box(data);
  std::filesystem::create_directories(dir.path() + "/outbox");
  std::ofstream(dir.path() + "/outbox/notes.txt") << "mine";
  EXPECT_FALSE(box.add("not-a-replay.txt", "x"));
  // Written newest first, so the order comes from the names, not the disk.
  for (int i = 205; i >= 1; --i) {
    char name[64];
    // The zero padding makes the order of the names as text match the order of the numbers.
    std::snprintf(name, sizeof name, "20261201-%06d-classic-%d.replay", i, i);
    // add() reports success even for a run it drops at once: with 6 to 205 stored, adding 5 makes
    // 201 files, and 5 itself is the oldest.
    ASSERT_TRUE(box.add(name, "replay " + std::to_string(i)));
  }
  // The last five written were the oldest runs: they went, not newer ones.
  const std::vector<std::string> names = box.names();
  ASSERT_EQ(names.size(), ScoreOutbox::kMaxFiles);
  EXPECT_EQ(names.front(), "20261201-000006-classic-6.replay");
  EXPECT_EQ(names.back(), "20261201-000205-classic-205.replay");
  // The outbox is full with 6 to 205, so this newer name pushes out 6 and leaves 7 at the front.
  box.add("20261202-000000-rush-5.replay", "newest");
  EXPECT_EQ(box.names().front(), "20261201-000007-classic-7.replay");
  EXPECT_EQ(box.names().back(), "20261202-000000-rush-5.replay");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/outbox/notes.txt"));
}

// The token is made at the first launch even without a server, since every
// run's seed is made with it; without a server it goes nowhere.
TEST(OnlineScores, WithoutAServerTheTokenIsMadeButNothingIsSent) {
  ScriptedHttp http;
  test::TestGame game(
      1, 540, 900,
      [](const std::string& dir) {
        // Removing the token file before start-up makes this a first launch.
        std::filesystem::remove(std::filesystem::path(dir) / kPlayerTokenFile);
      },
      &http);
  ASSERT_TRUE(game.runUntilScreen("menu"));
  EXPECT_EQ(game.first<o_online_scores>(), nullptr);
  const std::optional<std::string> token = game.storage.read(kPlayerTokenFile);
  ASSERT_TRUE(token.has_value());
  // The file holds the token and a newline, so the last character is cut off before the check.
  EXPECT_TRUE(isPlayerToken(token->substr(0, token->size() - 1)));
  EXPECT_EQ(game.game->playerToken + "\n", *token);
  // Masking with perms::all leaves the permission bits, which must be exactly read and write for
  // the owner.
  EXPECT_EQ(std::filesystem::status(game.storage.path(kPlayerTokenFile)).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  game.world->goToScreen("game");
  game.run(1);
  EXPECT_EQ(game.game->runSeed, runSeedFor(game.game->playerToken, game.game->runNonce));
  game.world->goToScreen("menu");
  game.run(1);
  EXPECT_TRUE(http.posts.empty());
}

TEST(OnlineScores, PostsTheReplayWithTheTokenToTheConfiguredServerOnly) {
  OnlineGame g;
  g.http.answers.push_back({201, R"({"id": 4, "mode": 0, "score": 120, "rank": 12})"});
  g.poster().queue(kRunA, "replay A");
  EXPECT_TRUE(g.http.posts.empty()) << "posted at the next menu entry, not during the run";
  g.enterMenu();
  ASSERT_EQ(g.http.posts.size(), 1u);
  const HttpRequest& r = g.http.posts[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "http://scores.test:8080/api/v1/runs");
  EXPECT_EQ(r.body, "replay A");
  std::optional<std::string> token = g.game.storage.read(kPlayerTokenFile);
  ASSERT_TRUE(token && token->ends_with('\n'));
  token->pop_back();
  ASSERT_TRUE(isPlayerToken(*token));
  std::map<std::string, std::string> headers(r.headers.begin(), r.headers.end());
  EXPECT_EQ(headers["Authorization"], "Bearer " + *token);
  // With no player name in the settings, the name sent is derived from the public id, not from the
  // token itself.
  EXPECT_EQ(headers["X-Player-Name"], defaultPlayerName(publicPlayerId(*token)));
  EXPECT_EQ(std::filesystem::status(g.game.storage.path(kPlayerTokenFile)).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  g.game.run(2);
  EXPECT_EQ(g.notice(), "ONLINE RANK 12");
  EXPECT_TRUE(g.outbox().names().empty());
}

// A run of rules this build cannot check (a newer version's, after going
// back to this one) would be refused: it leaves the outbox unsent and stays
// on the shelf; the runs after it go.
TEST(OnlineScores, ARunOfRulesThisBuildCannotCheckIsNotPosted) {
  OnlineGame g;
  Replay newer;
  newer.header.rules = kRules + 1;
  newer.result.steps = 10;
  newer.result.end = "closed";
  newer.checkpoints = {};
  const std::string bytes = formatReplay(newer);
  g.http.answers.push_back({201, R"({"id": 4, "mode": 0, "score": 80, "rank": 3})"});
  g.poster().queue(kRunA, bytes);
  g.poster().queue(kRunB, "replay B");
  g.enterMenu();
  ASSERT_EQ(g.http.posts.size(), 1u);
  EXPECT_EQ(g.http.posts[0].body, "replay B");
  EXPECT_TRUE(g.logHas("not posted: recorded under rules " + std::to_string(kRules + 1)));
  g.game.run(2);
  EXPECT_TRUE(g.outbox().names().empty());
}

// The name goes as its header form, which every HTTP stack sends whole (a
// browser refuses a header with a letter above U+00FF).
TEST(OnlineScores, TheSettingNamesThePlayer) {
  for (const auto& [name, header] :
       {std::pair{"Ann", "Ann"}, std::pair{"Zoë Łucja", "Zo%C3%AB %C5%81ucja"}}) {
    Settings s = withServer("https://scores.test");
    s.player_name = name;
    OnlineGame g(s);
    g.poster().queue(kRunA, "replay A");
    g.enterMenu();
    ASSERT_EQ(g.http.posts.size(), 1u);
    EXPECT_EQ(g.http.posts[0].url, "https://scores.test/api/v1/runs");
    std::map<std::string, std::string> headers(g.http.posts[0].headers.begin(),
                                               g.http.posts[0].headers.end());
    EXPECT_EQ(headers["X-Player-Name"], header);
    EXPECT_TRUE(plainHeader("X-Player-Name", headers["X-Player-Name"]));
  }
}

// What each answer does to the replay posted first of two. A refusal that
// judged the run (forged, diverged, another's, too long, a damaged file)
// takes it out of the outbox; one of what the player chose (the name, an
// address with no score server there) keeps it, and the rest wait too.
TEST(OnlineScores, EachAnswerRemovesOrKeepsTheReplay) {
  const std::string sound = soundReplay();
  const struct {
    int status;
    const char* body;
    bool soundFile;   // the first replay reads whole (else it is damaged)
    bool removed;     // gone from the outbox
    bool nextPosted;  // the second replay followed at once
    const char* notice;
    const char* logged;
  } cases[] = {
      {201, R"({"rank": 3})", false, true, true, "ONLINE RANK 3", nullptr},
      {201, "not json", false, true, true, "", "gave no rank"},
      {-422, R"({"error": "diverged", "diverged_at": 90})", true, true, true, "",
       "refused by the server (422)"},
      {-409, R"({"error": "another player's", "id": 3})", true, true, true, "",
       "refused by the server (409)"},
      // The name looks like another player's: the player can choose another.
      {-409, R"({"error": "this name is taken"})", true, false, false, "",
       "refused by the server (409), not for the run itself"},
      {-413, "", true, true, true, "", "refused by the server (413)"},
      {-400, "", false, true, true, "", "refused by the server (400)"},
      {-400, "", true, false, false, "", "refused by the server (400), not for the run itself"},
      {-401, "", true, false, false, "", "refused by the server (401), not for the run itself"},
      {-404, "", true, false, false, "", "refused by the server (404), not for the run itself"},
      {-405, "", true, false, false, "", "refused by the server (405), not for the run itself"},
      {-408, "", true, false, false, "", "trying again later"},
      {-429, "", false, false, false, "", "trying again later"},
      {-503, "", false, false, false, "", "trying again later"},
      {-500, "", false, false, false, "", "trying again later"},
      {kHttpFailed, "", false, false, false, "", "trying again later"},
      {kHttpTimedOut, "", false, false, false, "", "trying again later"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.soundFile ? " sound" : " damaged"));
    const std::string bytes = c.soundFile ? sound : "replay A";
    OnlineGame g;
    g.http.answers.push_back({c.status, c.body});
    g.http.answers.push_back({201, R"({"rank": 9})"});
    g.poster().queue(kRunB, "replay B");
    g.poster().queue(kRunA, bytes);
    g.enterMenu();
    g.game.run(1);
    ASSERT_GE(g.http.posts.size(), 1u);
    EXPECT_EQ(g.http.posts[0].body, bytes) << "oldest first";
    const std::vector<std::string> left = g.outbox().names();
    EXPECT_EQ(std::find(left.begin(), left.end(), kRunA) == left.end(), c.removed);
    EXPECT_EQ(g.http.posts.size(), c.nextPosted ? 2u : 1u);
    if (*c.notice) {
      EXPECT_EQ(g.notice(), c.notice);
    }
    if (c.logged) {
      EXPECT_TRUE(g.logHas(c.logged));
    }
    if (!c.removed) {
      EXPECT_EQ(g.outbox().read(kRunA), bytes);
    }
  }
}

// A run the server refused for the name waits in the outbox, and goes again
// as soon as the player names themself otherwise.
TEST(OnlineScores, ARunRefusedForTheNameGoesAgainUnderTheNextName) {
  Settings s = withServer();
  s.player_name = "Ann";
  OnlineGame g(s);
  const std::string bytes = soundReplay();
  g.http.answers.push_back({-400, R"({"error": "the name must be ..."})"});
  g.poster().queue(kRunA, bytes);
  g.enterMenu();
  g.game.run(1);
  ASSERT_EQ(g.http.posts.size(), 1u);
  EXPECT_EQ(g.outbox().read(kRunA), bytes);
  g.enterMenu();
  EXPECT_EQ(g.http.posts.size(), 1u) << "the same name is not tried again at once";

  g.http.answers.push_back({201, R"({"rank": 4})"});
  g.game.game->online.name = "Zoë Łucja";
  followOnlineChoice(*g.game.game);
  ASSERT_EQ(g.http.posts.size(), 2u) << "sent at once under the new name";
  std::map<std::string, std::string> headers(g.http.posts[1].headers.begin(),
                                             g.http.posts[1].headers.end());
  EXPECT_EQ(playerNameOfHeader(headers["X-Player-Name"]), "Zoë Łucja");
  g.game.run(2);
  EXPECT_TRUE(g.outbox().names().empty());
  EXPECT_EQ(g.notice(), "ONLINE RANK 4");
}

// With no scripted answer the first post fails. A retry needs both kRetrySteps to have passed and
// a menu entry: an entry too early posts nothing, and neither does waiting on the menu for the
// whole time.
TEST(OnlineScores, AReplayThatFailedIsTriedAgainAtAMenuEntryAtMostOnceAMinute) {
  OnlineGame g;
  g.poster().queue(kRunA, "replay A");
  g.enterMenu();  // no answer at all
  g.game.run(1);
  ASSERT_EQ(g.http.posts.size(), 1u);
  g.enterMenu();
  EXPECT_EQ(g.http.posts.size(), 1u) << "a minute has not passed";
  g.game.run(static_cast<int>(o_online_scores::kRetrySteps));
  EXPECT_EQ(g.http.posts.size(), 1u) << "only a menu entry tries again";
  g.http.answers.push_back({201, R"({"rank": 2})"});
  g.enterMenu();
  ASSERT_EQ(g.http.posts.size(), 2u);
  g.game.run(1);
  EXPECT_TRUE(g.outbox().names().empty());
  EXPECT_EQ(g.notice(), "ONLINE RANK 2");
}

// The window closes while a replay's post waits for a name server that
// never answers: the game ends at once, and the replay stays in the outbox
// for a later launch.
TEST(OnlineScores, ClosingDuringAPostEndsAtOnceAndKeepsTheReplay) {
  if (std::getenv("http_proxy") || std::getenv("HTTP_PROXY") || std::getenv("all_proxy"))
    GTEST_SKIP() << "a proxy would look the held name up, not this program";
  test::HeldNames held;
  // Held by a unique_ptr so that the test can destroy the client in the middle of a post, while
  // the game is still there to be looked at.
  auto http = std::make_unique<CurlHttp>(nullptr, nullptr, false);
  Settings s = withServer(test::HeldNames::url(test::closedPort(), "/"));
  // The promotion requests go to a closed local port, so they fail without a name lookup and the
  // only lookup held is the one for the post.
  s.promo_base = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/app_promo/";
  test::TestGame game(1, 540, 900, {}, http.get(), s);
  ASSERT_TRUE(game.runUntilScreen("menu"));
  game.first<o_online_scores>()->queue(kRunA, "replay A");
  game.world->goToScreen("balls");
  game.run(1);
  game.world->goToScreen("menu");
  game.run(1);
  ASSERT_EQ(game.first<o_online_scores>()->sending(), kRunA);
  // Waiting until the lookup is really held makes sure that the reset below interrupts a request
  // under way, not one that has yet to start.
  ASSERT_TRUE(held.waitUntilHeld(1));

  const auto start = std::chrono::steady_clock::now();
  // Destroying the client has to abandon the blocked lookup; waiting for it to finish would break
  // the one-second limit.
  http.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(ScoreOutbox(game.storage).read(kRunA), "replay A");
}

}  // namespace
}  // namespace zel
