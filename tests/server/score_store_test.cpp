#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <future>
#include <set>
#include <thread>

#include "core/player_identity.h"
#include "engine/digest.h"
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
  r.runSeed = r.replayHash.substr(0, 16);
  return r;
}

// What the limits below allow, each test setting the one it looks at.
PostLimits roomy() {
  return {1000, 1000, 3600, 1000, 86400};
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
  EXPECT_EQ(store_->schemaVersion(), 7);
  insert(runOf("ann", 0, 100, "r1"));
  // Opening again migrates nothing and keeps the runs.
  auto again = openScoreStore(db_->url());
  EXPECT_EQ(again->schemaVersion(), 7);
  EXPECT_EQ(again->runCount(), 1);

  // A database a newer server has migrated is left alone.
  test::execSql(db_->url(), "INSERT INTO schema_steps VALUES (9, 0)");
  try {
    openScoreStore(db_->url());
    ADD_FAILURE() << "a newer schema was accepted";
  } catch (const ScoreStoreError& e) {
    EXPECT_NE(std::string(e.what()).find("newer than this server's 7"), std::string::npos)
        << e.what();
  }
}

// Runs as a server of the first schema step stored them: the replay in the
// run's row, the file's own date shown.
constexpr const char* kFirstStepRuns =
    "INSERT INTO players VALUES ('ta', 'pa', 'ann', 900), ('tb', 'pb', 'bob', 950);"
    "INSERT INTO runs (replay_hash, token_hash, mode, score, final_score, continues, stars,"
    " steps, game_version, run_date, posted_at, replay) VALUES"
    " ('h1', 'ta', 0, 100, 100, 0, 0, 300, '0.1.0', '2026-12-23', 1000, 'a1'),"
    " ('h2', 'ta', 0, 300, 300, 0, 0, 300, '0.1.0', '1999-01-01', 1000000000, 'a22'),"
    " ('h3', 'tb', 0, 300, 300, 0, 0, 300, '0.1.0', 'whenever', 2000, 'b333');";

TEST_P(ScoreStoreTest, AnOlderSchemaIsMigratedKeepingItsRuns) {
  auto old = TestDatabase::make(GetParam());
  openScoreStore(old->url(), 1);
  test::execSql(old->url(), kFirstStepRuns);
  auto migrated = openScoreStore(old->url());
  EXPECT_EQ(migrated->schemaVersion(), 7);
  EXPECT_EQ(migrated->runCount(), 3);
  const auto board = migrated->board(0, 10, 0);
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0].run, 2);
  EXPECT_EQ(board[1].run, 3);  // ties ann, later
  // The board shows when the server took a run, never what its file said.
  EXPECT_EQ(board[0].date, "2001-09-09T01:46:40Z");
  EXPECT_EQ(board[1].date, "1970-01-01T00:33:20Z");
  EXPECT_EQ(migrated->rankOf(StoredRun{3, 0, 300, 300, "tb"}), 2);

  // The replays moved out of their rows, counted in the storage total.
  bool exists = false;
  EXPECT_EQ(migrated->replay(2, exists), "a22");
  EXPECT_EQ(migrated->replay(3, exists), "b333");
  EXPECT_EQ(migrated->storedBytes(), 9);
  EXPECT_EQ(migrated->placedBytes(), 7);  // a22 and b333 hold the places
  // The player is found by the public id stored with them.
  ASSERT_EQ(migrated->bestsOf("pb").size(), 1u);
  EXPECT_EQ(migrated->bestsOf("pb")[0].entry.run, 3);
  // Runs stored before seeds were kept are still found by their bytes.
  EXPECT_EQ(migrated->findRun("0123456789abcdef", "h3")->id, 3);

  // Players already there are not new to any address.
  PostLimits oneNew = roomy();
  oneNew.newPlayersPerAddress = 1;
  EXPECT_FALSE(migrated->takePost("ta", "192.0.2.1", 5000, oneNew).newPlayer);
  EXPECT_TRUE(migrated->takePost("tc", "192.0.2.1", 5000, oneNew).newPlayer);
  EXPECT_EQ(migrated->takePost("td", "192.0.2.1", 5000, oneNew).refusal,
            PostAllowance::Refusal::newPlayers);
}

