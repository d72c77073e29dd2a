// The desktop ways out: which addresses may leave the game, how xdg-open is
// run, and the SQLite leaderboard when its file cannot be used.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hosts/desktop/sdl_share.h"
#include "engine/services.h"
#include "services/sqlite_leaderboard.h"
#include "engine/url_opener.h"
#include "services/desktop_url_opener.h"
#include "support/test_world.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened comes back as an empty string, just like an empty file, so callers
// that care about the difference check for the file first.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so it is flushed and closed by the end of the statement. Scripts
// written here depend on that: Linux refuses to run a file that is still open for writing. The
// parent folder must already exist, since a failed write is not reported.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(UrlOpener, OnlyWebAndStoreAddressesPass) {
  // The refused rows each break one rule: a scheme not on the list, slashes missing after the
  // colon, nothing after the slashes, a character in front of the scheme, or a space, line break
  // or DEL further on. The upper-case HTTPS row shows that the scheme's case doesn't matter.
  const struct {
    const char* address;
    bool ok;
  } cases[] = {
      {"https://www.facebook.com/yrtgames", true},
      {"http://yrtgames.com/subscribe", true},
      {"HTTPS://example.com", true},
      {"market://details?id=com.yrtgames.zelvoro", true},
      {"itms-apps://itunes.apple.com/app/id1", true},
      {"https://e.com/?q=$(touch${IFS}x);a|b&c`id`'\"", true},  // odd, but one word
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {"https:example.com", false},
      {"https://", false},
      {"", false},
      {"xdg-open", false},
      {"-https://example.com", false},
      {" https://example.com", false},
      {"https://a.com/x y", false},
      {"https://a.com/\nrm", false},
      {"https://a.com/\x7f", false},
      {"data:text/html,hi", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(openableAddress(c.address), c.ok) << c.address;
    // A fresh recorder for each row, so its list holds exactly one address after an accepted open
    // and none after a refused one.
    RecordingUrlOpener r;
    EXPECT_EQ(r.open(c.address), c.ok ? UrlOpener::Result::opened : UrlOpener::Result::refused)
        << c.address;
    EXPECT_EQ(r.opened.size(), c.ok ? 1u : 0u) << c.address;
  }
}

// A stand-in for xdg-open that writes its argument count and first argument.
class DesktopOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    out = dir.path() + "/args";
    script = dir.path() + "/fake-open";
    // The first printf truncates the file and writes the argument count on its own line; the
    // second appends the argument with no line break. One argument "abc" therefore leaves
    // "1\nabc". The output path sits inside single quotes, so it must not contain one itself.
    writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" > '" + out + "'\nprintf '%s' \"$1\" >> '" +
                          out + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  }
  test::TempDir dir;
  std::string out;
  std::string script;
};

TEST_F(DesktopOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
  // This file appears only if some shell interprets the address. The address tries command
  // substitution, backticks and a semicolon, and uses ${IFS} for the blank because a real space
  // would be refused before anything ran.
  const std::string planted = dir.path() + "/planted";
  const std::string address = "https://e.com/?a=$(touch${IFS}" + planted + ")&b=`touch${IFS}" +
                              planted + "`;touch${IFS}" + planted + "|x";
  DesktopUrlOpener opener(script);
  ASSERT_EQ(opener.open(address), UrlOpener::Result::opened);
  // open returns without waiting for the child, so the output is complete only after this.
  opener.waitAll();
  EXPECT_EQ(slurp(out), "1\n" + address);
  EXPECT_FALSE(fs::exists(planted));
}

TEST_F(DesktopOpener, RefusedAddressRunsNothingAndAMissingProgramFails) {
  DesktopUrlOpener opener(script);
  EXPECT_EQ(opener.open("file:///etc/passwd"), UrlOpener::Result::refused);
  // Gives a child started by mistake the time to write its output; without the wait the next check
  // could pass too early.
  opener.waitAll();
  EXPECT_FALSE(fs::exists(out));

  // A program that can't be started is reported by open itself, unlike one that starts and then
  // exits badly, which shows up later in takeFailures.
  DesktopUrlOpener missing(dir.path() + "/no-such-program");
  EXPECT_EQ(missing.open("https://example.com"), UrlOpener::Result::failed);
}

