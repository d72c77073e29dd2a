// The progress rules over AS_list: reports feed only the goals in play of
// their category; a new run clears only the unfinished one-run goals in play.
#include <gtest/gtest.h>

#include "achievements/AS_progress.h"
#include "achievements/achievement_fixture.h"
#include "gameplay/o_controler.h"
#include "support/test_world.h"

namespace zel {
namespace {

// The target is fixed at 10, so an act_val of 12 stands for progress past it. Only six fields are
// set; a rule that needs another one, such as difficulty, has to use goalRecord instead.
AS_record goal(int category, int active, int completed, int local, nlohmann::json act_val) {
  return {{"category", category}, {"active", active},   {"completed", completed},
          {"local", local},       {"act_val", act_val}, {"max", 10}};
}

struct Row {
  const char* what;
  AS_record rec;
  nlohmann::json after;  // act_val afterwards; null: the record must be unchanged
};

// The sizes are asserted first because the loop indexes the list by row. Whole records are
// compared, not act_val alone, so a rule that also flips a flag or adds a key fails here as well.
void expectRows(const AS_records& list, const std::vector<Row>& rows) {
  ASSERT_EQ(list.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    if (rows[i].after.is_null()) {
      EXPECT_EQ(list[i], rows[i].rec);
    } else {
      AS_record want = rows[i].rec;
      want["act_val"] = rows[i].after;
      EXPECT_EQ(list[i], want);
    }
  }
}

std::vector<AS_record> records(const std::vector<Row>& rows) {
  std::vector<AS_record> out;
  for (const Row& r : rows) out.push_back(r.rec);
  return out;
}

class Progress : public ::testing::Test {
 protected:
  test::TestGame g;
};

TEST_F(Progress, ReportAddsToActiveUnfinishedGoalsOfItsCategoryPastTheirTarget) {
  // The report below is category 8 with amount 250. The first row goes 5 + 250 = 255, far past its
  // max of 10, with completed still 0: a report neither caps the progress nor marks the goal as
  // reached. The number 8.0 equals 8 and matches, while the text "8" and 8.5 do not.
  const std::vector<Row> rows = {
      {"in play, passes max", goal(8, 1, 0, 0, 5), 255},
      {"in play, one-run, fractional progress", goal(8, 1, 0, 1, 2.5), 252.5},
      {"waiting", goal(8, 0, 0, 0, 0), nullptr},
      {"reached, not claimed", goal(8, 1, 1, 0, 12), nullptr},
      {"other category", goal(1, 1, 0, 0, 3), nullptr},
      {"record without fields", AS_record::object(), nullptr},
      {"category as text",
       {{"category", "8"}, {"active", 1}, {"completed", 0}, {"act_val", 0}},
       nullptr},
      {"category as a real",
       {{"category", 8.0}, {"active", 1}, {"completed", 0}, {"act_val", 1}},
       251},
      {"category between two",
       {{"category", 8.5}, {"active", 1}, {"completed", 0}, {"act_val", 1}},
       nullptr},
  };
  g.state().AS_list = records(rows);
  AS_increase_values(*g.game, 8, 250);
  expectRows(g.state().AS_list, rows);
}

TEST_F(Progress, ReportsReachTheRecordsTheListHoldsAfterEachChange) {
  AS_records& list = g.state().AS_list;
  // Reads the list at each call, since the lambda holds a reference to it, so one helper serves
  // every stage below.
  auto acts = [&] {
    std::vector<long long> out;
    for (const AS_record& r : list) out.push_back(r["act_val"].get<long long>());
    return out;
  };
  // The list is assigned, appended to, and cleared and refilled between reports, so anything
  // remembered about which records belong to a category must follow. The first record gets both
  // reports and ends at 2; the one appended between them gets only the second and ends at 1.
  list = {goal(3, 1, 0, 0, 0)};
  AS_increase_values(*g.game, 3, 1);
  list.push_back(goal(3, 1, 0, 0, 0));
  AS_increase_values(*g.game, 3, 1);
  EXPECT_EQ(acts(), (std::vector<long long>{2, 1}));
  list.clear();
  // Position 0, which held a category 3 goal until now, holds category 4. A remembered position
  // would credit the wrong record, giving {1, 0} or {1, 1} instead of {0, 1}.
  list.push_back(goal(4, 1, 0, 0, 0));
  list.push_back(goal(3, 1, 0, 0, 0));
  AS_increase_values(*g.game, 3, 1);
  EXPECT_EQ(acts(), (std::vector<long long>{0, 1}));
  // Categories no goal of the game has are still matched.
  list = std::vector<AS_record>{goal(300, 1, 0, 0, 0), goal(-2, 1, 0, 0, 0), goal(3, 1, 0, 0, 0)};
  AS_increase_values(*g.game, 300, 5);
  AS_increase_values(*g.game, -2, 7);
  AS_increase_values(*g.game, 3, 1);
  EXPECT_EQ(acts(), (std::vector<long long>{5, 7, 1}));
}

// The kept progress fields answer as a fresh walk of the records would:
// after a progress report, a write through the list, and in a copy whose
// original is gone.
TEST(KeptProgressFields, FollowWritesAndCopies) {
  // Looks the fields up anew and compares them with the kept ones. Both must be null together, or
  // equal both in value and in address; equal values alone would also pass for a pointer into
  // another copy of the record.
  auto fresh = [](const AS_records& list, std::size_t i) {
    const ProgressFields<const AS_record> f = progressFields(list[i]);
    const ProgressFields<const AS_record>& kept = list.progressOf(i);
    for (auto [a, b] : {std::pair{f.act_val, kept.act_val}, std::pair{f.active, kept.active},
                        std::pair{f.completed, kept.completed}}) {
      ASSERT_EQ(a == nullptr, b == nullptr);
      if (a) {
        EXPECT_EQ(*a, *b);
      }
      EXPECT_EQ(a, b);  // the record's own field, not a stale one
    }
  };
  AS_records list = {goal(3, 1, 0, 0, 1), goal(3, 0, 0, 0, 2)};
  fresh(list, 0);
  list.forProgress(0)["act_val"] = 5;  // in place: the kept field holds
  fresh(list, 0);
  list[1].erase("active");  // a key gone: taken again
  fresh(list, 1);
  // The key is back, so the kept pointer has to go from null to the new field.
  list[1]["active"] = 1;
  fresh(list, 1);
  auto copy = std::make_unique<AS_records>(list);
  fresh(*copy, 0);
  // A copy of a copy, whose source is then destroyed: fields still pointing into the source would
  // now dangle.
  AS_records second = *copy;
  copy.reset();
  fresh(second, 0);
  fresh(second, 1);
  AS_records moved = std::move(second);
  fresh(moved, 1);
}

TEST_F(Progress, RepeatedReportsAccumulate) {
  g.state().AS_list = {goal(1, 1, 0, 1, 0)};
  for (int i = 0; i < 3; ++i) AS_increase_values(*g.game, 1, 1);
  EXPECT_EQ(g.state().AS_list[0]["act_val"], 3);
}

TEST_F(Progress, ResetClearsOnlyUnfinishedOneRunGoalsInPlay) {
  // All three conditions are needed for a reset: local 1, active 1 and completed 0. The rows after
  // the first each miss at least one and keep their progress.
  const std::vector<Row> rows = {
      {"one-run in play", goal(1, 1, 0, 1, 7), 0},
      {"one-run reached, not claimed", goal(1, 1, 1, 1, 12), nullptr},
      {"one-run waiting", goal(4, 0, 0, 1, 3), nullptr},
      {"over all runs", goal(8, 1, 0, 0, 9), nullptr},
      {"record without fields", AS_record::object(), nullptr},
  };
  g.state().AS_list = records(rows);
  AS_reset_locals(*g.game);
  expectRows(g.state().AS_list, rows);
}

TEST_F(Progress, ActivationTakesTheStrictlySmallestDifficultyEarliestFirst) {
  using test::goalRecord;
  // Positions 0 and 1 have the lowest difficulty but are finished or already in play, so they are
  // passed over. Of the rest, 3 and 4 tie at difficulty 2 and position 2 follows with 3, which
  // gives the order 3, 4, 2.
  g.state().AS_list = {goalRecord(1, 5, 0, 0, 1, 1),  // finished
                       goalRecord(1, 5, 0, 1, 0, 1),  // in play
                       goalRecord(1, 5, 0, 0, 0, 3),  goalRecord(1, 5, 0, 0, 0, 2),
                       goalRecord(1, 5, 0, 0, 0, 2),  goalRecord(1, 5, 0, 0, 0, 1000000),
                       goalRecord(1, 5, 0, 0, 0, 5e6)};
  const auto& list = g.state().AS_list;
  std::vector<long> order;
  while (AS_record* r = AS_activate_easiest_achievement(*g.game)) order.push_back(r - list.data());
  // The earlier of the two at 2 first; 1000000 and more never.
  EXPECT_EQ(order, (std::vector<long>{3, 4, 2}));
  EXPECT_EQ(list[5]["active"], 0);
  EXPECT_EQ(list[6]["active"], 0);
}

TEST_F(Progress, AWaitingGoalGainsNothingAndCountsOnFromItsStoredProgressInPlay) {
  // The stored progress is 4 of 10 and the goal waits. The first report leaves it at 4; once
  // activated, the second takes it to 5, so activation does not clear the progress.
  g.state().AS_list = {test::goalRecord(as_category::kBallsSlashed, 10, 4, 0, 0)};
  AS_increase_values(*g.game, as_category::kBallsSlashed, 1);
  EXPECT_EQ(g.state().AS_list[0]["act_val"], 4);
  AS_activate_easiest_achievement(*g.game);
  AS_increase_values(*g.game, as_category::kBallsSlashed, 1);
  EXPECT_EQ(g.state().AS_list[0]["act_val"], 5);
}

TEST_F(Progress, ANewRunClearsOneRunGoalsInPlayButNotAReachedOne) {
  using test::goalRecord;
  ASSERT_TRUE(g.runUntilScreen("menu"));
  // The three differ in one flag each from the first: the second is completed, the third has local
  // 0. Only the first may be cleared when the run starts.
  g.state().AS_list = {goalRecord(1, 10, 7, 1, 0, 1, 1), goalRecord(1, 10, 12, 1, 1, 1, 1),
                       goalRecord(1, 10, 7, 1, 0, 1, 0)};
  g.world->goToScreen("game");
  g.run(1);
  ASSERT_NE(g.first<o_controler>(), nullptr);
  const auto& list = g.state().AS_list;
  EXPECT_EQ(list[0]["act_val"], 0);
  EXPECT_EQ(list[1]["act_val"], 12);
  EXPECT_EQ(list[2]["act_val"], 7);
}

}  // namespace
}  // namespace zel
