#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/player_identity.h"
#include "platform/digest.h"
#include "server/score_fixture.h"
#include "server/score_store.h"

namespace zel {
namespace {

using test::TestDatabase;

NewRun runOf(const std::string& player, int mode, std::int64_t score, const std::string& replay,
             std::int64_t finalScore = -1) {
  NewRun r;
  r.tokenHash = sha256Hex("token-" + player);
  r.player = publicIdOfTokenHash(r.tokenHash);
  r.name = player;
  r.mode = mode;
  r.score = score;
  r.finalScore = finalScore < 0 ? score : finalScore;
  r.continues = finalScore < 0 ? 0 : 1;
  r.steps = 300;
  r.gameVersion = "0.1.0";
  r.date = "2026-12-23";
  r.postedAt = 1000;
  r.replay = replay;
  r.replayHash = sha256Hex(replay);
  return r;
}

// The same cases on the embedded store and on a real PostgreSQL.
class ScoreStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    db_ = TestDatabase::make(GetParam());
    if (!db_) GTEST_SKIP() << "no PostgreSQL test cluster (ctest starts one)";
    store_ = openScoreStore(db_->url());
  }
  StoredRun insert(const NewRun& r) {
    bool created = false;
    auto s = store_->insertRun(r, created);
    EXPECT_TRUE(created);
    return s;
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<ScoreStore> store_;
};

TEST_P(ScoreStoreTest, SchemaIsCreatedOnceAndANewerOneRefused) {
  EXPECT_EQ(store_->schemaVersion(), 3);
  insert(runOf("ann", 0, 100, "r1"));
  // Opening again migrates nothing and keeps the runs.
  auto again = openScoreStore(db_->url());
  EXPECT_EQ(again->schemaVersion(), 3);
  EXPECT_EQ(again->runCount(), 1);

  // A database a newer server has migrated is left alone.
  test::execSql(db_->url(), "INSERT INTO schema_steps VALUES (9, 0)");
  try {
    openScoreStore(db_->url());
    ADD_FAILURE() << "a newer schema was accepted";
  } catch (const ScoreStoreError& e) {
    EXPECT_NE(std::string(e.what()).find("newer than this server's 3"), std::string::npos)
        << e.what();
  }
}

TEST_P(ScoreStoreTest, AnOlderSchemaIsMigratedKeepingItsRuns) {
  insert(runOf("ann", 0, 100, "a1"));
  const auto annBest = insert(runOf("ann", 0, 300, "a2"));
  const auto bob = insert(runOf("bob", 0, 300, "b1"));  // ties ann, later
  // As a server of the first schema step left it.
  test::execSql(db_->url(),
                "DROP TABLE bests; DROP TABLE posts; DELETE FROM schema_steps WHERE step > 1");
  auto migrated = openScoreStore(db_->url());
  EXPECT_EQ(migrated->schemaVersion(), 3);
  EXPECT_EQ(migrated->runCount(), 3);
  const auto board = migrated->board(0, 10, 0);
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0].run, annBest.id);
  EXPECT_EQ(board[1].run, bob.id);
  EXPECT_EQ(migrated->rankOf(bob), 2);
  EXPECT_TRUE(migrated->takePost(sha256Hex("a"), 1000, 1, 3600));
  EXPECT_FALSE(migrated->takePost(sha256Hex("a"), 1001, 1, 3600));
}

TEST_P(ScoreStoreTest, AFailedMigrationLeavesTheDatabaseAsItWas) {
  insert(runOf("ann", 0, 100, "a1"));
  // Step 2 will apply, then step 3 fails on a table in its way.
  test::execSql(db_->url(), "DROP TABLE posts; DELETE FROM schema_steps WHERE step > 1");
  EXPECT_THROW(openScoreStore(db_->url()), ScoreStoreError);
  // Step 2's table went with the failed transaction.
  EXPECT_ANY_THROW(test::execSql(db_->url(), "DROP TABLE posts"));
  EXPECT_EQ(store_->schemaVersion(), 1);
  EXPECT_EQ(store_->runCount(), 1);
}

