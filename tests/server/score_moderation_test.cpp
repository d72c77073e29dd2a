// What moderators do to the boards, on both databases: hidden runs, banned
// players, fixed names, flags, and the log of it all.
#include <gtest/gtest.h>

#include "core/player_identity.h"
#include "platform/digest.h"
#include "server/score_fixture.h"
#include "server/score_store.h"

namespace zel {
namespace {

using test::TestDatabase;

NewRun runOf(const std::string& player, int mode, std::int64_t score, const std::string& replay) {
  NewRun r;
  r.tokenHash = sha256Hex("token-" + player);
  r.player = publicIdOfTokenHash(r.tokenHash);
  r.name = player;
  r.mode = mode;
  r.score = score;
  r.finalScore = score;
  r.gameVersion = "0.1.0";
  r.date = "2026-12-23T20:00:00Z";
  r.postedAt = 1000;
  r.replay = replay;
  r.replayHash = sha256Hex(replay);
  r.runSeed = r.replayHash.substr(0, 16);
  return r;
}

std::string tokenOf(const std::string& player) {
  return sha256Hex("token-" + player);
}

ModerationNote because(const std::string& reason, std::int64_t at = 5000) {
  return {"mod", reason, at};
}

class ScoreModeration : public ::testing::TestWithParam<std::string> {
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
  // The board as "name run" pairs.
  std::vector<std::pair<std::string, std::int64_t>> board(int mode = 0) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const BoardEntry& e : store_->board(mode, 10, 0)) out.emplace_back(e.name, e.run);
    return out;
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<ScoreStore> store_;
};

using Board = std::vector<std::pair<std::string, std::int64_t>>;

TEST_P(ScoreModeration, AHiddenRunHoldsNoPlaceAndThePlayersNextBestDoes) {
  const StoredRun annBest = insert(runOf("ann", 0, 900, "a1"));
  const StoredRun annNext = insert(runOf("ann", 0, 400, "a2"));
  const StoredRun bob = insert(runOf("bob", 0, 600, "b1"));
  ASSERT_EQ(board(), (Board{{"ann", annBest.id}, {"bob", bob.id}}));

  EXPECT_EQ(store_->setRunHidden(annBest.id, true, because("aimbot")), ModerationOutcome::done);
  EXPECT_EQ(board(), (Board{{"bob", bob.id}, {"ann", annNext.id}}));
  EXPECT_EQ(store_->rankOf(bob), 1);
  EXPECT_EQ(store_->setRunHidden(annBest.id, true, because("again")), ModerationOutcome::unchanged);
  // A new run of ann's is ranked against what is left.
  const StoredRun annNew = insert(runOf("ann", 0, 500, "a3"));
  EXPECT_EQ(board(), (Board{{"bob", bob.id}, {"ann", annNew.id}}));

  EXPECT_EQ(store_->setRunHidden(annBest.id, false, because("it was fine")),
            ModerationOutcome::done);
  EXPECT_EQ(board(), (Board{{"ann", annBest.id}, {"bob", bob.id}}));
  EXPECT_EQ(store_->setRunHidden(999, true, because("none")), ModerationOutcome::notFound);

  const auto log = store_->moderationLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].action, "hide-run");
  EXPECT_EQ(log[0].target, "run " + std::to_string(annBest.id));
  EXPECT_EQ(log[0].reason, "aimbot");
  EXPECT_EQ(log[0].moderator, "mod");
  EXPECT_EQ(log[0].at, 5000);
  EXPECT_NE(log[0].detail.find("\"ann\", Classic, score 900"), std::string::npos) << log[0].detail;
  EXPECT_EQ(log[1].action, "unhide-run");
  EXPECT_EQ(log[1].reason, "it was fine");
}

TEST_P(ScoreModeration, ABannedPlayerLeavesEveryBoardAndPostsNoMore) {
  insert(runOf("eve", 0, 900, "e1"));
  insert(runOf("eve", 2, 50, "e2"));
  const StoredRun bob = insert(runOf("bob", 0, 600, "b1"));
  const std::string eve = tokenOf("eve");
  EXPECT_EQ(store_->setPlayerBanned(eve, true, because("cheats")), ModerationOutcome::done);
  EXPECT_EQ(board(0), (Board{{"bob", bob.id}}));
  EXPECT_TRUE(board(2).empty());
  EXPECT_TRUE(store_->standing(eve, publicIdOfTokenHash(eve), "eve").banned);
  bool created = true;
  try {
    store_->insertRun(runOf("eve", 0, 5000, "e3"), created);
    ADD_FAILURE() << "a banned player's run was stored";
  } catch (const ScorePostRefused& e) {
    EXPECT_EQ(e.why, ScorePostRefused::Why::banned);
  }
  EXPECT_EQ(store_->runCount(), 3);
  EXPECT_EQ(store_->setPlayerBanned(eve, true, because("again")), ModerationOutcome::unchanged);
  EXPECT_EQ(store_->setPlayerBanned(sha256Hex("nobody"), true, because("x")),
            ModerationOutcome::notFound);

  EXPECT_EQ(store_->setPlayerBanned(eve, false, because("appeal")), ModerationOutcome::done);
  EXPECT_EQ(board(0).front().first, "eve");
  EXPECT_EQ(board(2).size(), 1u);
  EXPECT_FALSE(store_->standing(eve, publicIdOfTokenHash(eve), "eve").banned);
}

