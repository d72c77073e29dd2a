// The achievement controller: start-up from no file, a file and a useless
// file; the completion check and the automatic save on their timers; the
// developer keys on every screen.
#include <gtest/gtest.h>

#include "achievements/AS_list.h"
#include "achievements/AS_notification.h"
#include "achievements/AS_progress.h"
#include "achievements/achievement_fixture.h"

namespace zel {
namespace {

using test::countLines;
using test::goalRecord;

// Runs whole games against a temporary data folder and judges the achievement controller by its
// log lines, the records in AS_list and the objects in the world. The start-up tests plant a file
// before the game is built, because building it is what reads the file, then compare the active
// rows. The Controller tests share a fixture that reads the controller's own timers, so they can
// stop one step before an event and then take that step. The log is cleared just before a step
// whose lines are counted, since lines pile up from start-up on.
std::vector<std::size_t> activeRows(const std::vector<AS_record>& list) {
  std::vector<std::size_t> out;
  // Rows count from 1, so list[0] is reported as row 1 and callers index back with r - 1.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (fieldIs(list[i], "active", 1)) out.push_back(i + 1);
  return out;
}

// The controller's two start-up lines (the data folder's line about a kept
// damaged copy left out).
std::vector<std::string> startUpLines(const test::TestGame& g) {
  std::vector<std::string> out;
  // Stopping at two lines keeps later log output out of the comparison; a start that logs fewer
  // gives a shorter vector and fails cleanly.
  for (const std::string& l : g.log.lines)
    if (out.size() < 2 && !l.starts_with(std::string(kAchievementFile) + ": ")) out.push_back(l);
  return out;
}

TEST(AchievementStart, AFreshStartPutsTheFiveEasiestGoalsInPlay) {
  test::TestGame g;
  // The logged number is the count of active goals before the top-up, hence "0" although five are
  // in play afterwards.
  EXPECT_EQ(startUpLines(g), (std::vector<std::string>{"achievements created", "0"}));
  const auto& list = g.state().AS_list;
  ASSERT_EQ(list.size(), 211u);
  EXPECT_EQ(activeRows(list), (std::vector<std::size_t>{1, 25, 49, 74, 91}));
  std::vector<std::string> shown;
  for (std::size_t r : activeRows(list)) shown.push_back(list[r - 1]["description"]);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Get 100 score in one game", "Get 10000 score in total",
                       "10 Paintballs slashed in one game", "50 Paintballs slashed in total",
                       "Collect 1 Life bonus in one game"}));
  EXPECT_FALSE(g.storage.exists(kAchievementFile));  // nothing saved at creation
  // With five goals already in play a further call still activates one: there is no limit of five
  // inside this function. The pointer leads into the list itself, which is why subtracting data()
  // gives its index.
  const AS_record* next = AS_activate_easiest_achievement(*g.game);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next - list.data() + 1, 101);
  EXPECT_EQ((*next)["description"], "Collect 5 Life bonuses in total");
}

TEST(AchievementStart, ALoadedFileIsToppedUpToFiveActiveGoals) {
  struct Case {
    const char* what;
    std::vector<std::size_t> activeInFile;  // rows
    std::string count;
    std::vector<std::size_t> activeAfter;
  };
  // The case "three" logs 3 and then gains rows 1 and 25, the first two picks of a fresh start.
  // The case "seven" shows that a surplus is left alone, not cut back to five.
  const std::vector<Case> cases = {
      {"five", {1, 2, 3, 4, 5}, "5", {1, 2, 3, 4, 5}},
      {"three", {11, 31, 61}, "3", {1, 11, 25, 31, 61}},
      {"seven", {1, 2, 3, 4, 5, 6, 7}, "7", {1, 2, 3, 4, 5, 6, 7}},
  };
  const std::vector<AS_record> fresh = test::freshCatalogue();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<AS_record> list = fresh;
    for (std::size_t r : c.activeInFile) list[r - 1]["active"] = 1;
    test::TestGame g(1, 540, 900, test::plant({{kAchievementFile, as_file::encodeFile(list)}}));
    EXPECT_EQ(startUpLines(g), (std::vector<std::string>{"achievements loaded", c.count}));
    EXPECT_EQ(activeRows(g.state().AS_list), c.activeAfter);
  }
}

