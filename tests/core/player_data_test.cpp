// The player data file: its 21 keys, their defaults, and files the game did
// not write.
#include "core/player_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "menus/NUXo_rate_init.h"
#include "services/protected_store.h"
#include "support/test_world.h"

namespace zel {
namespace {

using nlohmann::json;

const char* const kFile = "aZVR_save.txt";

std::vector<std::string> allKeys() {
  std::vector<std::string> keys = {"rate_enabled", "rate_count", "sound",     "highScoreC",
                                   "highScoreZ",   "highScoreR", "num_stars", "ball_pattern"};
  for (int i = 0; i < kPatternCount; ++i) keys.push_back("pb" + std::to_string(i));
  return keys;
}

// The running value a key of the file sets.
long long valueOf(test::TestGame& g, const std::string& key) {
  const GameState& s = g.state();
  const auto* rate = g.first<NUXo_rate_init>();
  if (key == "rate_enabled") return rate->rate_enabled;
  if (key == "rate_count") return rate->rate_count;
  if (key == "sound") return s.sound;
  if (key == "highScoreC") return s.highScoreC;
  if (key == "highScoreZ") return s.highScoreZ;
  if (key == "highScoreR") return s.highScoreR;
  if (key == "num_stars") return s.num_stars;
  if (key == "ball_pattern") return s.ball_pattern;
  return s.purchased_balls.at(std::stoul(key.substr(2)));
}

long long defaultOf(const std::string& key) {
  return key == "rate_enabled" || key == "sound" || key == "pb0" ? 1 : 0;
}

// Every key away from its default, so a key that is not loaded shows.
json fullRecord() {
  json r = {{"rate_enabled", 0}, {"rate_count", 3},    {"sound", 0},       {"highScoreC", 20000},
            {"highScoreZ", 77},  {"highScoreR", 5001}, {"num_stars", 345}, {"ball_pattern", 7}};
  for (int i = 0; i < kPatternCount; ++i) r["pb" + std::to_string(i)] = i % 2;
  return r;
}

void restart(test::TestGame& g) {
  g.key(Key::R);
  g.run(1);
}

json savedRecord(test::TestGame& g) {
  const auto r = ProtectedStore(g.storage).load(kFile);
  return r ? *r : json();
}

TEST(PlayerData, EveryKeyRoundTripsThroughARestart) {
  test::TestGame g;
  GameState& s = g.state();
  auto* rate = g.first<NUXo_rate_init>();
  rate->rate_enabled = 0;
  rate->rate_count = 4;
  s.sound = 0;
  s.highScoreC = 123456789012LL;
  s.highScoreZ = 5000;
  s.highScoreR = 19999;
  s.num_stars = 1234;
  s.ball_pattern = 12;
  for (int i = 1; i < kPatternCount; ++i) s.purchased_balls[i] = i % 3 == 0;
  NUX_save_data(*g.game);

  const json saved = savedRecord(g);
  std::vector<std::string> keys;
  for (const auto& [k, v] : saved.items()) keys.push_back(k);
  std::vector<std::string> want = allKeys();
  std::sort(want.begin(), want.end());
  EXPECT_EQ(keys, want);  // json objects iterate in key order

  restart(g);
  EXPECT_EQ(g.first<NUXo_rate_init>()->rate_enabled, 0);
  EXPECT_EQ(g.first<NUXo_rate_init>()->rate_count, 4);
  EXPECT_EQ(g.state().sound, 0);
  EXPECT_EQ(g.state().highScoreC, 123456789012LL);
  EXPECT_EQ(g.state().highScoreZ, 5000);
  EXPECT_EQ(g.state().highScoreR, 19999);
  EXPECT_EQ(g.state().num_stars, 1234);
  EXPECT_EQ(g.state().ball_pattern, 12);
  for (int i = 0; i < kPatternCount; ++i)
    EXPECT_EQ(g.state().purchased_balls[i], i == 0 || i % 3 == 0) << i;
  EXPECT_EQ(savedRecord(g), saved);  // loading does not write
}

TEST(PlayerData, MissingKeysTakeDefaultsUnknownKeysAreDroppedAndTheNextSaveWritesAll) {
  test::TestGame g;
  json partial = fullRecord();
  for (int i = 0; i < kPatternCount; ++i) partial.erase("pb" + std::to_string(i));
  partial["cheat_stars"] = 99999;
  partial["pb13"] = 1;
  ASSERT_TRUE(ProtectedStore(g.storage).save(kFile, partial));
  restart(g);

  for (const auto& key : allKeys()) {
    const long long want = partial.contains(key) ? partial[key].get<long long>() : defaultOf(key);
    EXPECT_EQ(valueOf(g, key), want) << key;
  }
  NUX_save_data(*g.game);
  json want = partial;
  want.erase("cheat_stars");
  want.erase("pb13");
  for (int i = 0; i < kPatternCount; ++i) want["pb" + std::to_string(i)] = i == 0 ? 1 : 0;
  EXPECT_EQ(savedRecord(g), want);
}

TEST(PlayerData, PatternZeroIsOwnedWhateverTheFileSays) {
  test::TestGame g;
  json r = fullRecord();
  r["pb0"] = 0;
  ASSERT_TRUE(ProtectedStore(g.storage).save(kFile, r));
  restart(g);
  EXPECT_EQ(g.state().purchased_balls[0], 1);
  EXPECT_EQ(g.state().num_stars, 345);  // the rest of the file did load
}

TEST(PlayerData, DamagedFileLoadsTheNewestRecordFromTheBackupAndBothDamagedLeaveTheDefaults) {
  test::TestGame g;
  g.state().num_stars = 10;
  NUX_save_data(*g.game);
  g.state().num_stars = 20;
  NUX_save_data(*g.game);
  std::string torn = g.storage.read(kFile).value();
  torn.resize(torn.size() / 2);
  ASSERT_TRUE(g.storage.write(kFile, torn));
  restart(g);
  EXPECT_EQ(g.state().num_stars, 20);  // the backup holds the newest save

  ASSERT_TRUE(g.storage.write(kFile, ""));
  ASSERT_TRUE(g.storage.write(ProtectedStore::backupName(kFile), torn));
  restart(g);
  for (const auto& key : allKeys()) EXPECT_EQ(valueOf(g, key), defaultOf(key)) << key;
}

// A save whose checksum is right but whose JSON holds a byte that is not
// UTF-8, in a key the game does not use or in one of its own: only that key
// is lost.
TEST(PlayerData, AnInvalidByteCostsOnlyTheKeyThatHoldsIt) {
  const struct {
    const char* what;
    std::string from;
    std::string to;
    const char* lost;  // the key that takes its default, if any
  } cases[] = {
      {"in an unknown key", "{", "{\"old\xff_key\":1,", nullptr},
      {"in a key of the game", "\"num_stars\"", "\"num_st\xe9rs\"", "num_stars"},
      {"in a value", "\"sound\":0", "\"sound\":\"\xc0\"", "sound"},
  };
  for (const auto& c : cases) {
    test::TestGame g;
    std::string line = fullRecord().dump();
    line.replace(line.find(c.from), c.from.size(), c.to);
    const std::string body = "ZELVORO-STORE 1\n" + line + "\n";
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08x", crc32(body));
    ASSERT_TRUE(g.storage.write(kFile, body + "crc32 " + sum + "\n"));
    restart(g);
    for (const auto& key : allKeys()) {
      const long long want = (c.lost && key == c.lost) || key == "pb0"  // pattern 0: always owned
                                 ? defaultOf(key)
                                 : fullRecord()[key].get<long long>();
      EXPECT_EQ(valueOf(g, key), want) << c.what << ": " << key;
    }
  }
}

// A fresh install has no backup before its second save: a save refused
// whole is kept before the first menu visit writes defaults over it.
TEST(PlayerData, RefusedSaveIsKeptBesideTheOthersBeforeTheMenuSaves) {
  std::string damaged = ProtectedStore::encode(fullRecord());
  damaged[damaged.find("345")] = '9';  // the checksum no longer matches
  test::TestGame g(3, 540, 900, [&](const std::string& dir) {
    ASSERT_TRUE(Storage(dir).write(kFile, damaged));
  });
  EXPECT_EQ(g.state().num_stars, 0);
  ASSERT_TRUE(g.runUntilScreen("menu"));
  g.run(2);
  EXPECT_EQ(savedRecord(g)["num_stars"], 0);  // the menu saved the defaults
  EXPECT_EQ(g.storage.read("aZVR_save.txt.damaged"), damaged);
  EXPECT_EQ(std::count(g.log.lines.begin(), g.log.lines.end(),
                       "aZVR_save.txt: bad checksum; kept as aZVR_save.txt.damaged"),
            1);
}

// One hostile value in an otherwise good file: that key takes its default,
// the others load.
TEST(PlayerData, ValuesTheGameCannotUseTakeTheKeysDefault) {
  const struct {
    const char* key;
    json value;
  } cases[] = {
      {"ball_pattern", 99},
      {"ball_pattern", 13},
      {"ball_pattern", -1},
      {"ball_pattern", 2.5},
      {"num_stars", -5},
      {"num_stars", 1e308},
      {"num_stars", std::numeric_limits<double>::quiet_NaN()},  // written as null
      {"num_stars", std::numeric_limits<std::uint64_t>::max()},
      {"highScoreC", (1LL << 53) + 1},
      {"highScoreR", std::numeric_limits<std::int64_t>::min()},
      {"highScoreZ", "5000"},
      {"rate_count", 1LL << 31},
      {"rate_enabled", 2},
      {"sound", true},
      {"sound", json::object({{"on", 1}})},
      {"pb3", json::array({1})},
      {"pb12", 0.5},
  };
  for (const auto& c : cases) {
    test::TestGame g;
    json r = fullRecord();
    r[c.key] = c.value;
    ASSERT_TRUE(ProtectedStore(g.storage).save(kFile, r));
    restart(g);
    EXPECT_EQ(valueOf(g, c.key), defaultOf(c.key)) << c.key << " = " << c.value.dump();
    const std::string other = std::string(c.key) == "num_stars" ? "highScoreC" : "num_stars";
    EXPECT_EQ(valueOf(g, other), fullRecord()[other].get<long long>()) << c.key;
  }
}

TEST(PlayerData, LargestAcceptedValuesLoad) {
  test::TestGame g;
  json r = fullRecord();
  r["num_stars"] = 1LL << 53;
  r["highScoreC"] = 4096.0;  // a whole number written as a real
  r["rate_count"] = 1LL << 30;
  ASSERT_TRUE(ProtectedStore(g.storage).save(kFile, r));
  restart(g);
  EXPECT_EQ(g.state().num_stars, 1LL << 53);
  EXPECT_EQ(g.state().highScoreC, 4096);
  EXPECT_EQ(g.first<NUXo_rate_init>()->rate_count, 1 << 30);
}

TEST(PlayerData, FilesThatAreNotARecordLeaveTheDefaults) {
  const std::string bodies[] = {
      "",
      "NaN",
      std::string(10 << 20, '7'),
      "ZELVORO-STORE 1\n{\"num_stars\":NaN}\ncrc32 00000000\n",
      ProtectedStore::encode(fullRecord()).substr(0, 40),
  };
  for (const auto& body : bodies) {
    test::TestGame g;
    ASSERT_TRUE(g.storage.write(kFile, body));
    restart(g);
    for (const auto& key : allKeys())
      EXPECT_EQ(valueOf(g, key), defaultOf(key)) << key << " for a file of " << body.size();
  }
}

}  // namespace
}  // namespace zel
