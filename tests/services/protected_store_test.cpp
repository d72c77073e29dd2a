// The protected key-value store: its file form, the backup, and saves that
// survive a killed process.
#include "services/protected_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace zel {
namespace {

using nlohmann::json;

const json kRecordA = {{"n", 1}, {"name", "first"}, {"x", 2.5}};
const json kRecordB = {{"n", 2}, {"name", "second"}, {"pad", std::string(3000, 'b')}};

TEST(ProtectedStoreFormat, Crc32MatchesTheStandardCheckValue) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32(""), 0u);
}

TEST(ProtectedStoreFormat, EncodesHeaderJsonAndChecksumLines) {
  const std::string bytes = ProtectedStore::encode(kRecordA);
  const std::string body = "ZELVORO-STORE 1\n" + kRecordA.dump() + "\n";
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08x", crc32(body));
  EXPECT_EQ(bytes, body + "crc32 " + sum + "\n");
  EXPECT_EQ(ProtectedStore::decode(bytes), kRecordA);
  EXPECT_THROW(ProtectedStore::encode(json::array({1, 2})), std::invalid_argument);
}

// A file whose checksum matches but whose content is not a map.
std::string signedBody(const std::string& jsonLine, const std::string& header = "ZELVORO-STORE 1") {
  const std::string body = header + "\n" + jsonLine + "\n";
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08x", crc32(body));
  return body + "crc32 " + sum + "\n";
}

TEST(ProtectedStoreFormat, RefusesEveryDamagedOrForeignFile) {
  const std::string good = ProtectedStore::encode(kRecordA);
  std::string flipped = good;
  flipped[good.find("first")] = 'F';
  std::string badSum = good;
  badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"header only", "ZELVORO-STORE 1\n"},
      {"truncated in the JSON", good.substr(0, 25)},
      {"truncated in the checksum", good.substr(0, good.size() - 3)},
      {"no final line break", good.substr(0, good.size() - 1)},
      {"a changed byte", flipped},
      {"a changed checksum", badSum},
      {"trailing bytes", good + "x"},
      {"another version", signedBody(kRecordA.dump(), "ZELVORO-STORE 2")},
      {"plain JSON", kRecordA.dump()},
      {"signed array", signedBody("[1,2,3]")},
      {"signed number", signedBody("7")},
      {"signed broken JSON", signedBody("{\"n\":")},
      {"signed NaN", signedBody("{\"n\":NaN}")},
      {"signed string never closed", signedBody("{\"n\":\"\xff}")},
      {"binary", std::string("\0\xff\x01ZELVORO", 10)},
  };
  for (const auto& c : cases) EXPECT_FALSE(ProtectedStore::decode(c.data)) << c.what;
}

// A signed file whose JSON holds something the parser cannot take in one
// key or value: the record loads, that key reads as unusable (a replaced
// character, or null), every other key as written.
TEST(ProtectedStoreFormat, ReadsWhatCanBeReadOfASignedRecord) {
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    const char* what;
    std::string line;
    json want;
  } cases[] = {
      {"invalid byte in an unknown key",
       "{\"n\":1,\"x\xffy\":2}",
       {{"n", 1}, {"x" + bad + "y", 2}}},
      {"invalid byte in a value", "{\"n\":1,\"s\":\"a\xc3\"}", {{"n", 1}, {"s", "a" + bad}}},
      {"overlong form", "{\"n\":1,\"s\":\"\xc0\xaf\"}", {{"n", 1}, {"s", bad + bad}}},
      {"raw control character",
       "{\"n\":1,\"s\":\"a\x01\tb\"}",
       {{"n", 1}, {"s", "a" + bad + bad + "b"}}},
      {"half a surrogate pair",
       "{\"n\":1,\"s\":\"\\ud800\\udc00x\\udc00\"}",
       {{"n", 1}, {"s", "\xF0\x90\x80\x80x" + bad}}},
      {"lone high surrogate", "{\"n\":1,\"s\":\"\\ud83dz\"}", {{"n", 1}, {"s", bad + "z"}}},
      {"unknown escape",
       "{\"n\":1,\"s\":\"\\q\\u12\"}",
       {{"n", 1}, {"s", bad + "q" + bad + "u12"}}},
      {"number past a double",
       "{\"n\":1,\"big\":1e400,\"low\":-2E+999,\"k\":[3e9999]}",
       {{"n", 1}, {"big", nullptr}, {"low", nullptr}, {"k", json::array({nullptr})}}},
      {"escapes that are fine",
       "{\"n\":1,\"s\":\"\\\"\\\\\\/\\n\\u00e9\"}",
       {{"n", 1}, {"s", "\"\\/\n\xc3\xa9"}}},
  };
  for (const auto& c : cases) {
    const auto record = ProtectedStore::decode(signedBody(c.line));
    ASSERT_TRUE(record) << c.what;
    EXPECT_EQ(*record, c.want) << c.what;
  }
  // Bytes outside strings are still the parser's to refuse.
  std::string why;
  EXPECT_FALSE(ProtectedStore::decode(signedBody("{\"n\":1}\xff"), &why));
  EXPECT_EQ(why, "not a record");
}

class ProtectedStoreFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
  RecordingLog log;
  Storage storage{dir.path(), &log};
  ProtectedStore store{storage};
  const std::string name = "s.txt";
  const std::string bak = ProtectedStore::backupName("s.txt");
};

TEST_F(ProtectedStoreFiles, SaveReplacesWholeRecordAndTheBackupHoldsTheSameRecord) {
  EXPECT_FALSE(store.load(name));  // no file yet
  ASSERT_TRUE(store.save(name, kRecordA));
  EXPECT_EQ(store.load(name), kRecordA);
  EXPECT_EQ(storage.read(bak), storage.read(name));
  ASSERT_TRUE(store.save(name, kRecordB));
  EXPECT_EQ(store.load(name), kRecordB);
  EXPECT_EQ(storage.read(bak), storage.read(name));  // the newest record, not the one before
  // A damaged main file then gives back the newest record.
  ASSERT_TRUE(storage.write(name, "torn"));
  EXPECT_EQ(store.load(name), kRecordB);
  EXPECT_FALSE(store.save("../escape.txt", kRecordA));
  EXPECT_FALSE(store.save(name, json::array()));
  EXPECT_EQ(store.load(name), kRecordB);
}

TEST_F(ProtectedStoreFiles, UnusableMainFileFallsBackToTheBackup) {
  const struct {
    const char* what;
    std::string data;
  } damage[] = {
      {"empty", ""},
      {"torn", ProtectedStore::encode(kRecordB).substr(0, 30)},
      {"not ours", "hello\n"},
      {"10 MB", std::string(10 << 20, '{')},
  };
  for (const auto& d : damage) {
    ASSERT_TRUE(store.save(name, kRecordA));
    ASSERT_TRUE(store.save(name, kRecordB));  // backup: B too
    ASSERT_TRUE(storage.write(name, d.data));
    EXPECT_EQ(store.load(name), kRecordB) << d.what;
    ASSERT_TRUE(storage.write(bak, d.data));
    EXPECT_FALSE(store.load(name)) << d.what << ": both unusable";
    storage.remove(bak);
  }
}

TEST_F(ProtectedStoreFiles, DamagedMainFileNeverReplacesTheGoodBackup) {
  ASSERT_TRUE(store.save(name, kRecordA));
  ASSERT_TRUE(storage.write(name, "garbage"));
  EXPECT_EQ(store.load(name), kRecordA);
  ASSERT_TRUE(store.save(name, kRecordB));  // the garbage is never copied to the backup
  EXPECT_EQ(ProtectedStore::decode(storage.read(bak).value()), kRecordB);
  ASSERT_TRUE(storage.write(name, "garbage"));
  EXPECT_EQ(store.load(name), kRecordB);
}

