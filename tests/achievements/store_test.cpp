// The achievement file: its line format, the round trip, damaged and hostile
// files, the backup, the lookups and the debug dump.
#include <gtest/gtest.h>

#include "achievements/AS_progress.h"
#include "achievements/achievement_fixture.h"

namespace zel {
namespace {

using test::goalRecord;

const std::string kBackup = Storage::backupName(kAchievementFile);

class Store : public ::testing::Test {
 protected:
  // Replaces the files and reads them as start-up would.
  int loadFrom(const std::string& main, const std::optional<std::string>& backup) {
    g.storage.remove(kAchievementFile);
    g.storage.remove(kBackup);
    EXPECT_TRUE(g.storage.write(kAchievementFile, main));
    if (backup) {
      EXPECT_TRUE(g.storage.write(kBackup, *backup));
    }
    g.log.lines.clear();
    AS_init(*g.game);
    return AS_load(*g.game);
  }
  test::TestGame g;
};

TEST_F(Store, ALineKeepsTheFieldsInTheirOrderAndTheirTypes) {
  // The first catalogue row, as the fresh start leaves it (activated).
  EXPECT_EQ(as_file::encodeRecord(g.state().AS_list.at(0)),
            R"({"id":"ach1","name":"100 Score","description":"Get 100 score in one game",)"
            R"("max":100,"act_val":0,"local":1,"category":8,"reward_amount":1,"difficulty":1,)"
            R"("completed":0,"active":1,"icon":0,"store_id":"","script":null})");
}

TEST_F(Store, SaveAndLoadKeepOrderEveryFieldAndItsType) {
  AS_records& list = g.state().AS_list;
  list[3]["act_val"] = 2.5;                           // fractional progress stays a fraction
  list[7]["store_id"] = "42";                         // digits in text stay text
  list[9]["script"] = "double_reward";                // an action's name
  list[10]["description"] = "Quote \" and \xc3\xa9";  // escapes and UTF-8
  const std::vector<AS_record> before = list;
  AS_save(*g.game);
  EXPECT_EQ(g.log.lines.back(), "achievements saved");

  const auto bytes = g.storage.read(kAchievementFile);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::count(bytes->begin(), bytes->end(), '\n'), 211);
  EXPECT_EQ(bytes->back(), '\n');
  EXPECT_EQ(g.storage.read(kBackup), bytes);  // the backup holds the same bytes

