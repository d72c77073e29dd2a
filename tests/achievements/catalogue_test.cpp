// The catalogue: the rows the game names and the rules every group keeps.
#include <gtest/gtest.h>

#include "achievements/achievement_fixture.h"

namespace zel {
namespace {

// GoogleTest builds a new fixture object for each test, so every test reads a catalogue of its
// own.
class Catalogue : public ::testing::Test {
 protected:
  std::vector<AS_record> rows = test::freshCatalogue();
  // Rows are numbered from 1, so row(1) is rows[0]. A number outside the list, 0 included, makes
  // at() throw instead of reading past the end.
  const AS_record& row(int n) const { return rows.at(static_cast<std::size_t>(n - 1)); }
};

TEST_F(Catalogue, HoldsTwoHundredElevenFreshRecords) {
  ASSERT_EQ(rows.size(), 211u);
  for (const AS_record& r : rows) {
    // A record that does not decode ends the test here, before its fields are looked at.
    ASSERT_TRUE(as_file::decodeRecord(r.dump())) << r.dump();  // every field, sane values
    EXPECT_EQ(r["act_val"], 0);
    EXPECT_EQ(r["active"], 0);
    EXPECT_EQ(r["completed"], 0);
    EXPECT_EQ(r["icon"], 0);
    EXPECT_EQ(r["store_id"], "");
    EXPECT_TRUE(r["script"].is_null());
  }
}

TEST_F(Catalogue, NamedRows) {
  struct Case {
    int row;
    const char* id;
    const char* name;
    const char* description;
    long long max;
    int reward, difficulty, category, local;
  };
  // Rows are found by position because ids repeat: rows 1 and 49 are both "ach1". The first row of
  // each group is listed, with some from the middle and the end of groups.
  const std::vector<Case> cases = {
      {1, "ach1", "100 Score", "Get 100 score in one game", 100, 1, 1, 8, 1},
      {24, "ach1", "1000000 Score", "Get 1000000 score in one game", 1000000, 30, 50, 8, 1},
      {25, "ach1", "10000 Total Score", "Get 10000 score in total", 10000, 5, 1, 8, 0},
      {48, "ach1", "100000000 Total Score", "Get 100000000 score in total", 100000000, 150, 47, 8,
       0},
      {49, "ach1", "10 Paintballs", "10 Paintballs slashed in one game", 10, 5, 1, 1, 1},
      {53, "ach5", "50 Paintballs", "50 Paintballs slashed in one game", 50, 5, 5, 1, 1},
      {67, "ach19", "1500 Paintballs", "1500 Paintballs slashed in one game", 1500, 20, 24, 1, 1},
      {68, "ach21", "2000 Paintballs", "2000 Paintballs slashed in one game", 2000, 20, 26, 1, 1},
      {73, "ach26", "5000 Paintballs", "5000 Paintballs slashed in one game", 5000, 25, 36, 1, 1},
      {74, "ach11", "50 Paintballs", "50 Paintballs slashed in total", 50, 5, 1, 1, 0},
      {78, "ach15", "1000 Paintballs", "1000 Paintballs slashed in total", 1000, 20, 5, 1, 0},
      {91, "ach11", "1 Life bonus", "Collect 1 Life bonus in one game", 1, 5, 1, 2, 1},
      {92, "ach11", "2 Life bonuses", "Collect 2 Life bonuses in one game", 2, 5, 3, 2, 1},
      {101, "ach11", "5 Life bonuses", "Collect 5 Life bonuses in total", 5, 5, 1, 2, 0},
      {111, "ach11", "1 Score bonus", "Collect 1 Score bonus in one game", 1, 5, 1, 3, 1},
      {121, "ach11", "5 Score bonuses", "Collect 5 Score bonuses in total", 5, 5, 1, 3, 0},
      {131, "ach11", "1 Star", "Collect 1 Star in one game", 1, 5, 1, 5, 1},
      {132, "ach11", "2 Stars", "Collect 2 Stars in one game", 2, 5, 2, 5, 1},
      {152, "ach11", "5 Stars", "Collect 5 Stars in total", 5, 5, 1, 5, 0},
      {169, "ach11", "1 Ball dropped", "Drop 1 ball in one game", 1, 5, 1, 4, 1},
      {170, "ach11", "2 Balls dropped", "Drop 2 balls in one game", 2, 5, 2, 4, 1},
      {184, "ach11", "5 Balls dropped", "Drop 5 balls in total", 5, 5, 1, 4, 0},
      {199, "ach11", "5 Bombs exploded", "Explode 5 Bombs in total", 5, 5, 1, 7, 0},
      {211, "ach11", "5000 Bombs exploded", "Explode 5000 Bombs in total", 5000, 150, 55, 7, 0},
  };
  for (const Case& c : cases) {
    // Puts the row number into each failure message; the checks below go on after a mismatch, so
    // one run shows them all.
    SCOPED_TRACE(c.row);
    const AS_record& r = row(c.row);
    EXPECT_EQ(r["id"], c.id);
    EXPECT_EQ(r["name"], c.name);
    EXPECT_EQ(r["description"], c.description);
    EXPECT_EQ(r["max"], c.max);
    EXPECT_EQ(r["reward_amount"], c.reward);
    EXPECT_EQ(r["difficulty"], c.difficulty);
    EXPECT_EQ(r["category"], c.category);
    EXPECT_EQ(r["local"], c.local);
  }
}

TEST_F(Catalogue, GroupsFollowTheirRules) {
  // The row each group starts at, which also fixes the group sizes: the first group holds 25 - 1 =
  // 24 rows.
  const std::vector<int> firsts = {1, 25, 49, 74, 91, 101, 111, 121, 131, 152, 169, 184, 199};
  const auto& groups = AS_catalogue();
  ASSERT_EQ(groups.size(), firsts.size());
  // Runs on through all groups without a reset, so at the start of each one it is the number of
  // that group's first row.
  int n = 1;
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    SCOPED_TRACE(gi + 1);
    EXPECT_EQ(n, firsts[gi]);
    EXPECT_EQ(row(n)["difficulty"], 1);  // every group opens with an easiest goal
    for (std::size_t i = 0; i < groups[gi].rows.size(); ++i, ++n) {
      const AS_record& r = row(n);
      EXPECT_EQ(r["category"], groups[gi].category);
      EXPECT_EQ(r["local"], groups[gi].local);
      // The number in both texts is the row's max, in plain digits.
      const std::string max = std::to_string(r["max"].get<long long>());
      // Searching backwards from position 0 can match only at the very start. The space after the
      // number keeps a max of 10 from matching "100 Score".
      EXPECT_EQ(r["name"].get<std::string>().rfind(max + " ", 0), 0u) << r["name"];
      // Appended, not `" " + text`: GCC 12 warns wrongly (-Wrestrict) about that.
      std::string words = " ", number = " ";
      // The space in front lets a description that opens with its number match too, as in "10
      // Paintballs slashed in one game", while a max of 5 is not found inside "15 ".
      words += r["description"].get<std::string>();
      number += max;
      number += ' ';
      EXPECT_NE(words.find(number), std::string::npos) << words;
      // Order holds only within a group: row 25 has a max of 10000, below the 1000000 of row 24.
      if (i == 0) continue;
      const AS_record& prev = row(n - 1);
      // The max must rise strictly, but reward and difficulty may stay level: rows 67 and 68 both
      // give 20.
      EXPECT_GT(r["max"], prev["max"]) << n;
      EXPECT_GE(r["reward_amount"], prev["reward_amount"]) << n;
      EXPECT_GE(r["difficulty"], prev["difficulty"]) << n;
    }
  }
  // One past the last of the 211 rows, so the groups together account for the whole list.
  EXPECT_EQ(n, 212);
}

}  // namespace
}  // namespace zel