TEST_P(ScoreStoreTest, AFailedMigrationLeavesTheDatabaseAsItWas) {
  auto old = TestDatabase::make(GetParam());
  openScoreStore(old->url(), 1);
  // Step 2 will apply, then step 3 fails on a table in its way.
  test::execSql(old->url(), std::string(kFirstStepRuns) + "CREATE TABLE bests (x INTEGER);");
  EXPECT_THROW(openScoreStore(old->url()), ScoreStoreError);
  // Step 2's table went with the failed transaction.
  EXPECT_ANY_THROW(test::execSql(old->url(), "DROP TABLE posts"));
  auto same = openScoreStore(old->url(), 1);
  EXPECT_EQ(same->schemaVersion(), 1);
  EXPECT_EQ(same->runCount(), 3);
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
  EXPECT_EQ(store_->findRun("none", sha256Hex("same"))->id, first.id);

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
  bool exists = false;
  EXPECT_EQ(store_->replay(runs[0].id, exists), replay + "0");
  EXPECT_TRUE(exists);
  EXPECT_FALSE(store_->replay(runs[3].id + 100, exists).has_value());
  EXPECT_FALSE(exists);
}

TEST_P(ScoreStoreTest, PostsAreCountedPerTokenOverTheWindow) {
  const std::string a = sha256Hex("a"), b = sha256Hex("b");
  PostLimits three = roomy();
  three.perToken = 3;
  // Each post from an address of its own: only the token's allowance counts.
  int n = 0;
  auto take = [&](const std::string& token, std::int64_t at) {
    return store_->takePost(token, "198.51.100." + std::to_string(++n), at, three);
  };
  using R = PostAllowance::Refusal;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(take(a, 1000 + i).refusal, R::none);
  const PostAllowance full = take(a, 1003);
  EXPECT_EQ(full.refusal, R::token);
  EXPECT_EQ(full.retryAfter, 3597);           // when the post at 1000 leaves the hour
  EXPECT_EQ(take(b, 1003).refusal, R::none);  // another token
  store_->refundPost(a, "198.51.100.3", 1002, false);
  EXPECT_EQ(take(a, 1004).refusal, R::none);
  EXPECT_EQ(take(a, 1005).refusal, R::token);
  EXPECT_EQ(take(a, 4600).refusal, R::none);  // the first fell out of the hour
  EXPECT_EQ(take(a, 4600).refusal, R::token);

  // Many at once never pass the limit.
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  const std::string c = sha256Hex("c");
  PostLimits four = roomy();
  four.perToken = 4;
  for (int i = 0; i < 10; ++i)
    threads.emplace_back([&, i] {
      taken += store_->takePost(c, "203.0.113." + std::to_string(i), 2000, four).refusal == R::none;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken, 4);
}

// Fresh tokens from one address meet its allowances: posts an hour, and
// new players a day.
TEST_P(ScoreStoreTest, PostsAndNewPlayersAreCountedPerAddress) {
  using R = PostAllowance::Refusal;
  const std::string home = "192.0.2.7", other = "192.0.2.8";
  PostLimits limits = roomy();
  limits.perAddress = 3;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(
        store_->takePost(sha256Hex("old " + std::to_string(i)), home, 1000 + i, limits).refusal,
        R::none);
  PostAllowance a = store_->takePost(sha256Hex("old 3"), home, 1010, limits);
  EXPECT_EQ(a.refusal, R::address);
  EXPECT_EQ(a.retryAfter, 3590);
  EXPECT_EQ(store_->takePost(sha256Hex("old 3"), other, 1010, limits).refusal, R::none);

  limits = roomy();
  limits.newPlayersPerAddress = 2;
  const std::string far = "192.0.2.9";
  auto take = [&](const std::string& token, std::int64_t at) {
    return store_->takePost(sha256Hex(token), far, at, limits);
  };
  EXPECT_FALSE(take("old 0", 2000).newPlayer);  // seen before, elsewhere
  EXPECT_TRUE(take("new 0", 2000).newPlayer);
  EXPECT_TRUE(take("new 1", 2001).newPlayer);
  a = take("new 2", 2002);
  EXPECT_EQ(a.refusal, R::newPlayers);
  EXPECT_EQ(a.retryAfter, 2000 + 86400 - 2002);
  EXPECT_EQ(take("new 0", 2003).refusal, R::none);  // no longer new
  // A turned-away post gives its new player back.
  store_->refundPost(sha256Hex("new 1"), far, 2001, true);
  EXPECT_TRUE(take("new 2", 2004).newPlayer);
  EXPECT_EQ(take("new 3", 2005).refusal, R::newPlayers);
  EXPECT_TRUE(take("new 3", 2000 + 86400).newPlayer);  // "new 0" is a day old

  // Many fresh tokens at once never pass it.
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  limits.newPlayersPerAddress = 4;
  for (int i = 0; i < 10; ++i)
    threads.emplace_back([&, i] {
      taken +=
          store_->takePost(sha256Hex("rush " + std::to_string(i)), "2001:db8::/64", 5000, limits)
              .refusal == R::none;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken, 4);
}

// A run is its seed: the same run in other bytes, from its player or from
// anyone, is the first one.
TEST_P(ScoreStoreTest, ARunIsOneEntryWhateverItsBytes) {
  NewRun first = runOf("ann", 0, 100, "spaced");
  const auto stored = insert(first);
  NewRun again = runOf("ann", 0, 100, "spaced again");
  again.runSeed = first.runSeed;
  NewRun taken = runOf("eve", 0, 900, "stolen");
  taken.runSeed = first.runSeed;
  for (const NewRun& r : {again, taken}) {
    bool created = true;
    const StoredRun s = store_->insertRun(r, created);
    EXPECT_FALSE(created) << r.name;
    EXPECT_EQ(s.id, stored.id) << r.name;
    EXPECT_EQ(s.tokenHash, first.tokenHash) << r.name;
  }
  EXPECT_EQ(store_->findRun(first.runSeed, "other bytes")->id, stored.id);
  EXPECT_FALSE(store_->findRun("0000000000000000", "other bytes"));

  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      NewRun r = runOf("p" + std::to_string(i), 0, 50, "race " + std::to_string(i));
      r.runSeed = "00000000000000ff";
      bool c = false;
      store_->insertRun(r, c);
      made += c;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(store_->runCount(), 2);
  EXPECT_EQ(store_->board(0, 10, 0).size(), 2u);
}

TEST_P(ScoreStoreTest, ReplaysAreKeptForBoardPlacesAndEachPlayersLast10) {
  // Ann's best first, a Rush run, then 12 lesser ones; Bob's one run.
  std::vector<StoredRun> ann;
  std::int64_t bytes = 0;
  auto post = [&](const NewRun& r) {
    bytes += static_cast<std::int64_t>(r.replay.size());
    return insert(r);
  };
  ann.push_back(post(runOf("ann", 0, 1000, "ann best")));
  ann.push_back(post(runOf("ann", 2, 10, "ann rush")));
  for (int i = 0; i < 12; ++i)
    ann.push_back(post(runOf("ann", 0, 10 + i, "ann " + std::to_string(i))));
  const StoredRun bob = post(runOf("bob", 0, 5, "bob"));

  auto kept = [&](const StoredRun& r) {
    bool exists = false;
    const bool has = store_->replay(r.id, exists).has_value();
    EXPECT_TRUE(exists);
    return has;
  };
  // Runs 2 and 3 of the lesser ones hold no place and are not among the last 10.
  for (std::size_t i = 0; i < ann.size(); ++i)
    EXPECT_EQ(kept(ann[i]), i != 2 && i != 3) << "ann's run " << i;
  EXPECT_TRUE(kept(bob));
  EXPECT_EQ(store_->storedBytes(), bytes - 2 * 5);  // "ann 0", "ann 1"
  EXPECT_EQ(store_->runCount(), 15);                // the rows stay

  // A new best: the old one keeps nothing now, and the next lesser one
  // leaves the last 10.
  post(runOf("ann", 0, 2000, "ann better"));
  EXPECT_FALSE(kept(ann[0]));
  EXPECT_FALSE(kept(ann[4]));
  EXPECT_TRUE(kept(ann[1]));  // still Rush's best
  EXPECT_TRUE(kept(ann[5]));
  EXPECT_EQ(store_->storedBytes(), bytes - 2 * 5 - 8 - 5);
  EXPECT_EQ(store_->board(0, 10, 0).at(0).score, 2000);
}

// A full store makes room from the oldest replays that hold no place; the
// places themselves are never dropped for it.
TEST_P(ScoreStoreTest, AFullStoreDropsTheOldestReplaysWithoutAPlaceFirst) {
  StorageShares shares;
  shares.total = 40;
  auto put = [&](const NewRun& r) {
    StoreOutcome o = StoreOutcome::created;
    const StoredRun s = store_->insertRun(r, shares, o);
    return std::pair{s, o};
  };
  const auto best = put(runOf("ann", 0, 900, "ann best..")).first;  // 10 bytes each
  const auto low1 = put(runOf("ann", 0, 10, "ann low 1.")).first;
  const auto low2 = put(runOf("ann", 0, 11, "ann low 2.")).first;
  const auto bob = put(runOf("bob", 0, 500, "bob best..")).first;
  EXPECT_EQ(store_->storedBytes(), 40);
  EXPECT_EQ(store_->placedBytes(), 20);
  const auto [cyd, made] = put(runOf("cyd", 0, 600, "cyd best.."));
  EXPECT_EQ(made, StoreOutcome::created);
  bool exists = false;
  EXPECT_FALSE(store_->replay(low1.id, exists));
  EXPECT_TRUE(store_->replay(low2.id, exists));
  EXPECT_TRUE(store_->replay(best.id, exists));
  EXPECT_EQ(store_->storedBytes(), 40);
  put(runOf("dan", 0, 700, "dan best.."));
  EXPECT_EQ(store_->placedBytes(), 40);
  // Only places now: nothing is stored, and nothing is lost.
  const auto [late, full] = put(runOf("eve", 0, 800, "eve best.."));
  EXPECT_EQ(full, StoreOutcome::full);
  EXPECT_EQ(store_->runCount(), 6);
  EXPECT_EQ(store_->storedBytes(), 40);
  for (const auto& r : {best, bob, cyd}) EXPECT_TRUE(store_->replay(r.id, exists));
}

TEST_P(ScoreStoreTest, TheWriteProbeFailsWhenTheDatabaseTakesNoWrites) {
  EXPECT_NO_THROW(store_->probeWrite(0));
  if (GetParam() == "sqlite") {
    // No disk has room for this: SQLite's can be seen.
    EXPECT_THROW(store_->probeWrite(std::int64_t(1) << 62), ScoreStoreError);
  }
  // Writes fail, reads still work: as a full disk or a read-only database.
  test::execSql(db_->url(), GetParam() == "sqlite"
                                ? "CREATE TRIGGER no_room BEFORE UPDATE ON probe"
                                  " BEGIN SELECT RAISE(ABORT, 'disk full'); END"
                                : "CREATE FUNCTION no_room() RETURNS trigger LANGUAGE plpgsql AS"
                                  " $$BEGIN RAISE EXCEPTION 'disk full'; END$$;"
                                  "CREATE TRIGGER no_room BEFORE UPDATE ON probe"
                                  " FOR EACH ROW EXECUTE FUNCTION no_room()");
  EXPECT_THROW(store_->probeWrite(0), ScoreStoreError);
  EXPECT_NO_THROW(store_->ping());
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoreStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// A session of its own on the test database.
struct PgSession {
  explicit PgSession(const std::string& url) : c(PQconnectdb(url.c_str())) {}
  ~PgSession() { PQfinish(c); }
  std::string value(const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                        ? PQgetvalue(r, 0, 0)
                        : std::string(PQerrorMessage(c));
    PQclear(r);
    return v;
  }
  PGconn* c;
};

// Instances on one database take posts side by side: while one post of
// another player has written everything and waits to commit, a post still
// goes through, so no row is written by every post.
TEST(ScoreStoreShared, APostWaitingToCommitHoldsBackNoOtherPlayersPost) {
  auto db = TestDatabase::make("postgresql");
  if (!db) GTEST_SKIP() << "no PostgreSQL test cluster (ctest starts one)";
  auto store = openScoreStore(db->url());
  const NewRun held = runOf("ann", 0, 100, "ann's run");
  // Ann's transaction waits at its commit, all its rows written, until the
  // test lets go of a lock.
  test::execSql(db->url(),
                "CREATE FUNCTION wait_at_commit() RETURNS trigger LANGUAGE plpgsql AS"
                " $$BEGIN IF NEW.token_hash = '" +
                    held.tokenHash +
                    "' THEN PERFORM pg_advisory_lock(4242); PERFORM pg_advisory_unlock(4242);"
                    " END IF; RETURN NULL; END$$;"
                    "CREATE CONSTRAINT TRIGGER wait_at_commit AFTER INSERT ON runs"
                    " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION"
                    " wait_at_commit()");
  PgSession gate(db->url());
  ASSERT_EQ(gate.value("SELECT pg_advisory_lock(4242)::TEXT"), "");
  std::atomic<bool> annDone{false};
  std::thread ann([&] {
    bool created = false;
    store->insertRun(held, created);
    annDone = true;
  });
  PgSession watch(db->url());
  for (int i = 0; i < 2000 && watch.value("SELECT COUNT(*) FROM pg_locks WHERE"
                                          " locktype = 'advisory' AND NOT granted") != "1";
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  auto bob = std::async(std::launch::async, [&] {
    bool created = false;
    return store->insertRun(runOf("bob", 1, 300, "bob's run"), created).id;
  });
  const bool through = bob.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(through) << "bob's post waited for ann's";
  EXPECT_FALSE(annDone);
  gate.value("SELECT pg_advisory_unlock(4242)::TEXT");
  ann.join();
  bob.wait();
  EXPECT_EQ(store->runCount(), 2);
  EXPECT_EQ(store->storedBytes(), 18);
}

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