  AS_init(*g.game);
  EXPECT_EQ(AS_load(*g.game), 1);
  EXPECT_EQ(list, before);
  EXPECT_TRUE(list[3]["act_val"].is_number_float());
  EXPECT_TRUE(list[4]["act_val"].is_number_integer());
  EXPECT_TRUE(list[7]["store_id"].is_string());
  EXPECT_TRUE(list[0]["script"].is_null());
}

TEST_F(Store, NoFileLoadsNothing) {
  EXPECT_FALSE(g.storage.exists(kAchievementFile));  // nothing is saved at creation
  AS_init(*g.game);
  EXPECT_EQ(AS_load(*g.game), -1);
  EXPECT_TRUE(g.state().AS_list.empty());
}

TEST_F(Store, ALineIsARecordOnlyWithEveryFieldAndSaneValues) {
  const AS_record base = goalRecord(8, 100, 7, 1, 0);
  auto with = [&](const char* key, nlohmann::json v) {
    AS_record r = base;
    r[key] = std::move(v);
    return r.dump();
  };
  auto without = [&](const char* key) {
    AS_record r = base;
    r.erase(key);
    return r.dump();
  };
  std::string deep = R"({"id":)" + std::string(30000, '[') + std::string(30000, ']') + "}";
  std::string longLine = base.dump();
  longLine.insert(1, (64u << 10), ' ');
  struct Case {
    const char* what;
    std::string line;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"the whole record", base.dump(), true},
      {"an unknown extra key", with("colour", "red"), true},
      {"difficulty that is never activated", with("difficulty", 2e6), true},
      {"a script's name", with("script", "bonus"), true},
      {"a name of 256 bytes", with("name", std::string(256, 'n')), true},
      {"no script field", without("script"), false},
      {"no max", without("max"), false},
      {"max 0 (a bar would divide by it)", with("max", 0), false},
      {"max below 0", with("max", -5), false},
      {"max as text", with("max", "100"), false},
      {"max null", with("max", nullptr), false},
      {"max beyond reach", with("max", 1e300), false},
      {"negative progress", with("act_val", -1), false},
      {"progress beyond reach", with("act_val", 1e300), false},
      {"flag 2", with("active", 2), false},
      {"flag 0.5", with("completed", 0.5), false},
      {"flag as a boolean", with("local", true), false},
      {"flag as text", with("active", "1"), false},
      {"category with a fraction", with("category", 8.5), false},
      {"reward beyond reason", with("reward_amount", 1e9), false},
      {"negative reward", with("reward_amount", -1), false},
      {"difficulty as text", with("difficulty", "easy"), false},
      {"icon as an object", with("icon", nlohmann::json::object()), false},
      {"a name of 257 bytes", with("name", std::string(257, 'n')), false},
      {"id as a number", with("id", 11), false},
      {"a script that is a number", with("script", 5), false},
      {"a long script name", with("script", std::string(65, 's')), false},
      {"an array", "[1,2]", false},
      {"a text", R"("record")", false},
      {"garbage", "garbage", false},
      {"an empty line", "", false},
      {"cut short", base.dump().substr(0, 40), false},
      {"a line over 64 KiB", longLine, false},
      {"deeply nested", deep, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rec = as_file::decodeRecord(c.line);
    ASSERT_EQ(rec.has_value(), c.valid);
    if (!rec) continue;
    EXPECT_EQ(rec->size(), 14u);  // extra keys are dropped
    for (const char* f : kAchievementFields) EXPECT_TRUE(rec->contains(f)) << f;
  }
  // Whole-number flags written as 1.0 come back as 1.
  const auto flag = as_file::decodeRecord(with("active", 1.0));
  ASSERT_TRUE(flag);
  EXPECT_TRUE((*flag)["active"].is_number_integer());
}

TEST_F(Store, ADamagedFileIsKeptAsideAndFallsBackToItsBackupThenToItsUsableRecords) {
  const std::string a = goalRecord(8, 100, 1, 1, 0, 1, 0, 5, "a").dump();
  const std::string b = goalRecord(1, 50, 2, 1, 0, 1, 0, 5, "b").dump();
  const std::string c = goalRecord(4, 5, 3, 0, 0, 1, 0, 5, "c").dump();
  const std::string good = a + "\n" + b + "\n" + c + "\n";
  const std::string backupGood = b + "\n" + a + "\n";
  const AS_record none = AS_record::object();
  const auto ra = *as_file::decodeRecord(a), rb = *as_file::decodeRecord(b),
             rc = *as_file::decodeRecord(c);
  const std::string huge = a + "\n" + std::string(4u << 20, ' ') + "\n";
  struct Case {
    const char* what;
    std::string main;
    std::optional<std::string> backup;
    int result;
    std::vector<AS_record> list;
    std::string logged;  // "" for none
  };
  const std::vector<Case> cases = {
      {"whole", good, std::nullopt, 1, {ra, rb, rc}, ""},
      {"whole, backup ignored", good, "garbage\n", 1, {ra, rb, rc}, ""},
      {"a bad line, whole backup",
       a + "\n#\n" + c + "\n",
       backupGood,
       1,
       {rb, ra},
       "achievement file damaged: its backup loaded"},
      {"a bad line, no backup",
       a + "\n#\n" + c + "\n",
       std::nullopt,
       1,
       {ra, none, rc},
       "achievement file damaged: its usable records kept"},
      {"last line cut short, damaged backup",
       a + "\n" + b.substr(0, 30),
       "x\n",
       1,
       {ra, none},
       "achievement file damaged: its usable records kept"},
      {"last line without its line break",
       a + "\n" + b,
       std::nullopt,
       1,
       {ra, rb},
       "achievement file damaged: its usable records kept"},
      {"too large: refused unread",
       huge,
       backupGood,
       1,
       {rb, ra},
       "achievement file damaged: its backup loaded"},
      {"empty, backup partly usable",
       "",
       b + "\n{}\n",
       1,
       {rb, none},
       "achievement file damaged: the usable records of its backup kept"},
      {"empty, no backup", "", std::nullopt, 0, {}, ""},
      {"garbage, garbage backup", "\x01\x02garbage\n\n", "{}\n", 0, {}, ""},
      {"only line breaks", "\n\n\n", std::nullopt, 0, {}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(loadFrom(k.main, k.backup), k.result);
    EXPECT_EQ(g.state().AS_list, k.list);
    // The damaged file's bytes stay beside it before any save rewrites it.
    const bool damaged = !k.main.empty() && !std::string_view(k.what).starts_with("whole");
    if (damaged) {
      EXPECT_EQ(g.storage.read(Storage::damagedName(kAchievementFile)), k.main);
    }
    std::vector<std::string> lines;  // without the data folder's own line about the copy
    for (const std::string& l : g.log.lines)
      if (!l.starts_with(std::string(kAchievementFile) + ": ")) lines.push_back(l);
    EXPECT_EQ(lines,
              k.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.logged});
    g.storage.remove(Storage::damagedName(kAchievementFile));
  }
}

TEST_F(Store, ManyLinesAreReadOnlyUpToTheCap) {
  const std::string line = goalRecord(8, 100, 0, 0, 0).dump() + "\n";
  std::string bytes;
  for (std::size_t i = 0; i < as_file::kMaxRecords + 10; ++i) bytes += line;
  const auto d = as_file::decodeFile(bytes);
  EXPECT_EQ(d.records.size(), as_file::kMaxRecords);
  EXPECT_FALSE(d.whole);
}

TEST_F(Store, AHostileListNeverCrashesTheRulesOrTheList) {
  // Records that lack fields or hold the wrong kinds, as a file written by
  // someone else might leave them in memory.
  g.state().AS_list = {AS_record::object(),
                       {{"active", 1}, {"completed", 1}},
                       {{"active", 1}, {"completed", 0}, {"act_val", 5}, {"max", 0}},
                       {{"active", 1}, {"max", "x"}, {"description", 7}},
                       nlohmann::json::array({1, 2}),
                       "text"};
  AS_increase_values(*g.game, 8, 10);
  AS_reset_locals(*g.game);
  AS_update_system(*g.game);
  EXPECT_EQ(AS_activate_easiest_achievement(*g.game), nullptr);
  EXPECT_TRUE(AS_check_is_any_completed(*g.game));
  g.key(Key::A);
  g.run(50);  // the list opens over them and its bars are drawn
  EXPECT_EQ(g.state().AS_list.size(), 6u);
  AS_save(*g.game);
  AS_init(*g.game);
  EXPECT_EQ(AS_load(*g.game), 0);  // nothing in the file is a usable record
}

TEST_F(Store, AFailedWriteIsLoggedAndLeavesTheOldFile) {
  AS_save(*g.game);
  const auto before = g.storage.read(kAchievementFile);
  ASSERT_TRUE(before);
  g.state().AS_list[0]["act_val"] = 99;
  // A data folder that is a file cannot be written.
  Storage broken(g.storage.path(kAchievementFile));
  Services s = g.world->services();
  s.storage = &broken;
  World w(s);
  Game other(w, Settings{});
  other.state.AS_list = g.state().AS_list;
  AS_save(other);
  EXPECT_EQ(g.log.lines.back(), "achievements not saved: the data folder cannot be written");
  EXPECT_EQ(g.storage.read(kAchievementFile), before);
}

TEST_F(Store, LookupsFindByFieldAndId) {
  Game& game = *g.game;
  const auto active = AS_find_achievements(game, "active", 1);
  ASSERT_EQ(active.size(), 5u);
  EXPECT_EQ(active[0], &g.state().AS_list[0]);
  EXPECT_EQ(active[4], &g.state().AS_list[90]);
  EXPECT_EQ(AS_find_achievement(game, "name", "50 Paintballs"), &g.state().AS_list[52]);
  EXPECT_EQ(AS_find_achievement(game, "name", "no such goal"), nullptr);
  EXPECT_EQ(AS_get_value(game, "ach19", "max"), nlohmann::json(1500));
  EXPECT_EQ(AS_get_value(game, "ach20", "max"), std::nullopt);  // no row has this id
  EXPECT_EQ(AS_get_value(game, "ach1", "colour"), std::nullopt);
  AS_set_value(game, "ach11", "act_val", 3);  // the first row with the id: row 59
  EXPECT_EQ(g.state().AS_list[58]["act_val"], 3);
  EXPECT_EQ(g.state().AS_list[73]["act_val"], 0);
  AS_destroy(game);
  EXPECT_TRUE(g.state().AS_list.empty());
}

TEST_F(Store, DebugDumpPrintsThirteenFieldsPerRecordThenFiftyDashes) {
  g.log.lines.clear();
  std::vector<AS_record> list = {g.state().AS_list[0], AS_record::object()};
  list[0]["act_val"] = 2.5;
  AS_draw_debug(*g.game, list);
  EXPECT_EQ(g.log.lines,
            (std::vector<std::string>{
                "ach1| 100 Score| Get 100 score in one game| 100| 2.5| 1| 8| 1| 1| 0| 1| 0| ",
                "| | | | | | | | | | | | ", "--------------------------------------------------"}));
}

}  // namespace
}  // namespace zel
