// The rate prompt: the visits it counts across launches, the question on the
// fifth, what a yes, a no and the rate button do, stale answers, the save
// before the store opens, and the question's hold on the menu's input.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menus/NUXo_rate_init.h"
#include "menus/buttons.h"
#include "menus/mode_buttons.h"
#include "menus/rate.h"
#include "services/protected_store.h"
#include "support/test_world.h"

namespace zel {
namespace {

// Stands in for the promotion overlay: stops everything but itself.
class Suspender : public Entity {
 public:
  ZEL_ENTITY_TYPE(Suspender, Entity);
  const char* type() const override { return "suspender"; }
  void onCreate() override { persistent = true; }
};

// Each test starts on the menu of a first launch, with one visit already counted. The game sits
// behind a pointer so that a test can replace it: launch() alone carries the saved data over,
// while g.reset() followed by launch() gives a fresh install.
class RatePrompt : public ::testing::Test {
 protected:
  void SetUp() override { launch(); }

  // A new launch on the data the last one left (the player data file and its
  // backup), up to its first menu entry.
  void launch() {
    // The files are held in memory because the old game, and its storage with it, is destroyed
    // before the new one exists. Without an old game the list stays empty, and a file that can't
    // be read is skipped.
    std::vector<std::pair<std::string, std::string>> files;
    if (g)
      for (const std::string& name : {save(), Storage::backupName(save())})
        if (auto data = g->storage.read(name)) files.emplace_back(name, *data);
    g.reset();
    // The callback puts the saved files into the new game's folder, so that it starts on them. The
    // seed changes with each launch, so a result can't hang on one random sequence.
    g = std::make_unique<test::TestGame>(++seed, 540, 900, [&](const std::string& dir) {
      for (const auto& [name, data] : files) Storage(dir).write(name, data);
    });
    ASSERT_TRUE(g->runUntilScreen("menu"));
    g->run(1);
  }
  // Another entry to the menu in the same launch.
  void reenter() {
    g->world->goToScreen("game");
    g->run(1);
    g->world->goToScreen("menu");
    g->run(2);
    ASSERT_EQ(g->world->screenName(), "menu");
  }
  std::string save() const { return "aZVR_save.txt"; }
  // Reads the record from storage each time, so it shows what was really saved and not what the
  // game holds in memory. If there is no record the result is a null value, and a comparison of
  // one of its fields with a number fails without a crash.
  nlohmann::json file() const {
    auto record = ProtectedStore(g->storage).load(save());
    return record ? *record : nlohmann::json();
  }
  // A reference from here is good for the current launch only, since launch() destroys the game
  // that owns the object.
  NUXo_rate_init& rate() const { return *g->first<NUXo_rate_init>(); }
  bool asking() const { return g->question.showing(); }
  BoxRect button(bool yes) const {
    auto shown = g->question.shown(g->world->view());
    EXPECT_TRUE(shown);
    // The expectation above doesn't stop the helper, so an empty rectangle stands for a question
    // that isn't shown.
    return shown ? (yes ? shown->yes : shown->no) : BoxRect{};
  }
  void tap(double x, double y) {
    g->press(x, y);
    g->run(1);
    g->release();
    g->run(2);
  }
  void tap(const BoxRect& r) { tap(r.x + r.w / 2, r.y + r.h / 2); }
  void tapRateButton() {
    const auto* b = g->first<o_button_rate>();
    ASSERT_NE(b, nullptr);
    tap(b->x, b->y);
  }
  // Menu entries up to a total of `n` since the fresh install, this launch's
  // first entry counted as done.
  void entriesUpTo(int n) {
    while (rate().rate_count < n) reenter();
  }