TEST_P(ScoreStoreTest, BoardHoldsEachPlayersBestOnceRankedByScoreThenAge) {
  const auto annLow = insert(runOf("ann", 0, 300, "a1"));
  const auto bob = insert(runOf("bob", 0, 500, "b1"));
  const auto annBest = insert(runOf("ann", 0, 700, "a2"));
  const auto cyd = insert(runOf("cyd", 0, 500, "c1"));  // ties bob, later
  insert(runOf("dan", 1, 9999, "d1"));                  // another mode

  const auto board = store_->board(0, 10, 0);
  ASSERT_EQ(board.size(), 3u);
  EXPECT_EQ(board[0].name, "ann");
  EXPECT_EQ(board[0].run, annBest.id);
  EXPECT_EQ(board[1].run, bob.id);
  EXPECT_EQ(board[2].run, cyd.id);
  for (std::size_t i = 0; i < board.size(); ++i) EXPECT_EQ(board[i].rank, std::int64_t(i) + 1);

  EXPECT_EQ(store_->rankOf(annBest), 1);
  EXPECT_EQ(store_->rankOf(bob), 2);
  EXPECT_EQ(store_->rankOf(cyd), 3);
  EXPECT_EQ(store_->rankOf(annLow), 3);  // where 300 alone would stand

  const auto page2 = store_->board(0, 2, 1);
  ASSERT_EQ(page2.size(), 2u);
  EXPECT_EQ(page2[0].rank, 2);
  EXPECT_EQ(page2[0].run, bob.id);
  EXPECT_TRUE(store_->board(2, 10, 0).empty());
  EXPECT_EQ(store_->board(1, 10, 0).at(0).player, publicIdOfTokenHash(sha256Hex("token-dan")));
}

TEST_P(ScoreStoreTest, RanksByFirstEndScoreAndKeepsBoth) {
  insert(runOf("ann", 0, 400, "a1", 5000));  // bought continues
  insert(runOf("bob", 0, 600, "b1"));
  const auto board = store_->board(0, 10, 0);
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0].name, "bob");
  EXPECT_EQ(board[1].score, 400);
  EXPECT_EQ(board[1].finalScore, 5000);
  EXPECT_EQ(board[1].continues, 1);
  EXPECT_EQ(board[1].date, "2026-12-23");
}

TEST_P(ScoreStoreTest, SameReplayIsOneRunEvenFromManyThreads) {
  const auto first = insert(runOf("ann", 0, 100, "same"));
  bool created = true;
  auto again = store_->insertRun(runOf("bob", 0, 100, "same"), created);
  EXPECT_FALSE(created);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(store_->findRun(sha256Hex("same"))->id, first.id);

  std::vector<std::thread> threads;
  std::vector<std::int64_t> ids(8);
  std::atomic<int> made{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      bool c = false;
      ids[i] = store_->insertRun(runOf("p" + std::to_string(i), 0, 50, "race"), c).id;
      made += c;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 1u);
  EXPECT_EQ(store_->runCount(), 2);
}

TEST_P(ScoreStoreTest, NamesAndReplaysComeBackByteForByte) {
  const std::string replay("ZR\0\x01\xff\r\n' ; DROP TABLE runs;--", 29);
  const char* names[] = {"<b>Ann</b>", "O'Brien", "x'); DROP TABLE runs", "Zoë \"Z\" \\"};
  std::vector<StoredRun> runs;
  for (int i = 0; i < 4; ++i) {
    auto r = runOf(names[i], 0, 100 + i, replay + std::to_string(i));
    r.tokenHash = sha256Hex(std::to_string(i));
    runs.push_back(insert(r));
  }
  EXPECT_EQ(store_->runCount(), 4);
  const auto board = store_->board(0, 10, 0);
  ASSERT_EQ(board.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(board[3 - i].name, names[i]);
  EXPECT_EQ(store_->replay(runs[0].id), replay + "0");
  EXPECT_FALSE(store_->replay(runs[3].id + 100).has_value());
}

TEST_P(ScoreStoreTest, PostsAreCountedPerTokenOverTheWindow) {
  const std::string a = sha256Hex("a"), b = sha256Hex("b");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(store_->takePost(a, 1000 + i, 3, 3600));
  EXPECT_FALSE(store_->takePost(a, 1003, 3, 3600));
  EXPECT_TRUE(store_->takePost(b, 1003, 3, 3600));  // another token
  store_->refundPost(a, 1002);
  EXPECT_TRUE(store_->takePost(a, 1004, 3, 3600));
  EXPECT_FALSE(store_->takePost(a, 1005, 3, 3600));
  EXPECT_TRUE(store_->takePost(a, 4600, 3, 3600));  // the first fell out of the hour
  EXPECT_FALSE(store_->takePost(a, 4600, 3, 3600));

  // Many at once never pass the limit.
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  const std::string c = sha256Hex("c");
  for (int i = 0; i < 10; ++i)
    threads.emplace_back([&] { taken += store_->takePost(c, 2000, 4, 3600); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken, 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoreStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(ScoreStoreOpen, UnusableDatabasesAreOneLineErrors) {
  test::ScratchDir dir;
  const std::string cases[] = {
      "sqlite:" + dir.path() + "/no/such/folder/scores.db",
      "postgresql:///nothing?host=" + dir.path() + "&connect_timeout=2",
      "mysql://x",
  };
  for (const auto& url : cases) {
    try {
      openScoreStore(url);
      ADD_FAILURE() << url;
    } catch (const ScoreStoreError& e) {
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zel
