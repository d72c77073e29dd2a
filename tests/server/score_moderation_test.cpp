// What moderators do to the boards, on both databases: hidden runs, banned
// players, fixed names, flags, and the log of it all.
#include <gtest/gtest.h>

#include <functional>

#include "core/player_identity.h"
#include "engine/digest.h"
#include "server/score_fixture.h"
#include "server/score_store.h"

namespace zel {
namespace {

using test::TestDatabase;

// The token hash, and from it the public id, comes from the player name alone, so two runs built
// with the same name belong to one player. Give each run its own replay text, since the replay
// hash and the run seed both follow from it.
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

// Must build the hash just as runOf does, or a ban or rename in these tests would name a player
// who owns none of the inserted runs.
std::string tokenOf(const std::string& player) {
  return sha256Hex("token-" + player);
}

// The default time differs from the postedAt of 1000 in runOf, so a log entry that reads 5000 can
// only have taken it from the note.
ModerationNote because(const std::string& reason, std::int64_t at = 5000) {
  return {"mod", reason, at};
}

// The parameter names the database backend, so each test body runs once per backend, against a
// database and store made for that run alone.
class ScoreModeration : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    db_ = TestDatabase::make(GetParam());
    // The skip returns from SetUp before db_ is dereferenced, and gtest then leaves out the test
    // body, so no test sees a null store_.
    if (!db_) GTEST_SKIP() << "no PostgreSQL test cluster (ctest starts one)";
    store_ = openScoreStore(db_->url());
  }
  // For runs that must be new: created starts out false, so the check passes only if the store
  // sets it. The check isn't fatal, and the run is returned either way.
  StoredRun insert(const NewRun& r) {
    bool created = false;
    auto s = store_->insertRun(r, created);
    EXPECT_TRUE(created);
    return s;
  }
  // The board as "name run" pairs.
  std::vector<std::pair<std::string, std::int64_t>> board(int mode = 0) {
    // Keeps the store's order, so comparing with a Board checks the ranking as well as which of a
    // player's runs holds the place.
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const BoardEntry& e : store_->board(mode, 10, 0)) out.emplace_back(e.name, e.run);
    return out;
  }

  // Declared before store_ because members are destroyed in reverse order: the store is gone
  // before the database it was opened on.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<ScoreStore> store_;
};

using Board = std::vector<std::pair<std::string, std::int64_t>>;

TEST_P(ScoreModeration, AHiddenRunHoldsNoPlaceAndThePlayersNextBestDoes) {
  const StoredRun annBest = insert(runOf("ann", 0, 900, "a1"));
  const StoredRun annNext = insert(runOf("ann", 0, 400, "a2"));
  const StoredRun bob = insert(runOf("bob", 0, 600, "b1"));
  // Ann has two runs but one entry: 900 holds her place and 400 waits behind it.
  ASSERT_EQ(board(), (Board{{"ann", annBest.id}, {"bob", bob.id}}));

  EXPECT_EQ(store_->setRunHidden(annBest.id, true, because("aimbot")), ModerationOutcome::done);
  // With 900 out, ann falls back to 400, which puts her below bob's 600.
  EXPECT_EQ(board(), (Board{{"bob", bob.id}, {"ann", annNext.id}}));
  EXPECT_EQ(store_->rankOf(bob), 1);
  EXPECT_EQ(store_->setRunHidden(annBest.id, true, because("again")), ModerationOutcome::unchanged);
  // A new run of ann's is ranked against what is left.
  const StoredRun annNew = insert(runOf("ann", 0, 500, "a3"));
  // 500 beats the 400 that held her place but not bob's 600. Measured against the hidden 900 it
  // would have changed nothing.
  EXPECT_EQ(board(), (Board{{"bob", bob.id}, {"ann", annNew.id}}));

  EXPECT_EQ(store_->setRunHidden(annBest.id, false, because("it was fine")),
            ModerationOutcome::done);
  EXPECT_EQ(board(), (Board{{"ann", annBest.id}, {"bob", bob.id}}));
  EXPECT_EQ(store_->setRunHidden(999, true, because("none")), ModerationOutcome::notFound);

  const auto log = store_->moderationLog();
  // Five moderation calls would be too many here: only the hide and the unhide that changed
  // something are logged, while the repeated hide and the unknown run 999 leave no entry. The
  // assert is fatal because the lines below index the log, oldest entry first.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].action, "hide-run");
  EXPECT_EQ(log[0].target, "run " + std::to_string(annBest.id));
  EXPECT_EQ(log[0].reason, "aimbot");
  EXPECT_EQ(log[0].moderator, "mod");
  EXPECT_EQ(log[0].at, 5000);
  // Only a part of the detail is matched, so text around it may change. Mode 0 has to appear there
  // as "Classic".
  EXPECT_NE(log[0].detail.find("\"ann\", Classic, score 900"), std::string::npos) << log[0].detail;
  EXPECT_EQ(log[1].action, "unhide-run");
  EXPECT_EQ(log[1].reason, "it was fine");
}