TEST(AchievementStart, AFileWithoutAUsableRecordGetsTheCatalogue) {
  for (const std::string& bytes : {std::string(), std::string("garbage\n"), std::string("{}\n")}) {
    SCOPED_TRACE(bytes);
    test::TestGame g(1, 540, 900, test::plant({{kAchievementFile, bytes}}));
    EXPECT_EQ(startUpLines(g),
              (std::vector<std::string>{"achievement file unusable: achievements created", "0"}));
    EXPECT_EQ(g.state().AS_list.size(), 211u);
    EXPECT_EQ(activeRows(g.state().AS_list).size(), 5u);
    // An empty file has no bytes worth comparing, so the kept copy is checked for the other two
    // inputs.
    if (!bytes.empty()) {
      EXPECT_EQ(g.storage.read(Storage::damagedName(kAchievementFile)), bytes);
    }
  }
}

class Controller : public ::testing::Test {
 protected:
  AS_controler& ctl() { return *g.first<AS_controler>(); }
  // Steps left until the next completion check. Start-up uses up an unknown part of the period, so
  // tests ask for the rest instead of assuming 30.
  int stepsToCheck() { return ctl().timer[AS_controler::kCheckTimer]; }
  test::TestGame g;
};

TEST_F(Controller, TheCheckMarksReachedGoalsEveryThirtyStepsAlsoWhilePaused) {
  ASSERT_TRUE(g.runUntilScreen("menu"));
  g.world->goToScreen("game");
  g.run(1);
  g.state().pause = 1;
  // Progress equal to the target (100 of 100) and past it (300 of 100) must both count as reached,
  // while 9 of 10 must not.
  g.state().AS_list = {goalRecord(8, 100, 100, 1, 0, 1, 0, 5, "first"),
                       goalRecord(1, 10, 9, 1, 0, 1, 0, 5, "not yet"),
                       goalRecord(8, 100, 300, 1, 0, 1, 0, 5, "second")};
  // Stops one step short of the check: with 30 steps left this runs 29, and the next single step
  // does the marking.
  g.run(stepsToCheck() - 1);
  EXPECT_EQ(g.state().AS_list[0]["completed"], 0);
  g.log.lines.clear();
  g.run(1);
  const auto& list = g.state().AS_list;
  EXPECT_EQ(list[0]["completed"], 1);
  EXPECT_EQ(list[1]["completed"], 0);
  EXPECT_EQ(list[2]["completed"], 1);
  EXPECT_EQ(list[2]["act_val"], 300);  // never capped
  // One notification and one save for each, in list order.
  const auto notes = g.world->all<AS_notification>();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->text, "first");
  EXPECT_EQ(notes[1]->text, "second");
  EXPECT_EQ(countLines(g.log.lines, "achievements saved"), 2);
  EXPECT_EQ(stepsToCheck(), 30);

  // Written straight into the record, so no progress report is involved: the check has to read
  // act_val itself. The log is not cleared here, so the count goes from 2 to 3.
  g.state().AS_list[1]["act_val"] = 10;
  g.run(30);
  EXPECT_EQ(list[1]["completed"], 1);
  EXPECT_EQ(countLines(g.log.lines, "achievements saved"),
            3);  // the reached ones are not saved again
}

TEST_F(Controller, ASaveOfAnyKindPutsTheAutomaticSaveOff) {
  ASSERT_TRUE(g.runUntilScreen("menu"));
  g.endPromotion();
  // Moves the save timer well away from its full value. If AS_save did not restart it, the
  // automatic save would come 100 steps early and show up in the run of kSaveSteps - 1.
  g.run(100);
  AS_save(*g.game);
  g.log.lines.clear();
  g.run(AS_controler::kSaveSteps - 1);
  EXPECT_EQ(countLines(g.log.lines, "scheduled automatic achievements save"), 0);
  g.run(1);
  // Compares the whole log, so the announcement must come before the save and nothing else may be
  // logged during the wait.
  EXPECT_EQ(g.log.lines, (std::vector<std::string>{"scheduled automatic achievements save",
                                                   "achievements saved"}));
  EXPECT_EQ(ctl().timer[AS_controler::kSaveTimer], AS_controler::kSaveSteps);
}

