// Names nobody can pass off as another's: what the server refuses, how it
// tells look-alikes, and that players keep the names they have.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "core/player_identity.h"
#include "engine/digest.h"
#include "server/score_fixture.h"
#include "server/score_names.h"
#include "server/score_store.h"

namespace zel {
namespace {

using nlohmann::json;
using test::FakeVerifier;
using test::okVerdict;
using test::postHeaders;
using test::RunningScoreServer;
using test::TestDatabase;
using test::tokenFor;

// One Z and 19 marks make 20 code points, within the limit of 20, and NFC folds the first mark
// into the Z, leaving 19. The name is therefore refused for its marks, not for its length.
const std::string kStacked = "Z" + [] {
  std::string marks;
  for (int i = 0; i < 19; ++i) marks += "\u0301";
  return marks;
}();

TEST(ScoreNames, WhatShowsNothingOrStacksOrIsUnassignedIsRefused) {
  const struct {
    const char* what;
    std::string name;
    std::string says;
  } refused[] = {
      {"a Hangul filler alone", "\u3164", "invisible character (U+3164)"},
      {"a Hangul filler inside", "Ann\u3164Lee", "invisible character (U+3164)"},
      {"a blank Braille pattern alone", "\u2800", "must show a letter or a digit"},
      {"blank Braille patterns", "\u2800 \u2800", "must show a letter or a digit"},
      {"dots only", "...", "must show a letter or a digit"},
      {"a grapheme joiner inside", "Vic\u034Ftim", "invisible character (U+034F)"},
      {"a zero width joiner between letters", "Vic\u200Dtim", "invisible character (U+200D)"},
      {"a joiner at the end", "Ann\u200C", "invisible character (U+200C)"},
      {"a variation selector on a letter", "Ann\uFE0F", "invisible character (U+FE0F)"},
      {"a Khmer invisible vowel", "Ann\u17B4", "invisible character (U+17B4)"},
      {"Z with 19 combining marks", kStacked, "more than two combining marks"},
      {"three marks on one letter", "A\u0301\u0302\u0303", "more than two combining marks"},
      {"a mark first", "\u0301Ann", "cannot begin with a combining mark"},
      {"an unassigned character", "Ann\u0378", "not assigned (U+0378)"},
      {"a zero width space", "Ann\u200B", "invisible character (U+200B)"},
      {"21 letters", std::string(21, 'a'), "1 to 20 printable"},
      {"bad UTF-8", "Ann\xC3", "1 to 20 printable"},
  };
  for (const auto& k : refused) {
    const CheckedName c = checkPlayerName(k.name);
    // Matching a part of the message shows that the intended rule refused the name. A name wrongly
    // taken has an empty error, where the text cannot be found, so that fails too.
    EXPECT_NE(c.error.find(k.says), std::string::npos) << k.what << ": " << c.error;
  }
  const struct {
    const char* what;
    std::string name;
    std::string stored;
  } taken[] = {
      {"decomposed, stored in NFC", "Zoe\u0308", "Zo\u00EB"},
      {"two marks on a letter", "A\u0301\u0302", "\u00C1\u0302"},
      {"an emoji sequence with joiners", "\U0001F469\u200D\U0001F680 Ann",
       "\U0001F469\u200D\U0001F680 Ann"},
      {"an emoji with its presentation", "\u2764\uFE0F Ann", "\u2764\uFE0F Ann"},
      {"a joiner after a virama", "\u0915\u094D\u200D\u0937", "\u0915\u094D\u200D\u0937"},
      {"a keycap", "1\uFE0F\u20E3 Ann", "1\uFE0F\u20E3 Ann"},
      {"Vietnamese", "Th\u1ECB", "Th\u1ECB"},
      {"20 letters as NFC has them from 40",
       [] {
         // 40 code points go in and 20 come out, so the limit of 20 has to be measured after NFC.
         // The result still takes 40 bytes in UTF-8, so bytes are not what is counted.
         std::string s;
         for (int i = 0; i < 20; ++i) s += "e\u0301";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 20; ++i) s += "\u00E9";
         return s;
       }()},
  };
  for (const auto& k : taken) {
    const CheckedName c = checkPlayerName(k.name);
    EXPECT_EQ(c.error, "") << k.what;
    EXPECT_EQ(c.name, k.stored) << k.what;
  }
}

// The pairs that must differ matter as much as those that must match. Spaces at the ends and
// repeated spaces make no difference, but a space between words does: "Ann Lee" matches " Ann  Lee
// " and not "AnnLee".
TEST(ScoreNames, LookAlikesShareAKey) {
  const struct {
    const char* a;
    const char* b;
    bool alike;
  } pairs[] = {
      {"Victim", "V\u0456ctim", true},  // a Cyrillic і
      {"Alice", "AIice", true},         // a capital i for the l
      {"Victim", "VICTIM", true},      {"Victim", "victim", true},
      {"Ann Lee", " Ann  Lee ", true}, {"Ann Lee", "Ann\u00A0Lee", true},  // a no-break space
      {"Kim", "Kirn", true},           {"Paypal", "Paypa1", true},
      {"Zo\u00EB", "Zoe\u0308", true}, {"Ann", "Anna", false},
      {"Bob", "Rob", false},           {"Ann Lee", "AnnLee", false},
  };
  for (const auto& p : pairs) {
    const NameKeys a = nameKeys(p.a), b = nameKeys(p.b);
    // One equal key is enough to make two names alike, so a pair marked false needs both its shape
    // and its folded keys to differ.
    EXPECT_EQ(a.shape == b.shape || a.folded == b.folded, p.alike) << p.a << " / " << p.b;
  }
}

ReplayVerdict run(int score) {
  return okVerdict(0, score);
}

httplib::Result post(httplib::Client& c, const std::string& body, const httplib::Headers& h) {
  return c.Post("/api/v1/runs", h, body, "application/octet-stream");
}

// Keeps the order of the board's entries, so a caller can check rank as well as names.
std::vector<std::string> boardNames(httplib::Client& c) {
  std::vector<std::string> out;
  const json b = json::parse(c.Get("/api/v1/boards/0")->body);
  for (const auto& e : b["entries"]) out.push_back(e["name"]);
  return out;
}

// Two tokens whose public ids begin with the same four digits: the game
// gives both the same default name.
std::pair<std::string, std::string> tokensSharingADefaultName() {
  // Maps each default name to the first token that gave it. Four digits allow a limited number of
  // names, so a repeat must come and the endless loop stops. Counting from 100 keeps tokenFor(1),
  // the outsider in the test below, out of the pair.
  std::map<std::string, std::string> seen;
  for (int n = 100;; ++n) {
    const std::string token = tokenFor(n);
    const std::string name = defaultPlayerName(publicPlayerId(token));
    // emplace leaves an existing entry alone, so on a repeat `it->second` is still the earlier
    // token and `token` the one that collides with it.
    auto [it, fresh] = seen.emplace(name, token);
    if (!fresh) return {it->second, token};
  }
}

TEST(ScoreNames, ANameThatPassesForAnothersIsTaken) {
  FakeVerifier v;
  // Bodies "run 0" to "run 19" score 100 to 119, so a later run beats an earlier one and the order
  // on the board follows the order of posting.
  for (int i = 0; i < 20; ++i) v.add("run " + std::to_string(i), run(100 + i));
  RunningScoreServer server(v.fn());
  auto c = server.client();
  const std::string victim = tokenFor(1), eve = tokenFor(2);
  ASSERT_EQ(post(*c, "run 0", postHeaders(victim, "Victim"))->status, 201);

  // "run 0" is used up by the victim's first post. Each row takes the next number, so no row
  // repeats a replay and the name alone decides its answer.
  int n = 1;
  const struct {
    const char* what;
    std::string token, name;
    // 409 is for a good name that another player holds, 400 for a name that is refused whoever
    // sends it.
    int status;
    std::string says;
  } posts[] = {
      {"a Cyrillic і", eve, "V\u0456ctim", 409, "this name is taken"},
      {"the same name", eve, "Victim", 409, "this name is taken"},
      {"in capitals", eve, "VICTIM", 409, "this name is taken"},
      {"with a space after", eve, "Victim ", 409, "this name is taken"},
      {"a filler alone", eve, "\u3164", 400, "invisible character"},
      {"a blank pattern alone", eve, "\u2800", 400, "must show a letter"},
      {"a joiner inside", eve, "Vic\u034Ftim", 400, "invisible character"},
      {"Z and 19 marks", eve, kStacked, 400, "combining marks"},
      {"the victim in capitals: theirs", victim, "VICTIM", 201, ""},
      {"the victim back to theirs", victim, "Victim", 201, ""},
      {"another name", eve, "Eve", 201, ""},
  };
  for (const auto& p : posts) {
    auto r = post(*c, "run " + std::to_string(n++), postHeaders(p.token, p.name));
    ASSERT_TRUE(r) << p.what;
    EXPECT_EQ(r->status, p.status) << p.what << ": " << r->body;
    if (!p.says.empty()) {
      // An answer without an "error" field reads as an empty text and fails here with the body
      // printed, instead of throwing.
      EXPECT_NE(json::parse(r->body).value("error", "").find(p.says), std::string::npos)
          << p.what << ": " << r->body;
    }
  }
  // The victim's first run and the three rows with 201; the eight refused posts leave no run
  // behind.
  EXPECT_EQ(server.store().runCount(), 4);
  // Eve's only run is "run 11" with 111 points. The victim's best is "run 10" with 110, posted
  // when the name went back from capitals, so Eve comes first.
  EXPECT_EQ(boardNames(*c), (std::vector<std::string>{"Eve", "Victim"}));

  // Eve takes another name: hers is free for anyone now.
  ASSERT_EQ(post(*c, "run 15", postHeaders(eve, "Evelyn"))->status, 201);
  // "EVE" is alike to "Eve", so this would be 409 if a name its holder has given up still counted.
  EXPECT_EQ(post(*c, "run 16", postHeaders(tokenFor(3), "EVE"))->status, 201);

  // A name is stored in NFC: the board shows the composed form.
  ASSERT_EQ(post(*c, "run 17", postHeaders(tokenFor(4), "Zoe\u0308"))->status, 201);
  const auto names = boardNames(*c);
  EXPECT_NE(std::find(names.begin(), names.end(), "Zo\u00EB"), names.end());
}

// The exception to the rule: a default name may be held by two players at once, provided it is the
// default of each. The first two posts send the same text and both pass; the third, from a player
// with another default, is refused.
TEST(ScoreNames, TheGamesDefaultNameIsEachPlayersOwn) {
  FakeVerifier v;
  for (int i = 0; i < 3; ++i) v.add("run " + std::to_string(i), run(100 + i));
  RunningScoreServer server(v.fn());
  auto c = server.client();
  const auto [first, second] = tokensSharingADefaultName();
  const std::string shared = defaultPlayerName(publicPlayerId(first));
  ASSERT_EQ(shared, defaultPlayerName(publicPlayerId(second)));
  EXPECT_EQ(post(*c, "run 0", postHeaders(first, shared))->status, 201);
  EXPECT_EQ(post(*c, "run 1", postHeaders(second, shared))->status, 201);
  // Someone else's default is not theirs to take.
  EXPECT_EQ(post(*c, "run 2", postHeaders(tokenFor(1), shared))->status, 409);
}

// The stores, on both databases: names stored before the rule keep
// working, and many players taking one name at once get it once.
class ScoreNamesStore : public ::testing::TestWithParam<std::string> {
 protected:
  // A skip in SetUp keeps the test body from running, so the bodies use db_ without checking it.
  void SetUp() override {
    db_ = TestDatabase::make(GetParam());
    if (!db_) GTEST_SKIP() << "no PostgreSQL test cluster (ctest starts one)";
  }
  // Outlives the store a test opens on it, since the locals of the body are destroyed before the
  // fixture.
  std::unique_ptr<TestDatabase> db_;
};

// The token decides the player and the replay decides the hash and seed, so two calls with
// different tokens and replays can clash only over the name. The order of the lines counts: the
// public id is made from the token hash, the seed from the replay hash.
NewRun runBy(const std::string& token, const std::string& name, const std::string& replay) {
  NewRun r;
  r.tokenHash = sha256Hex(token);
  r.player = publicIdOfTokenHash(r.tokenHash);
  r.name = name;
  r.score = 100;
  r.finalScore = 100;
  r.gameVersion = "0.1.0";
  r.date = "2026-12-23T20:00:00Z";
  r.postedAt = 1000;
  r.replay = replay;
  r.replayHash = sha256Hex(replay);
  r.runSeed = r.replayHash.substr(0, 16);
  return r;
}

TEST_P(ScoreNamesStore, PlayersStoredBeforeKeepTheirNamesAndNoOneElseTakesThem) {
  const std::string victim = sha256Hex("victim"), twin = sha256Hex("twin");
  // As a server of step 4 left it: two names that pass for each other.
  openScoreStore(db_->url(), 4);
  // Plain SQL goes around the store's own name check, which would not let both names in. Players
  // come before their runs, and bests and replays are filled from runs because the database hands
  // out the run ids. Each of the two replays is one byte long, hence replay_bytes = 2.
  test::execSql(db_->url(),
                "INSERT INTO players VALUES ('" + victim + "', '" + publicIdOfTokenHash(victim) +
                    "', 'Victim', 900), ('" + twin + "', '" + publicIdOfTokenHash(twin) +
                    "', 'V\u0456ctim', 900);"
                    "INSERT INTO runs (replay_hash, token_hash, mode, score, final_score,"
                    " continues, stars, steps, game_version, run_date, posted_at, run_seed)"
                    " VALUES ('h1', '" +
                    victim + "', 0, 100, 100, 0, 0, 300, '0.1.0', 'x', 1000, 's1'), ('h2', '" +
                    twin +
                    "', 0, 90, 90, 0, 0, 300, '0.1.0', 'x', 1000, 's2');"
                    "INSERT INTO bests SELECT mode, token_hash, id, score FROM runs;"
                    "INSERT INTO replays SELECT id, 1, " +
                    (GetParam() == "sqlite" ? "'x'" : "'x'::bytea") +
                    " FROM runs;"
                    "UPDATE totals SET replay_bytes = 2;");
  auto store = openScoreStore(db_->url());
  EXPECT_EQ(store->runCount(), 2);
  // Each asks about the name already theirs. The other's look-alike must not count against them,
  // though either name would be taken for a newcomer.
  EXPECT_FALSE(store->standing(victim, publicIdOfTokenHash(victim), "Victim").nameTaken);
  EXPECT_FALSE(store->standing(twin, publicIdOfTokenHash(twin), "V\u0456ctim").nameTaken);
  bool created = false;
  store->insertRun(runBy("victim", "Victim", "c"), created);
  EXPECT_TRUE(created);
  store->insertRun(runBy("twin", "V\u0456ctim", "d"), created);
  EXPECT_TRUE(created);
  // A newcomer takes neither.
  EXPECT_TRUE(store->standing(sha256Hex("new"), "00000000", "victim").nameTaken);
  // insertRun reports a taken name by throwing, so reaching the line after it is the failure.
  try {
    store->insertRun(runBy("new", "victim", "e"), created);
    ADD_FAILURE() << "a look-alike was stored";
  } catch (const ScorePostRefused& e) {
    EXPECT_EQ(e.why, ScorePostRefused::Why::nameTaken);
  }
  // Two runs from the SQL and one new run from each old player; the refused one added nothing.
  EXPECT_EQ(store->runCount(), 4);
  const auto board = store->board(0, 10, 0);
  ASSERT_EQ(board.size(), 2u);
  // Both bests are now 100: the twin rose from 90 with the new run, while the victim had 100 from
  // the start. The tie has to leave the victim first.
  EXPECT_EQ(board[0].name, "Victim");
  EXPECT_EQ(board[1].name, "V\u0456ctim");
}

// Checking the name and storing the run must act as one step. If they were separate, two threads
// could both find the name free and both store it.
TEST_P(ScoreNamesStore, ManyPlayersTakingOneNameAtOnceGetItOnce) {
  auto store = openScoreStore(db_->url());
  std::atomic<int> stored{0}, taken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // Look-alikes of one another, each by another player.
      const char* names[] = {"Ann", "ANN", "ann", "Ann ", "\u0410nn", "Ann", "ANN", "ann"};
      bool created = false;
      try {
        // Every thread has its own token and replay, so the name is the only thing they compete
        // for.
        store->insertRun(runBy("p" + std::to_string(i), names[i], "r" + std::to_string(i)),
                         created);
        stored += created;
      } catch (const ScorePostRefused& e) {
        // Counts this one reason only. A refusal for anything else leaves the total below 7 and
        // shows up in the check.
        taken += e.why == ScorePostRefused::Why::nameTaken;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(taken, 7);
  EXPECT_EQ(store->runCount(), 1);
}

// The parameter becomes the end of each test's name, so a value may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ScoreNamesStore, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zel