TEST_P(ScoreModeration, ABannedPlayerLeavesEveryBoardAndPostsNoMore) {
  insert(runOf("eve", 0, 900, "e1"));
  insert(runOf("eve", 2, 50, "e2"));
  const StoredRun bob = insert(runOf("bob", 0, 600, "b1"));
  const std::string eve = tokenOf("eve");
  // The ban goes by token hash and not by run, so one call takes eve off the boards of both mode 0
  // and mode 2.
  EXPECT_EQ(store_->setPlayerBanned(eve, true, because("cheats")), ModerationOutcome::done);
  EXPECT_EQ(board(0), (Board{{"bob", bob.id}}));
  EXPECT_TRUE(board(2).empty());
  EXPECT_TRUE(store_->standing(eve, publicIdOfTokenHash(eve), "eve").banned);
  bool created = true;
  // A banned player's post is reported by an exception, not through created. Reaching the line
  // after the insert is therefore the failure.
  try {
    store_->insertRun(runOf("eve", 0, 5000, "e3"), created);
    ADD_FAILURE() << "a banned player's run was stored";
  } catch (const ScorePostRefused& e) {
    EXPECT_EQ(e.why, ScorePostRefused::Why::banned);
  }
  // Eve's two runs and bob's one: the ban takes runs off the boards but does not delete them, and
  // the refused post adds none.
  EXPECT_EQ(store_->runCount(), 3);
  EXPECT_EQ(store_->setPlayerBanned(eve, true, because("again")), ModerationOutcome::unchanged);
  EXPECT_EQ(store_->setPlayerBanned(sha256Hex("nobody"), true, because("x")),
            ModerationOutcome::notFound);

  EXPECT_EQ(store_->setPlayerBanned(eve, false, because("appeal")), ModerationOutcome::done);
  // Lifting the ban brings the old places back without a new post, with eve's 900 above bob's 600
  // again.
  EXPECT_EQ(board(0).front().first, "eve");
  EXPECT_EQ(board(2).size(), 1u);
  EXPECT_FALSE(store_->standing(eve, publicIdOfTokenHash(eve), "eve").banned);
}