TEST_F(Controller, AScriptNamedByARecordRunsOnItWhenItIsMarked) {
  int runs = 0;
  // The script gets the record by reference, so doubling the reward changes the stored goal: 5
  // becomes 10.
  ctl().scripts["double_reward"] = [&](Game&, AS_record& r) {
    ++runs;
    r["reward_amount"] = r["reward_amount"].get<int>() * 2;
  };
  g.state().AS_list = {goalRecord(8, 10, 10, 1, 0), goalRecord(8, 10, 10, 1, 0)};
  g.state().AS_list[0]["script"] = "double_reward";
  // A name without a registered script must be logged and passed over, without stopping the
  // update.
  g.state().AS_list[1]["script"] = "unknown";
  AS_update_system(*g.game);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(g.state().AS_list[0]["reward_amount"], 10);
  EXPECT_EQ(countLines(g.log.lines, "achievement script not known: unknown"), 1);
}

TEST(AchievementKeys, DeveloperKeysWorkOnEveryScreen) {
  for (const std::string screen : {"init", "yrt", "menu", "game", "balls"}) {
    SCOPED_TRACE(screen);
    test::TestGame g;
    // "init" is tested with no step run at all, "yrt" is reached by running on from start-up, and
    // the others are entered from the menu.
    if (screen == "yrt") {
      ASSERT_TRUE(g.runUntilScreen("yrt"));
    } else if (screen != "init") {
      ASSERT_TRUE(g.runUntilScreen("menu"));
      g.world->goToScreen(screen);
      g.run(1);
    }
    ASSERT_EQ(g.world->screenName(), screen);
    g.log.lines.clear();
    g.key(Key::M);
    g.key(Key::A);
    g.key(Key::Space);
    g.run(1);
    ASSERT_EQ(g.world->count<AS_notification>(), 1);
    EXPECT_EQ(g.first<AS_notification>()->text, "COINS COMPLETE ACHIEVEMNENT");
    EXPECT_EQ(g.world->count<AS_achievement_object>(), 5);
    EXPECT_TRUE(AS_list_is_open(*g.world));
    // Record lines begin with their id, such as "ach1". "achievements saved" would match this
    // prefix too, so 211 also means that no save was logged in this step.
    const auto records = std::count_if(g.log.lines.begin(), g.log.lines.end(),
                                       [](const std::string& l) { return l.rfind("ach", 0) == 0; });
    EXPECT_EQ(records, 211);  // a line per record, then the dashes
    EXPECT_EQ(countLines(g.log.lines, std::string(50, '-')), 1);
    // A second A does not show every goal twice.
    g.key(Key::A);
    g.run(1);
    EXPECT_EQ(g.world->count<AS_achievement_object>(), 5);
  }
}

TEST_F(Controller, LeavingTheScreenTakesThePanelWithTheList) {
  ASSERT_TRUE(g.runUntilScreen("menu"));
  g.key(Key::A);
  g.run(1);
  // Makes sure the panel was on, otherwise the 0 after the screen change would prove nothing.
  ASSERT_EQ(ctl().draw_back, 1);
  g.world->goToScreen("game");
  g.run(1);
  EXPECT_EQ(ctl().draw_back, 0);
  EXPECT_FALSE(AS_list_is_open(*g.world));
  // The flag alone does not show what is painted, so the world is drawn and no rectangle may span
  // exactly the panel's top and bottom.
  g.world->draw(g.canvas);
  for (const auto* r : g.canvas.find(RecordingCanvas::Call::Kind::rect))
    EXPECT_FALSE(r->y == AS_controler::kPanelTop && r->y2 == AS_controler::kPanelBottom);
}

}  // namespace
}  // namespace zel
