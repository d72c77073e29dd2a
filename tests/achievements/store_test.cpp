// The achievement file: its line format, the round trip, damaged and hostile
// files, the backup, the lookups and the debug dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "achievements/AS_progress.h"
#include "achievements/achievement_fixture.h"

namespace zel {
namespace {

using test::goalRecord;

// Storage derives the backup's name from the main file's, so the tests ask it instead of spelling
// the name out.
const std::string kBackup = Storage::backupName(kAchievementFile);

class Store : public ::testing::Test {
 protected:
  // Replaces the files and reads them as start-up would.
  int loadFrom(const std::string& main, const std::optional<std::string>& backup) {
    // Both files are removed first, so that a case without a backup does not find the one an
    // earlier case left behind.
    g.storage.remove(kAchievementFile);
    g.storage.remove(kBackup);
    EXPECT_TRUE(g.storage.write(kAchievementFile, main));
    if (backup) {
      EXPECT_TRUE(g.storage.write(kBackup, *backup));
    }
    // Cleared after the writes, so the lines a case checks come from AS_init and AS_load alone.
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
  // Each edit puts a value where a careless round trip would change its type or bytes. The list is
  // then copied, as AS_init empties it before the load.
  list[3]["act_val"] = 2.5;                           // fractional progress stays a fraction
  list[7]["store_id"] = "42";                         // digits in text stay text
  list[9]["script"] = "double_reward";                // an action's name
  list[10]["description"] = "Quote \" and \xc3\xa9";  // escapes and UTF-8
  const std::vector<AS_record> before = list;
  AS_save(*g.game);
  EXPECT_EQ(g.log.lines.back(), "achievements saved");

  const auto bytes = g.storage.read(kAchievementFile);
  ASSERT_TRUE(bytes);
  // One line break for each of the 211 records, the last one included; the loader takes a last
  // line without its break as damage.
  EXPECT_EQ(std::count(bytes->begin(), bytes->end(), '\n'), 211);
  EXPECT_EQ(bytes->back(), '\n');
  EXPECT_EQ(g.storage.read(kBackup), bytes);  // the backup holds the same bytes

  AS_init(*g.game);
  EXPECT_EQ(AS_load(*g.game), 1);
  EXPECT_EQ(list, before);
  // The JSON library compares numbers by value, so 2 and 2.0 are equal and the list comparison
  // above cannot tell a changed number type. These checks do.
  EXPECT_TRUE(list[3]["act_val"].is_number_float());
  EXPECT_TRUE(list[4]["act_val"].is_number_integer());
  EXPECT_TRUE(list[7]["store_id"].is_string());
  EXPECT_TRUE(list[0]["script"].is_null());
}

TEST_F(Store, NoFileLoadsNothing) {
  EXPECT_FALSE(g.storage.exists(kAchievementFile));  // nothing is saved at creation
  // A new game already holds the catalogue, so it has to be emptied before the load; otherwise the
  // empty list checked below would prove nothing. The result -1 means no file, as distinct from 0
  // for a file with nothing usable in it.
  AS_init(*g.game);
  EXPECT_EQ(AS_load(*g.game), -1);
  EXPECT_TRUE(g.state().AS_list.empty());
}

TEST_F(Store, ALineIsARecordOnlyWithEveryFieldAndSaneValues) {
  const AS_record base = goalRecord(8, 100, 7, 1, 0);
  // Each helper changes one field of a valid record, so a refused line can be blamed on that field
  // alone.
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
  // The line is about 60,000 bytes, below the 64 KiB limit of 65,536, so it is the nesting and not
  // the length that this case tries.
  std::string deep = R"({"id":)" + std::string(30000, '[') + std::string(30000, ']') + "}";
  std::string longLine = base.dump();
  // Spaces after the opening brace leave the JSON valid, so only the length of the line can be the
  // cause of its refusal.
  longLine.insert(1, (64u << 10), ' ');
  struct Case {
    const char* what;
    std::string line;
    bool valid;
  };
  // The limits are tried from both sides where it matters: a name of 256 bytes passes and one of
  // 257 does not. Flags must be the numbers 0 or 1, so true and "1" fail although they look alike.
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
    // Exactly the fourteen known fields: the size and the lookups together show that the extra
    // "colour" key is gone and nothing is missing.
    EXPECT_EQ(rec->size(), 14u);  // extra keys are dropped
    for (const char* f : kAchievementFields) EXPECT_TRUE(rec->contains(f)) << f;
  }
  // Whole-number flags written as 1.0 come back as 1.
  const auto flag = as_file::decodeRecord(with("active", 1.0));
  ASSERT_TRUE(flag);
  EXPECT_TRUE((*flag)["active"].is_number_integer());
}

// The catalogue's goals after `front`, as a damaged file whose whole records
// are of goals the catalogue lacks loads.
std::vector<AS_record> thenCatalogue(std::vector<AS_record> front) {
  // The given records come first and the whole catalogue follows, since a goal with a key of its
  // own replaces no catalogue row.
  const std::vector<AS_record> fresh = test::freshCatalogue();
  front.insert(front.end(), fresh.begin(), fresh.end());
  return front;
}

TEST_F(Store, ADamagedFileIsKeptAsideAndFallsBackToItsBackupThenToItsReadableRecords) {
  // Goals of their own: no catalogue goal has their keys.
  const std::string a = goalRecord(8, 100, 1, 1, 0, 1, 0, 5, "a").dump();
  const std::string b = goalRecord(1, 55, 2, 1, 0, 1, 0, 5, "b").dump();
  const std::string c = goalRecord(4, 7, 3, 0, 0, 1, 0, 5, "c").dump();
  const std::string good = a + "\n" + b + "\n" + c + "\n";
  // The backup holds b before a and lacks c, so the loaded list shows by its order which of the
  // two files it came from.
  const std::string backupGood = b + "\n" + a + "\n";
  const std::string kMainKept =
      "achievement file damaged: its readable records kept, the rest from the catalogue";
  // The expected records are passed through the decoder too, so they have the shape and number
  // types a load gives them.
  const auto ra = *as_file::decodeRecord(a), rb = *as_file::decodeRecord(b),
             rc = *as_file::decodeRecord(c);
  // The first line is good, but over 4 MiB of spaces follow. The backup's records are expected in
  // the list, so not even that first line is salvaged.
  const std::string huge = a + "\n" + std::string(4u << 20, ' ') + "\n";
  // The result is what AS_load returns: 1 when records were loaded from the file or its backup, 0
  // when files exist but hold nothing usable.
  struct Case {
    const char* what;
    std::string main;
    std::optional<std::string> backup;
    int result;
    std::vector<AS_record> list;
    std::string logged;  // "" for none
  };
  // The order of preference runs through the rows: a whole main file, then a whole backup, then
  // the readable records of the main file with the catalogue's rows, then those of the backup. If
  // neither file holds a readable record, the list stays empty and the catalogue is not used.
  const std::vector<Case> cases = {
      {"whole", good, std::nullopt, 1, {ra, rb, rc}, ""},
      {"whole, backup ignored", good, "garbage\n", 1, {ra, rb, rc}, ""},
      {"a bad line, whole backup",
       a + "\n#\n" + c + "\n",
       backupGood,
       1,
       {rb, ra},
       "achievement file damaged: its backup loaded"},
      {"a bad line, no backup", a + "\n#\n" + c + "\n", std::nullopt, 1, thenCatalogue({ra, rc}),
       kMainKept},
      {"last line cut short, damaged backup", a + "\n" + b.substr(0, 30), "x\n", 1,
       thenCatalogue({ra}), kMainKept},
      {"last line without its line break", a + "\n" + b, std::nullopt, 1, thenCatalogue({ra, rb}),
       kMainKept},
      {"too large: refused unread",
       huge,
       backupGood,
       1,
       {rb, ra},
       "achievement file damaged: its backup loaded"},
      {"empty, backup partly usable", "", b + "\n{}\n", 1, thenCatalogue({rb}),
       "achievement file damaged: the readable records of its backup kept, the rest from the "
       "catalogue"},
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
    // The copy has a fixed name; left in place, it would still be there for the next case to find.
    g.storage.remove(Storage::damagedName(kAchievementFile));
  }
}

TEST_F(Store, ADamagedLineKeepsEveryFieldThatStillReadsBack) {
  // Index 24 is the goal named "10000 Total Score". Its progress is set to 1234 so that a cut
  // inside the number leaves 12, a believable but wrong value that must not be kept.
  AS_record goal = test::freshCatalogue().at(24);
  goal["act_val"] = 1234;
  goal["active"] = 1;
  const std::string line = as_file::encodeRecord(goal);
  // Keeps the line up to and including the first occurrence of the given text, which must be in
  // the line.
  auto cut = [&](const std::string& after) {
    return line.substr(0, line.find(after) + after.size());
  };
  // Changes the first occurrence only. If the text is not found, std::string::replace throws, so a
  // case that no longer fits the line format fails instead of testing an unchanged line.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string l = line;
    return l.replace(l.find(from), from.size(), to);
  };
  const std::vector<std::string> all(kAchievementFields.begin(), kAchievementFields.end());
  auto allBut = [&](const std::string& field) {
    std::vector<std::string> out;
    for (const std::string& f : all)
      if (f != field) out.push_back(f);
    return out;
  };
  // The fields written before act_val, hence what is left when the damage begins at that number.
  const std::vector<std::string> upToMax = {"id", "name", "description", "max"};
  std::string longLine = line;
  longLine.insert(1, (64u << 10), ' ');
  struct Case {
    const char* what;
    std::string line;
    // Fields not named here must be absent from the result, not set to null or a default.
    std::vector<std::string> kept;  // the fields that keep their values
  };
  // A number counts only once the next key has been read: "act_val":1234 with its comma is
  // dropped, but with "local" after it is kept. A text is complete at its closing quote and needs
  // nothing more. A bad value costs just its own field, while a broken syntax or bad UTF-8 ends
  // the reading there with the earlier fields kept. When a field comes twice, the last one
  // decides, even if that means losing it.
  const std::vector<Case> cases = {
      {"whole", line, all},
      {"no icon", replaced(R"("icon":0,)", ""), allBut("icon")},
      {"cut inside a number", cut(R"("act_val":12)"), upToMax},
      {"cut after a number's comma", cut(R"("act_val":1234,)"), upToMax},
      {"cut after the next key",
       cut(R"("act_val":1234,"local")"),
       {"id", "name", "description", "max", "act_val"}},
      {"cut inside a text", cut(R"("name":"10000 To)"), {"id"}},
      {"cut after a text", cut(R"("name":"10000 Total Score")"), {"id", "name"}},
      {"a value of the wrong kind", replaced(R"("max":10000)", R"("max":"10000")"), allBut("max")},
      {"a flag out of range", replaced(R"("active":1)", R"("active":2)"), allBut("active")},
      {"an object for a value", replaced(R"("icon":0)", R"("icon":{"a":[1,{}]})"), allBut("icon")},
      {"a stray byte", replaced(R"(,"local")", R"(,#"local")"), upToMax},
      {"bad UTF-8 in a text", replaced("Total", "T\xff"), {"id"}},
      {"two records run together", line + line, all},
      {"a field twice, the last one bad", replaced("}", R"(,"active":7})"), allBut("active")},
      {"an array", "[" + line + "]", {}},
      {"a text", R"("record")", {}},
      {"a line over 64 KiB", longLine, {}},
      {"deeply nested",
       R"({"id":"ach1","name":)" + std::string(30000, '[') + std::string(30000, ']') + "}",
       {"id"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AS_record got = as_file::salvageRecord(c.line);
    // Starts as an empty object, so a line with nothing to save is expected to give {} and not
    // null.
    AS_record want = AS_record::object();
    for (const std::string& f : c.kept) want[f] = goal[f];
    EXPECT_EQ(got, want);
  }
}

// A player's goals in play, reached and claimed, saved and then damaged.
TEST_F(Store, ADamagedFileGetsEveryCatalogueGoalBackWithWhatItStillHolds) {
  const std::vector<AS_record> fresh = test::freshCatalogue();
  std::vector<AS_record> played = fresh;
  // Takes rows counted from 1, hence the row - 1; the edits of the lines further down use indexes
  // from 0, so row 25 here is ls[24] there.
  auto progress = [&](std::size_t row, double act_val, int active, int completed) {
    played[row - 1]["act_val"] = act_val;
    played[row - 1]["active"] = active;
    played[row - 1]["completed"] = completed;
  };
  // Rows 11 and 12 are neighbours with different progress, for the case that runs two lines
  // together. Row 25 is reached but unclaimed, row 74 claimed, and the others are waiting or in
  // play, so each state has to survive the damage.
  progress(1, 50, 1, 0);
  progress(11, 5, 0, 0);
  progress(12, 6, 0, 0);
  progress(25, 20000, 1, 1);
  progress(49, 3, 1, 0);
  progress(74, 60, 0, 1);  // claimed
  progress(91, 1, 1, 0);
  progress(150, 4, 1, 0);
  std::vector<std::string> lines;
  for (const AS_record& r : played) lines.push_back(as_file::encodeRecord(r));
  auto join = [](const std::vector<std::string>& ls) {
    std::string out;
    for (const std::string& l : ls) out += l + "\n";
    return out;
  };
  // Works on a copy of the lines, so no case sees the damage done by another.
  auto edited = [&](const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<std::string> ls = lines;
    edit(ls);
    return join(ls);
  };
  // The played list with these rows as the catalogue has them.
  auto lost = [&](std::vector<std::size_t> rows) {
    std::vector<AS_record> out = played;
    for (std::size_t r : rows) out[r - 1] = fresh[r - 1];
    return out;
  };
  const AS_record custom = goalRecord(6, 3, 2, 1, 0, 1, 0, 5, "custom");
  // Without its max this record is not whole, and the catalogue has no row to complete it from, so
  // it is expected to disappear while the whole custom record stays.
  AS_record customPart = custom;
  customPart.erase("max");
  const std::string whole = join(lines);
  // The line breaks in the first 20,000 bytes count the lines that survive whole, which is also
  // the index of the row the cut goes through.
  const std::size_t rowsBeforeCut =
      static_cast<std::size_t>(std::count(whole.begin(), whole.begin() + 20000, '\n'));
  // Rows 1 to 88 as played and the other 211 - 88 = 123 as fresh, the number the log line reports.
  std::vector<AS_record> cutAtLineEnd(played.begin(), played.begin() + 88);
  cutAtLineEnd.insert(cutAtLineEnd.end(), fresh.begin() + 88, fresh.end());
  std::vector<AS_record> ownRows(played.begin(), played.begin() + 10);
  ownRows.push_back(custom);
  std::vector<AS_record> swapped(played.begin(), played.begin() + 10);
  std::swap(swapped[0], swapped[1]);
  std::vector<AS_record> withCustom = played;
  withCustom.insert(withCustom.begin() + 5, custom);

  const std::string kept =
      "achievement file damaged: its readable records kept, the rest from the catalogue";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<AS_record> list;
    std::string logged;  // "" for none
  };
  const std::vector<Case> cases = {
      {"a line without its icon",
       edited([](auto& ls) { ls[24].erase(ls[24].find(R"("icon":0,)"), 9); }), played, kept},
      {"cut at 20,000 bytes", whole.substr(0, 20000), {}, kept},
      {"two lines run together", edited([](auto& ls) {
         // Only the first of the two joined records is read, so row 11 keeps its 5 and row 12
         // falls back to the catalogue.
         ls[10] += ls[11];
         ls.erase(ls.begin() + 11);
       }),
       lost({12}), kept},
      {"a garbled line", edited([](auto& ls) { ls[48] = "\x01garbage"; }), lost({49}), kept},
      {"a line that lost the fields naming its goal", edited([&](auto& ls) {
         // The id, name, description and max all have the wrong kind, so none of them can name the
         // goal. The progress of 60 and the claimed flag must still land on row 74, with the lost
         // fields filled in from the catalogue.
         AS_record r = played[73];
         r["id"] = 5;
         r["name"] = 7;
         r["description"] = nullptr;
         r["max"] = "x";
         ls[73] = r.dump();
       }),
       played, kept},
      {"lines out of order, one garbled", edited([](auto& ls) {
         // Row 1 carries progress, so the swap shows that a record goes to its goal and not to its
         // line number; the restored list is in catalogue order. The garbled row 6 had no progress
         // to lose.
         std::swap(ls[0], ls[1]);
         ls[5] = "#";
       }),
       played, kept},
      {"a row twice", edited([&](auto& ls) {
         // The second record of the same goal has 99, but the first one, with 50, is expected to
         // win. The "#" line is what makes the file count as damaged.
         AS_record again = played[0];
         again["act_val"] = 99;
         ls.push_back(as_file::encodeRecord(again));
         ls.push_back("#");
       }),
       played, kept},
      {"goals the catalogue lacks, whole and in part", edited([&](auto& ls) {
         // The partial record goes in first at the later place, so the second insertion at 5
         // pushes it down by one and custom ends up at index 5, as in withCustom.
         ls.insert(ls.begin() + 7, customPart.dump());
         ls.insert(ls.begin() + 5, custom.dump());
         // After the two insertions index 100 holds row 99, which has no progress, so blanking it
         // damages the file without changing the expected list.
         ls[100] = "";
       }),
       withCustom, kept},
      {"whole", whole, played, ""},
      {"whole, cut at a line's end", edited([](auto& ls) { ls.resize(88); }), cutAtLineEnd,
       "achievement file cut short: 123 goals made again from the catalogue"},
      {"whole, a goal of its own and rows missing", edited([&](auto& ls) {
         // No line is damaged here, so the list is taken as it stands. Missing rows are made again
         // only in the case above, where the lines left are exactly the first rows of the
         // catalogue; a goal of its own or another order, as in the last case, prevents that.
         ls.resize(10);
         ls.push_back(as_file::encodeRecord(custom));
       }),
       ownRows, ""},
      {"whole, out of order and rows missing", edited([](auto& ls) {
         ls.resize(10);
         std::swap(ls[0], ls[1]);
       }),
       swapped, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(loadFrom(c.bytes, std::nullopt), 1);
    const AS_records& list = g.state().AS_list;
    // An empty expected list marks the case cut at 20,000 bytes. Rows before the cut are as
    // played, rows after it fresh. The row at the cut is left out, because how many of its fields
    // survive depends on where the cut falls in its line.
    if (c.list.empty()) {  // the cut: what its whole lines held, then the catalogue
      ASSERT_EQ(list.size(), 211u);
      for (std::size_t i = 0; i < 211; ++i) {
        if (i != rowsBeforeCut) {
          EXPECT_EQ(list[i], i < rowsBeforeCut ? played[i] : fresh[i]) << i;
        }
      }
      // Whatever the cut line lost, the row must be there with its own target.
      EXPECT_EQ(list[rowsBeforeCut]["max"], fresh[rowsBeforeCut]["max"]);
    } else {
      EXPECT_EQ(std::vector<AS_record>(list), c.list);
    }
    std::vector<std::string> said;
    for (const std::string& l : g.log.lines)
      if (l.starts_with("achievement file ")) said.push_back(l);
    EXPECT_EQ(said,
              c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
    g.storage.remove(Storage::damagedName(kAchievementFile));
  }
}

// A goal that lost only its `completed` flag: claimed it stays claimed, so it
// is never put in play and paid again.
TEST_F(Store, ADamagedLineThatLostItsCompletedFlagKeepsAClaimedGoalClaimed) {
  const std::vector<AS_record> fresh = test::freshCatalogue();
  std::vector<AS_record> played = fresh;
  // Here the row is an index from 0, so 73 is the goal that the test above calls row 74.
  auto set = [&](std::size_t row, double act_val, int active, int completed) {
    played[row]["act_val"] = act_val;
    played[row]["active"] = active;
    played[row]["completed"] = completed;
  };
  constexpr std::size_t kClaimed = 73, kReached = 24, kWaiting = 10;
  set(kClaimed, played[kClaimed]["max"].get<double>(), 0, 1);
  set(kReached, played[kReached]["max"].get<double>(), 1, 1);
  set(kWaiting, 5, 0, 0);
  // The file of `list` whose rows lack the given fields; `garble` damages
  // its first line, so that it (a backup, say) does not read back whole.
  using Lost = std::vector<std::pair<std::size_t, std::vector<std::string>>>;
  // The list is taken by value, so erasing fields leaves the caller's records alone. Garbling
  // overwrites the byte after the first line's opening brace, which spoils that record only; row 0
  // has no progress here, so nothing else depends on it.
  auto file = [](std::vector<AS_record> list, const Lost& lost, bool garble = false) {
    for (const auto& [row, fields] : lost)
      for (const std::string& f : fields) list[row].erase(f);
    std::string out;
    for (const AS_record& r : list) out += as_file::encodeRecord(r) + "\n";
    if (garble) out[1] = '#';
    return out;
  };
  // In this backup the claimed goal has completed 0 and active 1, which contradicts the main file
  // and must not win over it.
  std::vector<AS_record> behind = played;  // one save behind: the goal still in play
  behind[kClaimed]["act_val"] = 0;
  behind[kClaimed]["active"] = 1;
  behind[kClaimed]["completed"] = 0;
  const std::vector<std::string> flag = {"completed"};
  const std::vector<std::string> flagAndProgress = {"completed", "act_val"};
  const Lost allThree = {{kClaimed, flag}, {kReached, flag}, {kWaiting, flag}};
  struct Case {
    const char* what;
    std::string main;
    std::optional<std::string> backup;
    // These are the expected completed values, not the states the rows were saved in.
    int claimed, reached, waiting;  // the `completed` each row loads with
  };
  // Without the flag, progress at the target with active 0 can only be a claimed goal, so it loads
  // as 1. The reached goal also has full progress but is in play, so it loads as 0 unless the
  // damaged backup still holds its flag. The waiting goal has 5, short of its target, and stays 0.
  // In the last case the main file's own progress outweighs the older 0 in the backup.
  const std::vector<Case> cases = {
      {"the flags lost, no backup", file(played, allThree), std::nullopt, 1, 0, 0},
      {"the flags lost, the backup damaged too", file(played, allThree), file(played, {}, true), 1,
       1, 0},
      {"flag and progress lost, the damaged backup holding the flag",
       file(played, {{kClaimed, flagAndProgress}}), file(played, {}, true), 1, 1, 0},
      {"the flag lost, the damaged backup a save behind", file(played, {{kClaimed, flag}}),
       file(behind, {}, true), 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(loadFrom(c.main, c.backup), 1);
    const AS_records& list = g.state().AS_list;
    ASSERT_EQ(list.size(), fresh.size());
    EXPECT_EQ(list[kClaimed]["completed"], c.claimed);
    EXPECT_EQ(list[kReached]["completed"], c.reached);
    EXPECT_EQ(list[kWaiting]["completed"], c.waiting);
    // Every waiting goal put in play: the claimed one is not among them.
    while (AS_activate_easiest_achievement(*g.game)) {
    }
    // The loop ends when no waiting goal is left to activate, so a claimed goal loaded with
    // completed 0 would be in play by now.
    EXPECT_EQ(list[kClaimed]["active"], 0);
    g.storage.remove(Storage::damagedName(kAchievementFile));
  }
}

// A goal is known by its key, not by its texts: a file written before a
// goal's text was mended keeps that goal's progress, whole or damaged; the
// table of old texts gives it the text of now, and lets a damaged line that
// lost its key find its row by the old text.
TEST_F(Store, AGoalWhoseTextWasMendedKeepsItsProgress) {
  const std::vector<AS_record> fresh = test::freshCatalogue();
  std::set<std::string> keys;
  for (const AS_record& r : fresh) {
    // Matching by key needs every catalogue row to have one and no two rows to share it; otherwise
    // progress could move to another goal. A new catalogue row that repeats a key fails here.
    const auto k = as_file::goalKey(r);
    ASSERT_TRUE(k) << r.dump();
    EXPECT_TRUE(keys.insert(*k).second) << "two goals share the key " << *k;
  }
  constexpr std::size_t kRow = 24;
  const std::string typo = "Get 10000 scroe in total";
  // Makes sure the index still points at the intended goal; a row added before it in the catalogue
  // would otherwise make the rest test something else.
  ASSERT_EQ(fresh[kRow]["description"], "Get 10000 score in total");
  std::vector<AS_record> older = fresh;  // as a version before the mend wrote it
  older[kRow]["act_val"] = 700;
  older[kRow]["description"] = typo;
  auto file = [](const std::vector<AS_record>& list, bool garble) {
    std::string out;
    for (const AS_record& r : list) out += as_file::encodeRecord(r) + "\n";
    // The byte after the line break is the second line's opening brace, and the next one is
    // overwritten, so that line no longer parses and the file takes the restoring path.
    if (garble) out[out.find('\n') + 2] = '#';  // the second line: the file is damaged
    return out;
  };
  for (const bool garble : {false, true}) {
    SCOPED_TRACE(garble ? "damaged" : "whole");
    EXPECT_EQ(loadFrom(file(older, garble), std::nullopt), 1);
    const AS_records& list = g.state().AS_list;
    ASSERT_EQ(list.size(), fresh.size());
    // The old text must cost the goal nothing on either path: the whole file and the damaged one
    // both give back 700.
    EXPECT_EQ(list[kRow]["act_val"], 700);
    g.storage.remove(Storage::damagedName(kAchievementFile));
  }

  // An entry names the field, its old text and the text that replaces it.
  const std::array<as_file::OldText, 1> mends = {
      as_file::OldText{"description", "Get 10000 scroe in total", "Get 10000 score in total"}};
  std::vector<AS_record> mended = older;
  // The result counts the texts that were replaced: 1 for the old text and, after the text is set
  // to something the table does not know, 0.
  EXPECT_EQ(as_file::mendTexts(mended, fresh, mends), 1u);
  EXPECT_EQ(mended[kRow]["description"], fresh[kRow]["description"]);
  EXPECT_EQ(mended[kRow]["act_val"], 700);
  mended[kRow]["description"] = "another text";  // not an old text of the row: left alone
  EXPECT_EQ(as_file::mendTexts(mended, fresh, mends), 0u);

  // A damaged line that lost its target (part of its key) and the line
  // before it: its old text alone names its row.
  std::vector<std::string> lines;
  for (const AS_record& r : older) lines.push_back(as_file::encodeRecord(r));
  AS_record keyless = older[kRow];
  // With max gone there is no key, and the garbled line before it gives no hint of the place
  // either, so the description is all that can name the row.
  keyless.erase("max");
  lines[kRow] = keyless.dump();
  lines[kRow - 1] = "#";
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\n";
  // The same bytes are restored twice. With the table the old description leads to its row and the
  // 700 survives; without it the record finds no row, and the catalogue's 0 stands.
  EXPECT_EQ(as_file::restore(bytes, fresh, {}, mends).records[kRow]["act_val"], 700);
  EXPECT_EQ(as_file::restore(bytes, fresh, {}).records[kRow]["act_val"], 0);
}

TEST_F(Store, ManyLinesAreReadOnlyUpToTheCap) {
  const std::string line = goalRecord(8, 100, 0, 0, 0).dump() + "\n";
  std::string bytes;
  // The lines are identical and each is valid, so the cap alone can stop the reading. Equal
  // records are all kept, and the ten left unread make the file count as not whole.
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
  // No record has a difficulty, so there is nothing to activate.
  EXPECT_EQ(AS_activate_easiest_achievement(*g.game), nullptr);
  // The second record, with active and completed both 1, is enough for a yes although it has no
  // other field.
  EXPECT_TRUE(AS_check_is_any_completed(*g.game));
  g.key(Key::A);
  g.run(50);  // the list opens over them and its bars are drawn
  EXPECT_EQ(g.state().AS_list.size(), 6u);
  AS_save(*g.game);
  AS_init(*g.game);
  // The save did write a file, so the result is 0 and not the -1 of a missing one.
  EXPECT_EQ(AS_load(*g.game), 0);  // nothing in the file is a usable record
}

TEST_F(Store, AFailedWriteIsLoggedAndLeavesTheOldFile) {
  // A good save comes first, so there is an old file that the failed one could harm.
  AS_save(*g.game);
  const auto before = g.storage.read(kAchievementFile);
  ASSERT_TRUE(before);
  // Makes the list differ from the file; if the second save reached the old file after all, its
  // bytes would change and the last check would notice.
  g.state().AS_list[0]["act_val"] = 99;
  // A data folder that is a file cannot be written.
  Storage broken(g.storage.path(kAchievementFile));
  // A copy of the services with only the storage exchanged: the second game writes to the broken
  // folder but still logs to g.log, where the message is looked for.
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
  // Asserted before the lookups, since the next lines index the first and the fifth result.
  ASSERT_EQ(active.size(), 5u);
  // Results are compared by address: the lookups return pointers to the records in AS_list itself,
  // not copies, so they must not be kept across a change of the list.
  EXPECT_EQ(active[0], &g.state().AS_list[0]);
  EXPECT_EQ(active[4], &g.state().AS_list[90]);
  EXPECT_EQ(AS_find_achievement(game, "name", "50 Paintballs"), &g.state().AS_list[52]);
  EXPECT_EQ(AS_find_achievement(game, "name", "no such goal"), nullptr);
  EXPECT_EQ(AS_get_value(game, "ach19", "max"), nlohmann::json(1500));
  // An unknown id and an unknown field both give nullopt, so a caller cannot tell the two apart.
  EXPECT_EQ(AS_get_value(game, "ach20", "max"), std::nullopt);  // no row has this id
  EXPECT_EQ(AS_get_value(game, "ach1", "colour"), std::nullopt);
  // Two rows have the id ach11, at indexes 58 and 73. The id is thus no unique key: only the first
  // is set to 3, and the second stays at 0.
  AS_set_value(game, "ach11", "act_val", 3);  // the first row with the id: row 59
  EXPECT_EQ(g.state().AS_list[58]["act_val"], 3);
  EXPECT_EQ(g.state().AS_list[73]["act_val"], 0);
  AS_destroy(game);
  EXPECT_TRUE(g.state().AS_list.empty());
}

TEST_F(Store, DebugDumpPrintsThirteenFieldsPerRecordThenFiftyDashes) {
  g.log.lines.clear();
  // The dump prints the list it is given, so the edited copy is printed and the game's own list
  // stays as it was.
  std::vector<AS_record> list = {g.state().AS_list[0], AS_record::object()};
  list[0]["act_val"] = 2.5;
  AS_draw_debug(*g.game, list);
  // The fields are joined by a bar and a space: thirteen fields, the last being the empty
  // store_id, with script left out. The empty record still prints its twelve separators, and the
  // dashes come once after the last record, not after each.
  EXPECT_EQ(g.log.lines,
            (std::vector<std::string>{
                "ach1| 100 Score| Get 100 score in one game| 100| 2.5| 1| 8| 1| 1| 0| 1| 0| ",
                "| | | | | | | | | | | | ", "--------------------------------------------------"}));
}

}  // namespace
}  // namespace zel
