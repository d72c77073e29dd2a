/*
 * Checks how replays are tied to leaderboard scores, in the database and on screen. The first test
 * plants a version 1 database, signs in through SqliteLeaderboard and follows a score and its
 * replay name from post and attachReplay to top. The second opens the view over two scores, one
 * with its replay file on disk, and presses each row.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "menus/leaderboard_view.h"
#include "menus/links.h"
#include "services/sqlite_leaderboard.h"
#include "support/test_world.h"

namespace zel {
namespace {

// A database of the first format: no replay column, user_version 1.
void plantOldDatabase(const std::string& dir) {
  // SQLite creates a missing database file but not its folder.
  std::filesystem::create_directories(dir);
  sqlite3* db = nullptr;
  // A failed ASSERT here leaves only this helper; the calling test runs on.
  ASSERT_EQ(sqlite3_open((dir + "/leaderboards.db").c_str(), &db), SQLITE_OK);
  const char* sql =
      "CREATE TABLE players(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
      "CREATE TABLE scores(id INTEGER PRIMARY KEY, board TEXT NOT NULL,"
      " player INTEGER NOT NULL REFERENCES players(id), score INTEGER NOT NULL,"
      " posted_at INTEGER NOT NULL);"
      "INSERT INTO players(name) VALUES('Tester');"
      "INSERT INTO scores(board, player, score, posted_at) VALUES"
      " ('zelvoro_leaderboard_classic', 1, 300, 1000);"
      "PRAGMA user_version = 1;";
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Reads the version over a connection of its own and gives -1 if it cannot be read. The statement
// is finalized before the close, since sqlite3_close refuses while one is open; finalizing null
// does nothing.
int userVersion(const std::string& dir) {
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/leaderboards.db").c_str(), &db);
  sqlite3_stmt* st = nullptr;
  int v = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

TEST(ReplayLeaderboardTest, AnOlderDatabaseGainsReplaysInPlace) {
  test::TempDir dir;
  plantOldDatabase(dir.path());
  SqliteLeaderboard board(dir.path(), nullptr, "Tester");
  board.signIn();
  ASSERT_TRUE(board.signedIn());
  EXPECT_EQ(userVersion(dir.path()), 2);
  board.post("zelvoro_leaderboard_classic", 500);
  board.attachReplay("zelvoro_leaderboard_classic", 500, "first.replay");
  // Posting an equal score adds no row: top still gives two, 500 and 300.
  board.post("zelvoro_leaderboard_classic", 500);  // the same best again, by a later run
  board.attachReplay("zelvoro_leaderboard_classic", 500, "later.replay");
  const auto top = board.top("zelvoro_leaderboard_classic", 10);
  ASSERT_TRUE(top);
  ASSERT_EQ(top->size(), 2u);
  EXPECT_EQ((*top)[0].score, 500);
  EXPECT_EQ((*top)[0].replay, "first.replay");  // the run that reached it first
  EXPECT_EQ((*top)[1].score, 300);              // the old row is kept, without one
  EXPECT_EQ((*top)[1].replay, "");
}

// A press on a row whose replay is still kept asks for it; a row whose
// file is gone closes the view like any other press.
TEST(ReplayLeaderboardTest, TheViewOpensAKeptReplay) {
  test::TestGame g;
  g.leaderboard.signIn();
  g.leaderboard.post("zelvoro_leaderboard_classic", 900);
  g.leaderboard.attachReplay("zelvoro_leaderboard_classic", 900, "kept.replay");
  g.leaderboard.post("zelvoro_leaderboard_classic", 800);
  g.leaderboard.attachReplay("zelvoro_leaderboard_classic", 800, "gone.replay");
  std::filesystem::create_directories(g.storage.dir() + "/replays");
  // One byte is enough, as the replay is only offered and asked for here, not played.
  std::ofstream(g.storage.dir() + "/replays/kept.replay") << "x";
  std::vector<std::string> asked;
  g.game->watchReplay = [&](const std::string& name) {
    asked.push_back(name);
    return true;
  };
  struct Case {
    int row;
    std::vector<std::string> asked;
  };
  // Either press closes the view, so each pass opens a new one.
  for (const Case& c : {Case{1, {}}, Case{0, {"kept.replay"}}}) {
    asked.clear();
    NUX_show_leaderboards(*g.game);
    g.run(2);
    auto* view = g.world->first<o_leaderboard_view>();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->boards()[0].watchable, (std::vector<bool>{true, false}));
    // The middle of the row's score in the first column.
    double x = 0, y = 0;
    // Scans the 768 by 1280 view in steps of 5 for the first point that hits the row in board 0,
    // then goes 20 further in from that corner. The break leaves only the inner loop; x, now at
    // least 20, ends the outer one, and an x still 0 means the row was not found.
    for (double py = 0; py < 1280 && x == 0; py += 5)
      for (double px = 0; px < 768; px += 5)
        if (auto hit = view->rowAt(px, py);
            hit && hit->first == 0 && hit->second == std::size_t(c.row)) {
          x = px + 20;
          y = py + 20;
          break;
        }
    ASSERT_NE(x, 0);
    // Press and release each get a step of their own, so the view sees them one after the other.
    g.press(x, y);
    g.run(1);
    g.release();
    g.run(1);
    EXPECT_EQ(asked, c.asked);
    EXPECT_FALSE(g.world->exists<o_leaderboard_view>());
  }
}

}  // namespace
}  // namespace zel