TEST_P(ScoreModeration, ARenameShowsAtOnceAndThePlayersPostsKeepIt) {
  insert(runOf("Rude", 0, 900, "r1"));
  insert(runOf("ann", 0, 100, "a1"));
  const std::string rude = tokenOf("Rude");
  // Another player holds "ann", so even a moderator can't assign it. Neither this refusal nor the
  // repeated rename below reaches the log, which ends with one entry.
  EXPECT_EQ(store_->renamePlayer(rude, "ann", because("taken")), ModerationOutcome::nameTaken);
  EXPECT_EQ(store_->renamePlayer(rude, "Player 1", because("offensive")), ModerationOutcome::done);
  EXPECT_EQ(board().front().first, "Player 1");
  EXPECT_EQ(store_->renamePlayer(rude, "Player 1", because("again")), ModerationOutcome::unchanged);
  // Whatever the game sends, the moderator's name stays.
  EXPECT_FALSE(store_->standing(rude, publicIdOfTokenHash(rude), "ann").nameTaken);
  // The post still carries the name "Rude" and its 950 beats the 900, so the place is rewritten by
  // a run with the old name. The board must show the moderator's choice all the same.
  insert(runOf("Rude", 0, 950, "r2"));
  EXPECT_EQ(board().front().first, "Player 1");
  // The old name is free.
  NewRun other = runOf("Rude", 0, 10, "x1");
  // runOf would make this the renamed player again, as it derives the token from the name. Token
  // hash and public id are replaced together because the second is derived from the first.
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
  // Ann's run carries no flags and so is missing, though it stands on the board with the other
  // two.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].run, flagged.id);
  EXPECT_EQ(list[0].name, "bot");
  EXPECT_EQ(list[0].score, 900);
  EXPECT_EQ(list[0].reasons, a.flags);
  EXPECT_EQ(list[1].reasons, b.flags);

  EXPECT_EQ(store_->clearFlags(flagged.id, because("a fast player")), ModerationOutcome::done);
  EXPECT_EQ(store_->clearFlags(flagged.id, because("again")), ModerationOutcome::unchanged);
  ASSERT_EQ(store_->flaggedRuns().size(), 1u);
  // Banning the player settles the flags too: the run leaves the list, and clearing it afterwards
  // reports unchanged instead of done.
  EXPECT_EQ(store_->setPlayerBanned(tokenOf("bot2"), true, because("a bot")),
            ModerationOutcome::done);
  EXPECT_TRUE(store_->flaggedRuns().empty());
  EXPECT_EQ(store_->clearFlags(other.id, because("x")), ModerationOutcome::unchanged);
  EXPECT_EQ(store_->clearFlags(999, because("x")), ModerationOutcome::notFound);
}

// A flagged run that holds no place and is not among its player's last 10
// keeps its replay for the moderators to watch, until one acts.
TEST_P(ScoreModeration, AFlaggedRunKeepsItsReplayUntilAModeratorActs) {
  // This 900 holds the place in mode 0, so the flagged run with 10 points never gets one that
  // would keep its replay.
  insert(runOf("bot", 0, 900, "best"));
  NewRun low = runOf("bot", 0, 10, "low");
  low.flags = {"strokes like clockwork"};
  const StoredRun flagged = insert(low);
  // Eleven later runs scoring 20 to 30 push the flagged one out of the last 10, and none of them
  // beats 900. Only the flag is left to hold its replay.
  for (int i = 0; i < 11; ++i) insert(runOf("bot", 0, 20 + i, "more " + std::to_string(i)));
  bool exists = false;
  EXPECT_EQ(store_->replay(flagged.id, exists), "low");
  EXPECT_EQ(store_->clearFlags(flagged.id, because("fine")), ModerationOutcome::done);
  // The replay is looked for only after another insert, so the test leaves open whether clearing
  // the flags alone already drops it.
  insert(runOf("bot", 0, 50, "one more"));
  // An empty result with exists set to true means the run is still stored and only its replay is
  // gone.
  EXPECT_FALSE(store_->replay(flagged.id, exists).has_value());
  EXPECT_TRUE(exists);
}