// An opener that fails is heard of without waiting for it: the failure
// comes from a later takeFailures once the child has ended. The fake opener
// waits on a named pipe, so the test decides when it ends.
TEST_F(DesktopOpener, AFailingOpenerIsReportedLaterWithoutBlocking) {
  const std::string fifo = dir.path() + "/go";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* body;
    const char* reason;  // empty: it opened
  } cases[] = {
      {"exit 0", ""},
      {"exit 3", "exit status 3"},
      {"kill -9 $$", "killed by signal 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string waiting = dir.path() + "/waiting-open";
    // It also says where its output goes: nowhere near the game's terminal.
    const std::string fds = dir.path() + "/fds";
    // $$ stays the main shell's process id even inside $( ), so readlink sees the script's own
    // output and not the pipe of the substitution. The descriptors are recorded before the read
    // that blocks, and the case's body comes last, so it decides how the script ends.
    writeFile(waiting,
              "#!/bin/sh\nfds=\"$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\"\n"
              "printf '%s\\n' \"$fds\" > '" +
                  fds + "'\nread line < '" + fifo + "'\n" + c.body + "\n");
    ASSERT_EQ(::chmod(waiting.c_str(), 0755), 0);
    DesktopUrlOpener opener(waiting);
    ASSERT_EQ(opener.open("https://example.com/a"), UrlOpener::Result::opened);
    EXPECT_TRUE(opener.takeFailures().empty());  // still running: nothing, and no wait
    {
      // Opening the pipe for writing waits until the script opens it for reading. The text is
      // buffered and reaches the script when the stream closes at the end of this block, so the
      // block must end before waitAll.
      std::ofstream go(fifo);  // lets it go on
      go << "go\n";
    }
    opener.waitAll();
    EXPECT_EQ(slurp(fds), "/dev/null\n/dev/null\n/dev/null\n");
    const auto failures = opener.takeFailures();
    if (*c.reason == 0) {
      EXPECT_TRUE(failures.empty());
      continue;
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].address, "https://example.com/a");
    EXPECT_EQ(failures[0].reason, c.reason);
    EXPECT_TRUE(opener.takeFailures().empty());  // each is reported once
  }
}

TEST(SdlShareSheet, CopiesTheAddressToTheClipboardOnlyWithAWindowSystem) {
  SdlShareSheet sheet;
  const std::string address = "market://details?id=com.yrtgames.zelvoro";
  // Checked only when video is not already running, since another test in the same process may
  // have started it.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    EXPECT_FALSE(sheet.share(address));
  }
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  EXPECT_TRUE(sheet.share(address));
  char* text = SDL_GetClipboardText();
  EXPECT_EQ(std::string(text ? text : ""), address);
  // SDL hands over ownership of the clipboard text; the comparison above has already made its own
  // copy.
  SDL_free(text);
  EXPECT_EQ(sheet.notice(), "Link copied");
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Every way the database file can be unusable: nothing throws, posts are
// dropped, the boards read as not available, and the file is left as it was.
TEST(SqliteLeaderboard, UnusableDatabaseIsSwallowed) {
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> plant;  // returns the data folder
  } cases[] = {
      {"garbage file",
       [](const std::string& root) {
         fs::create_directories(root + "/data");
         writeFile(root + "/data/leaderboards.db", std::string(4096, '\x5a') + "not a database");
         return root + "/data";
       }},
      {"folder named leaderboards.db",
       [](const std::string& root) {
         fs::create_directories(root + "/data/leaderboards.db");
         return root + "/data";
       }},
      {"data folder under a regular file",
       [](const std::string& root) {
         writeFile(root + "/plain", "x");
         return root + "/plain/data";
       }},
      {"written by a newer game",
       [](const std::string& root) {
         fs::create_directories(root + "/data");
         sqlite3* db = nullptr;
         sqlite3_open((root + "/data/leaderboards.db").c_str(), &db);
         // Writing the version also creates the file: sqlite3_open alone leaves nothing on disk.
         // The result is a valid database, refused only for its version number.
         sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
         sqlite3_close(db);
         return root + "/data";
       }},
  };
  for (const auto& c : cases) {
    test::TempDir root;
    const std::string dataDir = c.plant(root.path());
    const std::string file = dataDir + "/leaderboards.db";
    // Stays empty for the two cases with no regular file at that path, which skips the comparison
    // at the end.
    const std::string before = fs::is_regular_file(file) ? slurp(file) : "";
    RecordingLog log;
    SqliteLeaderboard board(dataDir, &log, "Tester");
    board.signIn();
    EXPECT_FALSE(board.signedIn()) << c.what;
    board.post("zelvoro_leaderboard_classic", 100);
    // No value means the board is unavailable, which differs from an available board with an empty
    // list.
    EXPECT_EQ(board.top("zelvoro_leaderboard_classic", 10), std::nullopt) << c.what;
    EXPECT_FALSE(log.lines.empty()) << c.what;
    if (!before.empty()) {
      EXPECT_EQ(slurp(file), before) << c.what;
    }
  }
}