  std::uint64_t seed = 20;
  std::unique_ptr<test::TestGame> g;
};

TEST_F(RatePrompt, TheFirstQuestionComesOnTheFifthEntryCountingEveryLaunchAndEachVisitIsSaved) {
  // Each list gives the menu entries per launch and adds up to 5, so the question must come at the
  // same total however the visits are divided.
  const std::vector<std::vector<int>> splits = {{5}, {1, 1, 1, 1, 1}, {2, 3}, {4, 1}};
  for (const auto& split : splits) {
    SCOPED_TRACE(::testing::PrintToString(split));
    g.reset();  // a fresh install
    int entry = 0;
    for (int entries : split) {
      for (int i = 0; i < entries; ++i) {
        if (i == 0)
          launch();
        else
          reenter();
        ++entry;
        SCOPED_TRACE(entry);
        EXPECT_EQ(file()["rate_count"], entry) << "the visit was not saved at once";
        EXPECT_EQ(asking(), entry == 5);
        EXPECT_EQ(rate().dialog_started, entry == 5 ? 1 : 0);
      }
    }
    EXPECT_EQ(g->question.shown(g->world->view())->text,
              "If you like this app please rate us with 5 stars. Thanks!");
    // The handle is stored so that a later answer can be matched to this question.
    EXPECT_EQ(rate().msg, g->question.shown(g->world->view())->handle);
  }
}

TEST_F(RatePrompt, TheCheckerItselfCountsAndSavesTheVisitOnlyWhileAskingIsOn) {
  // Off the menu, so that no save of the menu's own hides a missing one.
  g->world->goToScreen("game");
  g->run(1);
  for (int enabled : {0, 1}) {
    SCOPED_TRACE(enabled);
    rate().rate_enabled = enabled;
    rate().rate_count = 3;
    // Taken from storage before the visit. The 3 set above exists only in memory, while storage
    // still holds an earlier count, so an unwanted save while asking is off would change the
    // record. Comparing the whole record also shows that no other field was touched.
    nlohmann::json expected = file();
    if (enabled) expected["rate_count"] = 4;
    // Creating the checker is the visit itself; it counts and saves on creation, without a step in
    // between.
    g->world->create<NUXo_rate_checker>(0, 0);
    EXPECT_EQ(rate().rate_count, enabled ? 4 : 3);
    EXPECT_EQ(file(), expected);
    EXPECT_FALSE(asking());
  }
}

TEST_F(RatePrompt, AfterANoTheMenuGoesOnAndTheQuestionComesFiveEntriesLater) {
  const struct {
    const char* how;
    std::function<void()> sayNo;
  } ways[] = {
      {"Not now", [this] { tap(button(false)); }},
      {"Back",
       [this] {
         g->key(Key::Back);
         g->run(2);
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    g.reset();
    launch();
    // The launch was the first entry, so this adds four more.
    entriesUpTo(5);
    ASSERT_TRUE(asking());
    w.sayNo();
    EXPECT_FALSE(asking());
    EXPECT_FALSE(g->world->finished()) << "Back reached the menu, which ends the program";
    EXPECT_EQ(g->world->screenName(), "menu");
    // A no resets the count but leaves asking on, which is why the next question takes five full
    // entries again.
    EXPECT_EQ(rate().rate_count, 0);
    EXPECT_EQ(rate().rate_enabled, 1);
    EXPECT_EQ(file()["rate_count"], 0);
    EXPECT_TRUE(g->urls.opened.empty());
    for (int entry = 1; entry <= 5; ++entry) {
      reenter();
      EXPECT_EQ(asking(), entry == 5) << entry;
    }
  }
}

TEST_F(RatePrompt, AfterAYesOrTheRateButtonItNeverAsksAgainAndSavesBeforeTheStoreOpens) {
  const struct {
    const char* how;
    int entriesFirst;
    std::function<void()> act;
  } ways[] = {
      {"Rate now", 5, [this] { tap(button(true)); }},
      {"rate button while counting", 2, [this] { tapRateButton(); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    g.reset();
    launch();
    entriesUpTo(w.entriesFirst);
    nlohmann::json atOpening;
    // Runs at the moment the store page is opened and copies what is in storage then. A save made
    // only afterwards would leave the old values in this copy.
    g->urls.onLaunch = [&](const std::string&) { atOpening = file(); };
    w.act();
    ASSERT_EQ(g->urls.opened, std::vector<std::string>{g->state().rate_page});
    EXPECT_EQ(atOpening["rate_enabled"], 0);
    EXPECT_EQ(atOpening["rate_count"], 0);
    EXPECT_FALSE(asking());

    for (int entry = 0; entry < 12; ++entry) {
      // The seventh entry is a new launch, so the second half proves that the choice is read back
      // from storage and isn't just remembered in memory.
      if (entry == 6)
        launch();
      else
        reenter();
      EXPECT_FALSE(asking()) << entry;
      EXPECT_EQ(rate().rate_count, 0);
    }
    EXPECT_EQ(file()["rate_enabled"], 0);
    EXPECT_EQ(file()["rate_count"], 0);
  }
}

TEST_F(RatePrompt, AQuestionLeftUnansweredComesBackOnTheNextLaunchsFirstEntry) {
  entriesUpTo(5);
  ASSERT_TRUE(asking());
  launch();
  EXPECT_TRUE(asking());
  // The fifth visit was saved and never reset, so the next one makes 6. The question still comes,
  // so it depends on reaching five and not on being exactly at five.
  EXPECT_EQ(rate().rate_count, 6);
  EXPECT_EQ(file()["rate_count"], 6);
}

TEST_F(RatePrompt, OnlyTheAnswerToTheQuestionLastAskedCounts) {
  const struct {
    const char* what;
    bool waiting;
    int handleOffset;  // from msg
    int status;
    int enabled, count;  // afterwards
  } cases[] = {
      {"no question waiting", false, 0, 1, 1, 5},
      {"an older question's yes", true, -1, 1, 1, 5},
      {"the last question's yes", true, 0, 1, 0, 0},
      {"a status other than 1 is a no", true, 0, 2, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NUXo_rate_init& r = rate();
    r.rate_enabled = 1;
    r.rate_count = 5;
    r.dialog_started = c.waiting ? 1 : 0;
    r.msg = 40;
    g->urls.opened.clear();
    g->world->postAnswer(r, AsyncAnswer{"question", 40 + c.handleOffset, c.status, {}});
    g->run(1);
    // Holds for every case, so even an answer with the wrong handle ends the waiting, although it
    // changes neither the count nor the setting.
    EXPECT_EQ(r.dialog_started, 0);
    EXPECT_EQ(r.rate_enabled, c.enabled);
    EXPECT_EQ(r.rate_count, c.count);
    EXPECT_EQ(g->urls.opened.empty(), c.enabled == 1);
  }
}

TEST_F(RatePrompt, WhileTheQuestionShowsTheMenuGetsNoInput) {
  entriesUpTo(5);
  ASSERT_TRUE(asking());
  const auto* play = g->first<o_button_play>();
  const auto* gear = g->first<o_button_gear>();
  ASSERT_TRUE(play && gear);
  // Copied now, because the buttons may be gone by the time the later taps need their places.
  const double gearX = gear->x, gearY = gear->y, playX = play->x, playY = play->y;
  tap(gearX, gearY);
  tap(playX, playY);
  EXPECT_EQ(g->world->screenName(), "menu");
  EXPECT_FALSE(g->world->exists<o_button_sound>());
  EXPECT_TRUE(asking());

  tap(button(false));
  // The same tap as before, now with an effect. This proves that the place was right and that the
  // first one failed because of the question.
  tap(gearX, gearY);
  EXPECT_TRUE(g->world->exists<o_button_sound>()) << "the menu did not get its input back";
}

TEST_F(RatePrompt, AnAnswerGivenWhileTheMenuIsSuspendedWaitsForItToResume) {
  entriesUpTo(5);
  ASSERT_TRUE(asking());
  auto& overlay = g->world->create<Suspender>(0, 0);
  // Suspends the object that waits for the answer, while the question itself can still be tapped.
  g->world->suspendAllBut(overlay);
  tap(button(false));
  g->run(5);
  EXPECT_FALSE(asking());
  // The question has closed, but its answer hasn't been handled: the count is untouched and the
  // prompt still counts as waiting. The answer is held back, not lost, and takes effect in the
  // first step after the resume.
  EXPECT_EQ(rate().rate_count, 5);
  EXPECT_EQ(rate().dialog_started, 1);
  g->world->resumeAll();
  g->run(1);
  EXPECT_EQ(rate().rate_count, 0);
  EXPECT_EQ(file()["rate_count"], 0);
}

}  // namespace
}  // namespace zel