// Hiding, banning and their undoing move the board places: the replays
// that lose or take one count as such in the storage at once, so that the
// next squeeze drops a hidden run's replay and never the new best's.
TEST_P(ScoreModeration, PlacesMovedByModeratorsMoveInTheStorageToo) {
  const StoredRun annBest = insert(runOf("ann", 0, 900, "ann best...."));  // 12 bytes
  const StoredRun annNext = insert(runOf("ann", 0, 400, "ann low"));       // 7
  insert(runOf("ann", 2, 50, "rush!"));                                    // 5
  insert(runOf("bob", 0, 600, "bob best.."));                              // 10
  // The 7 bytes of ann's 400 are missing from the sum because her 900 holds the mode 0 place. Her
  // mode 2 run has a place of its own.
  ASSERT_EQ(store_->placedBytes(), 12 + 5 + 10);
  const std::string ann = tokenOf("ann");
  // The steps build on each other and must keep their order. Hiding the best during the ban leaves
  // the sum at bob's 10, but the unban then has to pick the 400: 7 + 5 + 10 and not 12 + 5 + 10.
  const struct {
    const char* what;
    std::function<ModerationOutcome()> act;
    std::int64_t placed;
  } steps[] = {
      {"hide ann's best", [&] { return store_->setRunHidden(annBest.id, true, because("x")); },
       7 + 5 + 10},
      {"unhide it", [&] { return store_->setRunHidden(annBest.id, false, because("x")); },
       12 + 5 + 10},
      {"ban ann", [&] { return store_->setPlayerBanned(ann, true, because("x")); }, 10},
      {"hide her best while banned",
       [&] { return store_->setRunHidden(annBest.id, true, because("x")); }, 10},
      {"unban ann", [&] { return store_->setPlayerBanned(ann, false, because("x")); }, 7 + 5 + 10},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(s.act(), ModerationOutcome::done) << s.what;
    EXPECT_EQ(store_->placedBytes(), s.placed) << s.what;
    // Moderation only moves bytes between placed and not placed, so the stored total stays at 34
    // through every step.
    EXPECT_EQ(store_->storedBytes(), 12 + 7 + 5 + 10) << s.what;
  }

  // Room for one more replay of 10 bytes only if 9 go: ann's hidden best
  // holds no place now and is the oldest such; her next best keeps its own.
  StorageShares shares;
  shares.total = 12 + 7 + 5 + 10 + 1;
  StoreOutcome outcome = StoreOutcome::created;
  const StoredRun cyd = store_->insertRun(runOf("cyd", 0, 700, "cyd best.."), shares, outcome);
  EXPECT_EQ(outcome, StoreOutcome::created);
  bool exists = false;
  EXPECT_FALSE(store_->replay(annBest.id, exists).has_value());
  EXPECT_TRUE(exists);
  EXPECT_EQ(store_->replay(annNext.id, exists), "ann low");
  EXPECT_EQ(store_->replay(cyd.id, exists), "cyd best..");
  EXPECT_EQ(store_->storedBytes(), 7 + 5 + 10 + 10);
  // Both figures are 32 now, since each replay left in the storage belongs to a run that holds a
  // place.
  EXPECT_EQ(store_->placedBytes(), 7 + 5 + 10 + 10);
  // Shown again, the best holds its place without its replay: its bytes
  // are gone from both figures already.
  EXPECT_EQ(store_->setRunHidden(annBest.id, false, because("x")), ModerationOutcome::done);
  EXPECT_EQ(board().front().second, annBest.id);
  // Ann's 400 gives up its place and takes its 7 bytes out of the sum, while the returning best
  // adds none: 32 - 7 = 25. The 400's replay is still stored, so the other figure stays at 32.
  EXPECT_EQ(store_->placedBytes(), 5 + 10 + 10);
  EXPECT_EQ(store_->storedBytes(), 7 + 5 + 10 + 10);
}

