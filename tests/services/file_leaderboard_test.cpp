/*
 * Runs one set of typed tests against both the file-backed and the SQLite-backed leaderboard, then
 * more tests against the file-backed one alone. The typed cases see a board only as a
 * LeaderboardService, opened by a small struct per backend and signed in by the fixture. Each case
 * has its own temporary directory, so opening a second board on that directory plays the part of a
 * new launch. The file-only cases write or read leaderboards.json directly, and call signIn
 * themselves where a case needs it, because posting and reading depend on it.
 */
#include "services/file_leaderboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/services.h"
#include "services/sqlite_leaderboard.h"
#include "support/test_world.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// The browser's boards and the desktop's behave alike: the same cases run on both.
struct FileBoards {
  // The Storage goes to the caller through the reference, so it outlives this call. A second open
  // destroys the Storage of the first, which is why the tests let go of one board before opening
  // the next.
  static std::unique_ptr<LeaderboardService> open(const std::string& dir, const std::string& name,
                                                  std::unique_ptr<Storage>& storage) {
    storage = std::make_unique<Storage>(dir);
    return std::make_unique<FileLeaderboard>(*storage, name);
  }
};
struct SqliteBoards {
  // This backend opens from the directory itself and leaves the caller's storage pointer empty.
  static std::unique_ptr<LeaderboardService> open(const std::string& dir, const std::string& name,
                                                  std::unique_ptr<Storage>&) {
    return std::make_unique<SqliteLeaderboard>(dir, nullptr, name);
  }
};

template <class Boards>
class LocalBoards : public ::testing::Test {
 protected:
  std::unique_ptr<LeaderboardService> open(const std::string& name = "Tester") {
    auto b = Boards::open(dir.path(), name, storage);
    b->signIn();
    return b;
  }
  // Declared before storage, so the directory is destroyed after it; boards are locals of the test
  // bodies and go before both.
  test::TempDir dir;
  std::unique_ptr<Storage> storage;
};
using BoardKinds = ::testing::Types<FileBoards, SqliteBoards>;
TYPED_TEST_SUITE(LocalBoards, BoardKinds);

// Row order is kept, so comparing the result with a list checks the ranking too.
std::vector<long long> scoresOf(const std::vector<LeaderboardScore>& rows) {
  std::vector<long long> out;
  for (const auto& r : rows) out.push_back(r.score);
  return out;
}

TYPED_TEST(LocalBoards, EachScoreOnceBestFirstKeptAcrossLaunches) {
  // The quotes and the semicolon would break a statement or a JSON string built without binding or
  // escaping.
  const std::string name = "O'Brien\"; DROP TABLE scores;--";
  {
    auto board = this->open(name);
    // Five posts make three rows: 300 comes three times and must be stored once.
    for (long long s : {300, 100, 300, 200, 300}) board->post("b", s);
    board->post("other", 999);
  }
  auto board = this->open(name);
  board->signIn();  // a second sign-in changes nothing
  const auto top = board->top("b", 10);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(scoresOf(*top), (std::vector<long long>{300, 200, 100}));
  EXPECT_EQ((*top)[0].player, name);
  EXPECT_GT((*top)[0].time, 1600000000);
  EXPECT_EQ(scoresOf(*board->top("b", 2)), (std::vector<long long>{300, 200}));
  EXPECT_TRUE(board->top("b", 0)->empty());
  EXPECT_EQ(scoresOf(*board->top("other", 10)), (std::vector<long long>{999}));
  EXPECT_TRUE(board->top("nobody", 10)->empty());
}

TYPED_TEST(LocalBoards, TheFirstRunToReachAScoreKeepsItsReplay) {
  auto board = this->open();
  board->post("b", 50);
  board->attachReplay("b", 50, "run-1.zrp");
  board->post("b", 50);
  board->attachReplay("b", 50, "run-2.zrp");
  // An attach needs an existing row: 70 was never posted, so this must not create one, and the
  // size check below expects 1.
  board->attachReplay("b", 70, "never-posted.zrp");
  const auto top = board->top("b", 10);
  ASSERT_TRUE(top.has_value());
  ASSERT_EQ(top->size(), 1u);
  EXPECT_EQ((*top)[0].replay, "run-1.zrp");
}