// A file refused whole is kept as "<name>.damaged" by the load, before the
// save that follows overwrites it; the newest damaged copy only; the log
// says so in one line per file.
TEST_F(ProtectedStoreFiles, RefusedFileIsKeptAsDamagedBeforeTheNextSaveOverwritesIt) {
  const std::string kept = Storage::damagedName(name);
  const std::string notOurs = signedBody(kRecordA.dump()).replace(0, 1, "z");
  // A fresh install has no backup yet.
  ASSERT_TRUE(storage.write(name, notOurs));
  EXPECT_FALSE(store.load(name));
  EXPECT_FALSE(store.load(name));  // a restart before any save keeps it again
  EXPECT_EQ(log.lines,
            std::vector<std::string>(2, "s.txt: not a store file; kept as s.txt.damaged"));
  ASSERT_TRUE(store.save(name, kRecordA));
  EXPECT_EQ(store.load(name), kRecordA);
  EXPECT_EQ(storage.read(kept), notOurs);  // the save replaced the file, not the kept copy

  // Damaged again: the newer damage replaces the older copy.
  const std::string torn = ProtectedStore::encode(kRecordB).substr(0, 40);
  ASSERT_TRUE(storage.write(name, torn));
  log.lines.clear();
  EXPECT_EQ(store.load(name), kRecordA);  // from the backup
  EXPECT_EQ(storage.read(kept), torn);
  EXPECT_EQ(log.lines, std::vector<std::string>{"s.txt: torn; kept as s.txt.damaged"});

  // Both refused: each is kept under its own name.
  std::string flipped = ProtectedStore::encode(kRecordB);
  flipped[flipped.find("second")] = 'S';
  ASSERT_TRUE(storage.write(bak, flipped));
  log.lines.clear();
  EXPECT_FALSE(store.load(name));
  EXPECT_EQ(storage.read(kept), torn);
  EXPECT_EQ(storage.read(Storage::damagedName(bak)), flipped);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"s.txt: torn; kept as s.txt.damaged",
                                      "s.txt.bak: bad checksum; kept as s.txt.bak.damaged"}));

  // An empty file holds nothing to keep, and the older copy stays.
  ASSERT_TRUE(storage.write(name, ""));
  log.lines.clear();
  store.load(name);
  EXPECT_EQ(storage.read(kept), torn);
  EXPECT_EQ(log.lines.front(), "s.txt: empty; nothing to keep");

  // A good file is neither kept nor logged.
  ASSERT_TRUE(store.save(name, kRecordB));
  log.lines.clear();
  EXPECT_EQ(store.load(name), kRecordB);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(storage.read(kept), torn);
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(Storage::temporaryName(e.path().filename().string())) << e.path();
}

TEST_F(ProtectedStoreFiles, DamagedCopyThatCannotBeMadeIsLoggedAndHarmsNothing) {
  ASSERT_TRUE(store.save(name, kRecordA));
  // Something that is not a file holds the name of the copy.
  const std::string kept = storage.path(Storage::damagedName(name));
  std::filesystem::create_directories(kept + "/inside");
  ASSERT_TRUE(storage.write(name, "garbage"));
  EXPECT_EQ(store.load(name), kRecordA);
  EXPECT_EQ(log.lines, std::vector<std::string>{"s.txt: not a store file; could not keep a copy"});
  EXPECT_TRUE(std::filesystem::is_directory(kept + "/inside"));
  EXPECT_EQ(storage.read(name), "garbage");
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(Storage::temporaryName(e.path().filename().string())) << e.path();
}

TEST_F(ProtectedStoreFiles, NoMainFileIsNoRecordEvenWithABackup) {
  // A removed save file is the player's reset; renames are atomic, so a save
  // never leaves the main file missing.
  ASSERT_TRUE(store.save(name, kRecordA));
  ASSERT_TRUE(store.save(name, kRecordB));
  ASSERT_TRUE(storage.remove(name));
  EXPECT_FALSE(store.load(name));
}

// A child saves two records in turn as fast as it can and is killed at a
// random moment: the file must load as one of the two, and so must the main
// file and the backup on their own.
TEST_F(ProtectedStoreFiles, ProcessKilledWhileSavingLeavesTheOldOrTheNewRecord) {
  ASSERT_TRUE(store.save(name, kRecordA));
  std::mt19937 delays(20240517);
  std::uniform_int_distribution<int> micros(0, 4000);
  for (int round = 0; round < 30; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a failed test
      ::close(ready[0]);
      for (long k = 0;; ++k) {
        store.save(name, k % 2 ? kRecordA : kRecordB);
        if (k == 0) {
          const char c = 1;
          if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        }
      }
    }
    ::close(ready[1]);
    char c = 0;
    const bool started = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(micros(delays)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(started) << "round " << round << ": the child never saved";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;

    const auto loaded = store.load(name);
    ASSERT_TRUE(loaded) << "round " << round;
    EXPECT_TRUE(*loaded == kRecordA || *loaded == kRecordB) << "round " << round;
    for (const std::string& file : {name, bak}) {
      const auto r = ProtectedStore::decode(storage.read(file).value_or(""));
      ASSERT_TRUE(r) << "round " << round << ": " << file;
      EXPECT_TRUE(*r == kRecordA || *r == kRecordB) << "round " << round << ": " << file;
    }
  }
}

}  // namespace
}  // namespace zel