// A flagged run's replay waits for a moderator: no share drops it, so the
// player's other replays without a place go first, and where places and
// flagged replays alone fill the share the run is refused.
TEST_P(ScoreModeration, NoShareDropsTheReplayOfAFlaggedRun) {
  // The member pointer picks the one share that is tightened in each case, and refused is the
  // outcome that must name that share.
  const struct {
    const char* share;
    std::int64_t StorageShares::*field;
    StoreOutcome refused;
  } cases[] = {
      {"the player's", &StorageShares::perPlayer, StoreOutcome::playerShare},
      {"the address's", &StorageShares::perAddress, StoreOutcome::addressShare},
      {"all of it", &StorageShares::total, StoreOutcome::full},
  };
  for (const auto& c : cases) {
    // A new database for each case, because the same replays are posted again and the byte counts
    // must start from zero.
    const auto db = TestDatabase::make(GetParam());
    const auto store = openScoreStore(db->url());
    StorageShares shares;
    shares.*c.field = 40;  // four replays of 10 bytes
    // Each replay text passed in must be exactly 10 bytes long for the arithmetic to hold. Player,
    // mode and address stay the same, so every post counts against whichever share is under test.
    auto put = [&](const std::string& bytes, std::int64_t score, bool flagged) {
      NewRun r = runOf("bot", 0, score, bytes);
      r.address = "192.0.2.1";
      if (flagged) r.flags = {"strokes like clockwork"};
      StoreOutcome o = StoreOutcome::created;
      const StoredRun s = store->insertRun(r, shares, o);
      return std::pair{s, o};
    };
    const StoredRun flagged = put("flagged 1.", 10, true).first;
    const StoredRun best = put("the best..", 900, false).first;
    const StoredRun plain = put("plain low.", 20, false).first;
    put("flagged 2.", 30, true);
    // Full: the next goes in only once the plain one is dropped.
    const auto [next, made] = put("one more..", 40, false);
    EXPECT_EQ(made, StoreOutcome::created) << c.share;
    bool exists = false;
    EXPECT_FALSE(store->replay(plain.id, exists).has_value()) << c.share;
    EXPECT_EQ(store->replay(flagged.id, exists), "flagged 1.") << c.share;
    EXPECT_TRUE(store->replay(best.id, exists).has_value()) << c.share;
    // Then the new run's own is the one to go for a flagged run, and then
    // nothing can.
    EXPECT_EQ(put("flagged 3.", 50, true).second, StoreOutcome::created) << c.share;
    EXPECT_FALSE(store->replay(next.id, exists).has_value()) << c.share;
    // The 40 bytes are now flagged 1, 2 and 3 plus the best run's replay, which holds the place,
    // so nothing may be dropped for this post.
    EXPECT_EQ(put("flagged 4.", 60, true).second, c.refused) << c.share;
    EXPECT_EQ(store->replay(flagged.id, exists), "flagged 1.") << c.share;
    EXPECT_EQ(store->storedBytes(), 40) << c.share;
    // Looked at, a flagged run's replay gives way like any other.
    EXPECT_EQ(store->clearFlags(flagged.id, because("fine")), ModerationOutcome::done);
    // The same post that was just refused now goes in as a new run, with the 10 bytes of "flagged
    // 1." making room for it.
    EXPECT_EQ(put("flagged 4.", 60, true).second, StoreOutcome::created) << c.share;
    EXPECT_FALSE(store->replay(flagged.id, exists).has_value()) << c.share;
  }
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
  // Shares the first 7 digits and differs for certain in the eighth, so a search that ignored the
  // last digit would be caught.
  EXPECT_TRUE(store_->findPlayers(ann.substr(0, 7) + (ann[7] == '0' ? "1" : "0")).empty());
}

TEST_P(ScoreModeration, AnOlderDatabaseMigratesWithItsRuns) {
  auto old = TestDatabase::make(GetParam());
  // Stops the schema at version 4. The returned store is not kept, so it is destroyed at the end
  // of this statement, before the SQL below writes to the database.
  openScoreStore(old->url(), 4);
  // Raw SQL bypasses insertRun, so the bests row has to be filled in by hand. The players insert
  // names no columns and thus depends on their order in version 4.
  test::execSql(old->url(),
                "INSERT INTO players VALUES ('ta', 'pa', 'Ann', 900);"
                "INSERT INTO runs (replay_hash, token_hash, mode, score, final_score, continues,"
                " stars, steps, game_version, run_date, posted_at, run_seed) VALUES"
                " ('h1', 'ta', 0, 100, 100, 0, 0, 300, '0.1.0', 'x', 1000, 's1');"
                "INSERT INTO bests SELECT mode, token_hash, id, score FROM runs;");
  auto store = openScoreStore(old->url());
  // Has to be raised along with the schema whenever a new version is added.
  EXPECT_EQ(store->schemaVersion(), 7);
  EXPECT_EQ(store->runCount(), 1);
  EXPECT_EQ(store->board(0, 10, 0).at(0).name, "Ann");
  // Another token asking for "ANN" collides with the migrated "Ann", so names are compared without
  // regard to case for old players too.
  EXPECT_TRUE(store->standing("tb", "pb", "ANN").nameTaken);
  EXPECT_EQ(store->setRunHidden(1, true, because("x")), ModerationOutcome::done);
  EXPECT_TRUE(store->board(0, 10, 0).empty());
}

// The strings serve twice, as the argument to TestDatabase::make and as the test name suffix.
// gtest wants such suffixes unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ScoreModeration, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zel
