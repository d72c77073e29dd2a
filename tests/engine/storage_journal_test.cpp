// Files written together: a kill at any file step of the change, or of the
// next launch finishing it, leaves every file old or every file new; a
// journal that is out of date or damaged changes no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/kill_at_file_step.h"
#include "support/test_world.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// "a.txt" is replaced, "b.txt" is new.
const std::vector<FileChange> kChange = {{"a.txt", "new a"}, {"b.txt", "new b"}};

void plantOld(const std::string& dir) {
  ASSERT_TRUE(Storage(dir).writeWithBackup("a.txt", "old a"));
}

// After a launch: every file and its backup old, or every one new, and
// nothing of the change left over. True for new.
bool oldOrNew(const Storage& s) {
  const bool isNew = s.read("a.txt") == "new a";
  const std::optional<std::string> a = isNew ? "new a" : "old a";
  const std::optional<std::string> b = isNew ? std::optional<std::string>("new b") : std::nullopt;
  EXPECT_EQ(s.read("a.txt"), a);
  EXPECT_EQ(s.read("a.txt.bak"), a);
  EXPECT_EQ(s.read("b.txt"), b);
  EXPECT_EQ(s.read("b.txt.bak"), b);
  for (const auto& e : fs::directory_iterator(s.dir())) {
    const std::string name = e.path().filename();
    EXPECT_TRUE(name == "zelvoro.lock" || name.starts_with("a.txt") || name.starts_with("b.txt"))
        << name;
  }
  return isNew;
}

TEST(FilesWrittenTogether, AKillAtAnyStepOfTheChangeOrOfItsFinishLeavesAllOldOrAllNew) {
  int finishedByLaunch = 0;  // kills after which the next launch made the change whole
  bool ranThrough = false;
  for (int k = 1; !ranThrough; ++k) {
    SCOPED_TRACE(testing::Message() << "the change killed at its file step " << k);
    test::TempDir dir;
    const std::string data = dir.path() + "/data";
    plantOld(data);
    ranThrough = !test::killedInChild([&] {
      test::killAtFileStep(k);
      Storage(data).writeTogether(kChange);
    });
    const bool journal = Storage(data).exists(Storage::kJournalName);
    // The first journal left has the most to finish: the next launch is
    // killed in turn at each step of that.
    const bool sweepFinish = journal && finishedByLaunch == 0;
    for (int k2 = 1; sweepFinish; ++k2) {
      SCOPED_TRACE(testing::Message() << "its finish killed at file step " << k2);
      test::TempDir copy;
      const std::string again = copy.path() + "/data";
      fs::copy(data, again);
      if (!test::killedInChild([&] {
            test::killAtFileStep(k2);
            Storage(again).claim();
          }))
        break;
      Storage s(again);
      const FolderLock lock = s.claim();
      oldOrNew(s);
    }
    Storage s(data);
    const FolderLock lock = s.claim();
    const bool isNew = oldOrNew(s);
    if (journal && isNew) ++finishedByLaunch;
    if (ranThrough) {
      EXPECT_TRUE(isNew);
    }
  }
  EXPECT_GT(finishedByLaunch, 0);
}

TEST(FilesWrittenTogether, AJournalOutOfDateOrDamagedChangesNoFile) {
  // A change killed once its journal is in place, before it touched a file.
  test::TempDir dir;
  const std::string cut = dir.path() + "/cut";
  for (int k = 1; !Storage(cut).exists(Storage::kJournalName); ++k) {
    fs::remove_all(cut);
    plantOld(cut);
    ASSERT_TRUE(test::killedInChild([&] {
      test::killAtFileStep(k);
      Storage(cut).writeTogether(kChange);
    }));
  }
  const std::string journal(Storage::kJournalName);
  struct Case {
    const char* what;
    std::function<void(const Storage&)> since;
    std::optional<std::string> a, b;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"a.txt saved since by a build that knows no journal",
       [](const Storage& s) { s.writeWithBackup("a.txt", "other a"); }, "other a", std::nullopt,
       journal + ": a.txt has changed since the change was cut off: the change is dropped"},
      {"b.txt made since", [](const Storage& s) { s.write("b.txt", "other b"); }, "old a",
       "other b",
       journal + ": b.txt has changed since the change was cut off: the change is dropped"},
      {"a bad checksum",
       [&](const Storage& s) {
         std::string bytes = *s.read(journal);
         bytes[bytes.find("new a")] = 'N';
         s.write(journal, bytes);
       },
       "old a", std::nullopt, journal + ": bad checksum; kept as " + journal + ".damaged"},
      {"not a journal", [&](const Storage& s) { s.write(journal, "ZELVORO-STORE 1\n"); }, "old a",
       std::nullopt, journal + ": not a journal; kept as " + journal + ".damaged"},
      {"empty", [&](const Storage& s) { s.write(journal, ""); }, "old a", std::nullopt,
       journal + ": empty; nothing to keep"},
      {"nothing changed since: the change is finished", [](const Storage&) {}, "new a", "new b",
       journal + ": finished the change a crash cut off (2 files)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir copy;
    const std::string data = copy.path() + "/data";
    fs::copy(cut, data);
    RecordingLog log;
    Storage s(data, &log);
    c.since(s);
    const FolderLock lock = s.claim();
    EXPECT_EQ(s.read("a.txt"), c.a);
    EXPECT_EQ(s.read("b.txt"), c.b);
    EXPECT_FALSE(s.exists(journal));
    EXPECT_EQ(log.lines, std::vector<std::string>{c.logged});
  }
}

}  // namespace
}  // namespace zel
