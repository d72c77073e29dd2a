// The data folder's owner: one process per folder, and the clean-up of
// temporary files that only the owner may do.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "engine/errors.h"
#include "engine/services.h"
#include "support/test_world.h"

extern char** environ;

namespace zel {
namespace {

namespace fs = std::filesystem;

class DataFolder : public ::testing::Test {
 protected:
  test::TempDir dir;
  RecordingLog log;
  Storage storage{dir.path() + "/data", &log};

  std::string at(const std::string& name) const { return storage.path(name); }
  void plant(const std::string& name, const std::string& text = "x") const {
    std::ofstream(at(name)) << text;
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(storage.dir())) out.insert(e.path().filename());
    return out;
  }
};

TEST_F(DataFolder, OneOwnerAtATimeUntilTheLockEnds) {
  FolderLock first = storage.claim();  // creates the folder
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(fs::is_regular_file(at("zelvoro.lock")));

  // Another handle on the same folder, as a second process would take it.
  Storage again(storage.dir());
  try {
    again.claim();
    ADD_FAILURE() << "a second owner";
  } catch (const DataFolderBusy& e) {
    EXPECT_STREQ(e.what(), "Zelvoro is already running with this data folder");
  }
  Storage elsewhere(dir.path() + "/other");
  EXPECT_TRUE(elsewhere.claim().held());

  // Nothing of ours replaces or removes the lock file under the owner.
  EXPECT_FALSE(storage.write("zelvoro.lock", "x"));
  EXPECT_FALSE(storage.remove("zelvoro.lock"));
  EXPECT_THROW(again.claim(), DataFolderBusy);

  first = FolderLock();  // released
  EXPECT_TRUE(again.claim().held());
  EXPECT_TRUE(fs::is_regular_file(at("zelvoro.lock")));  // the file stays for the next one
}

// A program the game starts (the browser through xdg-open) must not keep the
// folder locked after the game has ended.
TEST_F(DataFolder, ProgramsTheGameStartsDoNotInheritTheLock) {
  FolderLock lock = storage.claim();
  char program[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {program, seconds, nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  lock = FolderLock();
  bool claimed = false;
  try {
    claimed = storage.claim().held();
  } catch (const DataFolderBusy&) {
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(claimed);
}

TEST_F(DataFolder, LockNameThatIsNotAPlainFileIsRefusedInOneLine) {
  fs::create_directories(storage.dir());
  const std::string target = dir.path() + "/elsewhere";
  const struct {
    const char* what;
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"link to a missing file", [&] { fs::create_symlink(target, at("zelvoro.lock")); },
       "is a link"},
      {"folder", [&] { fs::create_directory(at("zelvoro.lock")); }, "is a folder"},
  };
  for (const auto& c : cases) {
    c.make();
    try {
      storage.claim();
      ADD_FAILURE() << c.what << ": claimed";
    } catch (const DataFolderBusy&) {
      ADD_FAILURE() << c.what << ": taken for a running game";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
    EXPECT_FALSE(fs::exists(target)) << c.what << ": the link was followed";
    fs::remove(at("zelvoro.lock"));
  }
}

TEST_F(DataFolder, FolderThatCannotBeWrittenIsUsedWithoutALock) {
  // A plain file where the folder should be: nothing can be saved there.
  std::ofstream(dir.path() + "/data") << "not a folder";
  EXPECT_FALSE(storage.claim().held());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("cannot be written: nothing will be saved"), std::string::npos);
}

TEST_F(DataFolder, OnlyTheOwnerRemovesOurTemporaryFilesAndNothingElse) {
  // Another process owns the folder while the files appear: its temporary
  // files may be a save in progress.
  Storage owner(storage.dir());
  FolderLock held = owner.claim();
  const std::string outside = dir.path() + "/precious.txt";
  std::ofstream(outside) << "keep me";
  const std::set<std::string> ours = {"aZVR_save.txt.tmp.Ab12Cd", "aZVR_save.txt.bak.tmp.XXXXXX",
                                      "AS_zelvoro.dat.tmp.000000"};
  const std::set<std::string> otherNames = {
      "aZVR_save.txt", "aZVR_save.txt.bak", "notes.tmp.txt", "x.tmp.abcde",  "x.tmp.abcdefg",
      "x.tmp.ab-def",  ".tmp.abcdef",       "..tmp.abcdef",  "x.TMP.abcdef", "leaderboards.db-wal",
  };
  // Our names, but not files that write() makes.
  const std::set<std::string> notFiles = {"folder.tmp.abcdef", "link.tmp.abcdef",
                                          "dangling.tmp.abcdef"};
  for (const auto& n : ours) {
    EXPECT_TRUE(Storage::temporaryName(n)) << n;
    plant(n);
  }
  for (const auto& n : otherNames) {
    EXPECT_FALSE(Storage::temporaryName(n)) << n;
    plant(n);
  }
  fs::create_directory(at("folder.tmp.abcdef"));
  std::ofstream(at("folder.tmp.abcdef") + "/inside") << "x";
  fs::create_symlink(outside, at("link.tmp.abcdef"));
  fs::create_symlink(dir.path() + "/nothing", at("dangling.tmp.abcdef"));

  // A second launch touches nothing.
  EXPECT_THROW(storage.claim(), DataFolderBusy);
  for (const auto& n : ours) EXPECT_TRUE(fs::exists(at(n))) << n;

  // Once it has the folder, what is left of our writes is stale.
  held = FolderLock();
  log.lines.clear();
  FolderLock lock = storage.claim();
  std::set<std::string> want = otherNames;
  want.insert(notFiles.begin(), notFiles.end());
  want.insert("zelvoro.lock");
  EXPECT_EQ(names(), want);
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"removed 3 unfinished temporary files from the data folder"});
  EXPECT_TRUE(fs::exists(at("folder.tmp.abcdef") + "/inside"));
  EXPECT_TRUE(fs::is_symlink(at("link.tmp.abcdef")));
  std::ifstream in(outside);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

}  // namespace
}  // namespace zel