TEST(SqliteLeaderboard, LockedFileDropsThePostAndRecovers) {
  test::TempDir dir;
  RecordingLog log;
  SqliteLeaderboard board(dir.path(), &log, "Tester");
  board.signIn();
  ASSERT_TRUE(board.signedIn());
  board.post("b", 5);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() + "/leaderboards.db").c_str(), &other), SQLITE_OK);
  // The second connection holds the lock until its COMMIT, so the post of 7 can't be written.
  // COMMIT changes no data here, it just releases the lock.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  board.post("b", 7);  // waits out the busy timeout, then gives up
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  board.post("b", 9);
  const auto top = board.top("b", 10);
  ASSERT_TRUE(top.has_value());
  // 5 was stored before the lock and 9 after it; 7 is lost for good, not queued for later.
  ASSERT_EQ(top->size(), 2u);
  EXPECT_EQ((*top)[0].score, 9);
  EXPECT_EQ((*top)[1].score, 5);
  EXPECT_EQ((*top)[0].player, "Tester");
}

TEST(SqliteLeaderboard, KeepsEveryPostAndListsEachScoreOnceBestFirst) {
  test::TempDir dir;
  // The quotes and the semicolon would break any SQL statement built by pasting the name into it.
  const std::string name = "O'Brien\"; DROP TABLE scores;--";
  {
    SqliteLeaderboard board(dir.path(), nullptr, name);
    board.signIn();
    for (long long s : {300, 100, 300, 200, 300}) board.post("b", s);
    // Higher than every score in "b", so it would head that list if boards were mixed up.
    board.post("other", 999);
  }
  // Reopened: the scores are on disk, and a second sign-in keeps one player.
  SqliteLeaderboard board(dir.path(), nullptr, name);
  board.signIn();
  board.signIn();
  const auto top = board.top("b", 10);
  ASSERT_TRUE(top.has_value());
  std::vector<long long> scores;
  for (const auto& s : *top) scores.push_back(s.score);
  EXPECT_EQ(scores, (std::vector<long long>{300, 200, 100}));
  EXPECT_GT((*top)[0].time, 1600000000);
  EXPECT_EQ((*top)[0].player, name);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() + "/leaderboards.db").c_str(), &db), SQLITE_OK);
  // Returns -1 when there is no row. A statement that fails to prepare leaves st null, which step
  // answers with an error and finalize ignores, so a missing table also gives -1 and fails the
  // check.
  auto count = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  };
  // All five rows are stored, the three 300s included; duplicates are dropped only when top builds
  // its list.
  EXPECT_EQ(count("SELECT COUNT(*) FROM scores WHERE board = 'b'"), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM players"), 1);
  sqlite3_close(db);
}

}  // namespace
}  // namespace zel