TEST_P(ScoreModeration, ARenameShowsAtOnceAndThePlayersPostsKeepIt) {
  insert(runOf("Rude", 0, 900, "r1"));
  insert(runOf("ann", 0, 100, "a1"));
  const std::string rude = tokenOf("Rude");
  EXPECT_EQ(store_->renamePlayer(rude, "ann", because("taken")), ModerationOutcome::nameTaken);
  EXPECT_EQ(store_->renamePlayer(rude, "Player 1", because("offensive")), ModerationOutcome::done);
  EXPECT_EQ(board().front().first, "Player 1");
  EXPECT_EQ(store_->renamePlayer(rude, "Player 1", because("again")), ModerationOutcome::unchanged);
  // Whatever the game sends, the moderator's name stays.
  EXPECT_FALSE(store_->standing(rude, publicIdOfTokenHash(rude), "ann").nameTaken);
  insert(runOf("Rude", 0, 950, "r2"));
  EXPECT_EQ(board().front().first, "Player 1");
  // The old name is free.
  NewRun other = runOf("Rude", 0, 10, "x1");
  other.tokenHash = sha256Hex("someone else");
  other.player = publicIdOfTokenHash(other.tokenHash);
  insert(other);
  const auto log = store_->moderationLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].action, "rename-player");
  EXPECT_EQ(log[0].target, "player " + publicIdOfTokenHash(rude));
  EXPECT_EQ(log[0].detail, "\"Rude\" to \"Player 1\"");
}

TEST_P(ScoreModeration, FlaggedRunsAreListedUntilAModeratorActs) {
  NewRun a = runOf("bot", 0, 900, "f1");
  a.flags = {"strokes like clockwork: 30 presses in a row 4 steps apart", "another finding"};
  const StoredRun flagged = insert(a);
  NewRun b = runOf("bot2", 0, 800, "f2");
  b.flags = {"a held touch jumped across the canvas 12 times"};
  const StoredRun other = insert(b);
  insert(runOf("ann", 0, 700, "a1"));
  // Flagged runs stay ranked.
  EXPECT_EQ(board().size(), 3u);

  auto list = store_->flaggedRuns();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].run, flagged.id);
  EXPECT_EQ(list[0].name, "bot");
  EXPECT_EQ(list[0].score, 900);
  EXPECT_EQ(list[0].reasons, a.flags);
  EXPECT_EQ(list[1].reasons, b.flags);

  EXPECT_EQ(store_->clearFlags(flagged.id, because("a fast player")), ModerationOutcome::done);
  EXPECT_EQ(store_->clearFlags(flagged.id, because("again")), ModerationOutcome::unchanged);
  ASSERT_EQ(store_->flaggedRuns().size(), 1u);
  EXPECT_EQ(store_->setPlayerBanned(tokenOf("bot2"), true, because("a bot")),
            ModerationOutcome::done);
  EXPECT_TRUE(store_->flaggedRuns().empty());
  EXPECT_EQ(store_->clearFlags(other.id, because("x")), ModerationOutcome::unchanged);
  EXPECT_EQ(store_->clearFlags(999, because("x")), ModerationOutcome::notFound);
}

// A flagged run that holds no place and is not among its player's last 10
// keeps its replay for the moderators to watch, until one acts.
TEST_P(ScoreModeration, AFlaggedRunKeepsItsReplayUntilAModeratorActs) {
  insert(runOf("bot", 0, 900, "best"));
  NewRun low = runOf("bot", 0, 10, "low");
  low.flags = {"strokes like clockwork"};
  const StoredRun flagged = insert(low);
  for (int i = 0; i < 11; ++i) insert(runOf("bot", 0, 20 + i, "more " + std::to_string(i)));
  bool exists = false;
  EXPECT_EQ(store_->replay(flagged.id, exists), "low");
  EXPECT_EQ(store_->clearFlags(flagged.id, because("fine")), ModerationOutcome::done);
  insert(runOf("bot", 0, 50, "one more"));
  EXPECT_FALSE(store_->replay(flagged.id, exists).has_value());
  EXPECT_TRUE(exists);
}

TEST_P(ScoreModeration, PlayersAreFoundByTheirPublicId) {
  insert(runOf("ann", 0, 100, "a1"));
  const std::string ann = tokenOf("ann");
  const auto found = store_->findPlayers(ann.substr(0, 8));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].tokenHash, ann);
  EXPECT_EQ(found[0].name, "ann");
  EXPECT_FALSE(found[0].banned);
  EXPECT_EQ(store_->findPlayers(ann.substr(0, 12)).size(), 1u);
  EXPECT_TRUE(store_->findPlayers(ann.substr(0, 7) + (ann[7] == '0' ? "1" : "0")).empty());
}

TEST_P(ScoreModeration, AnOlderDatabaseMigratesWithItsRuns) {
  auto old = TestDatabase::make(GetParam());
  openScoreStore(old->url(), 4);
  test::execSql(old->url(),
                "INSERT INTO players VALUES ('ta', 'pa', 'Ann', 900);"
                "INSERT INTO runs (replay_hash, token_hash, mode, score, final_score, continues,"
                " stars, steps, game_version, run_date, posted_at, run_seed) VALUES"
                " ('h1', 'ta', 0, 100, 100, 0, 0, 300, '0.1.0', 'x', 1000, 's1');"
                "INSERT INTO bests SELECT mode, token_hash, id, score FROM runs;");
  auto store = openScoreStore(old->url());
  EXPECT_EQ(store->schemaVersion(), 7);
  EXPECT_EQ(store->runCount(), 1);
  EXPECT_EQ(store->board(0, 10, 0).at(0).name, "Ann");
  EXPECT_TRUE(store->standing("tb", "pb", "ANN").nameTaken);
  EXPECT_EQ(store->setRunHidden(1, true, because("x")), ModerationOutcome::done);
  EXPECT_TRUE(store->board(0, 10, 0).empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoreModeration, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zel