TYPED_TEST(LocalBoards, PlayersShareABoard) {
  // Each temporary board is destroyed at the end of its statement, before the next open replaces
  // the Storage.
  this->open("Ann")->post("b", 10);
  this->open("Bob")->post("b", 20);
  this->open("Ann")->post("b", 20);
  const auto top = this->open("Cy")->top("b", 10);
  ASSERT_TRUE(top.has_value());
  ASSERT_EQ(top->size(), 3u);
  EXPECT_EQ((*top)[0].score, 20);
  EXPECT_EQ((*top)[1].score, 20);
  // Ann and Bob tie at 20. Their order is left open; only that both rows exist is checked.
  EXPECT_NE((*top)[0].player, (*top)[1].player);
  EXPECT_EQ((*top)[2].player, "Ann");
  EXPECT_EQ((*top)[2].score, 10);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are written out before a
// board reads them.
void plant(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What the file store does with a file it did not write.
TEST(FileLeaderboard, AFileItCannotReadIsKeptAsideAndTheBoardsStartAgain) {
  // In turn: no JSON, no scores list, a number as the player, an array at the top level, and 5 MiB
  // of blanks.
  const std::string damaged[] = {
      "not json at all",
      R"({"version": 1})",
      R"({"version": 1, "scores": [{"board": "b", "player": 7, "score": 1, "time": 1}]})",
      R"([1, 2, 3])",
      std::string(5u << 20, ' '),
  };
  for (const std::string& bytes : damaged) {
    test::TempDir dir;
    plant(dir.path() + "/leaderboards.json", bytes);
    Storage storage(dir.path());
    RecordingLog log;
    FileLeaderboard board(storage, "Tester", &log);
    board.signIn();
    // Only the first 40 bytes are printed, since one case is 5 MiB long.
    ASSERT_TRUE(board.signedIn()) << bytes.substr(0, 40);
    EXPECT_TRUE(board.top("b", 10)->empty());
    EXPECT_FALSE(log.lines.empty());
    EXPECT_EQ(slurp(dir.path() + "/leaderboards.json.damaged"), bytes);
    board.post("b", 5);
    EXPECT_EQ(scoresOf(*board.top("b", 10)), (std::vector<long long>{5}));
  }
}

TEST(FileLeaderboard, AFileOfANewerGameIsLeftAlone) {
  test::TempDir dir;
  const std::string newer = R"({"version": 2, "scores": [], "rivals": []})";
  plant(dir.path() + "/leaderboards.json", newer);
  Storage storage(dir.path());
  RecordingLog log;
  FileLeaderboard board(storage, "Tester", &log);
  board.signIn();
  EXPECT_FALSE(board.signedIn());
  // Dropped because sign-in failed; a stored post would show as a change in the file compared
  // below.
  board.post("b", 5);
  EXPECT_EQ(board.top("b", 10), std::nullopt);
  EXPECT_EQ(slurp(dir.path() + "/leaderboards.json"), newer);
  EXPECT_FALSE(log.lines.empty());
}

TEST(FileLeaderboard, AFullBoardKeepsItsBestRows) {
  test::TempDir dir;
  Storage storage(dir.path());
  std::int64_t now = 1'700'000'000;
  // The injected clock moves on by one at each call, so times are distinct and repeatable.
  FileLeaderboard board(storage, "Tester", nullptr, [&] { return now++; });
  board.signIn();
  const long long n = static_cast<long long>(FileLeaderboard::kMaxRowsPerBoard);
  // Fills the board exactly, with 10, 20, 30 and so on up to n * 10.
  for (long long s = 1; s <= n; ++s) board.post("b", s * 10);
  board.post("b", 5);           // below every row: dropped
  board.post("b", n * 10 + 1);  // the best: the lowest row gives way
  // Asks for ten rows more than the limit, so that a board grown too large would show.
  const auto top = board.top("b", static_cast<int>(n) + 10);
  ASSERT_EQ(top->size(), FileLeaderboard::kMaxRowsPerBoard);
  EXPECT_EQ(top->front().score, n * 10 + 1);
  // The row of 10 gave way to the best score, which leaves 20 as the lowest.
  EXPECT_EQ(top->back().score, 20);
  // Saved whole: a fresh reader sees the same board.
  FileLeaderboard again(storage, "Tester");
  again.signIn();
  EXPECT_EQ(scoresOf(*again.top("b", 3)), scoresOf(*board.top("b", 3)));
}

TEST(FileLeaderboard, NotSignedInDropsPostsAndHasNoBoards) {
  test::TempDir dir;
  Storage storage(dir.path());
  FileLeaderboard board(storage, "Tester");
  board.post("b", 5);
  EXPECT_EQ(board.top("b", 10), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path() + "/leaderboards.json"));
}

}  // namespace
}  // namespace zel
