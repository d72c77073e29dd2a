// The table of modes: the names files and servers keep, the order on screen,
// and every place that lists modes reading it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/modes.h"
#include "replay/replay_shelf.h"

namespace zel {
namespace {

// What stored files, replays and the score server hold, pinned: a row
// edited by mistake would orphan every player's best or board.
TEST(Modes, KeepTheNamesAndNumbersFilesHold) {
  const struct {
    int number;
    const char* name;
    const char* board;
    long long GameState::*best;
  } stored[] = {
      {0, "classic", "zelvoro_leaderboard_classic", &GameState::highScoreC},
      {1, "kamikaze", "zelvoro_leaderboard_kamikaze", &GameState::highScoreZ},
      {2, "rush", "zelvoro_leaderboard_rush", &GameState::highScoreR},
  };
  ASSERT_EQ(kModeCount, 3);
  for (const auto& s : stored) {
    SCOPED_TRACE(s.name);
    const ModeInfo* m = modeNumbered(s.number);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->fileName, s.name);
    EXPECT_STREQ(m->board, s.board);
    EXPECT_EQ(m->best, s.best);
  }
  EXPECT_EQ(modeNumbered(3), nullptr);
  EXPECT_EQ(modeNumbered(-1), nullptr);
  EXPECT_EQ(modeNumbersText(), "0, 1 or 2");
}

// On screen Rush comes before Kamikaze, which it unlocks.
TEST(Modes, AreShownInTheOrderTheyUnlock) {
  std::set<std::string> names, boards, files;
  const ModeInfo* before = nullptr;
  for (const ModeInfo& m : kModes) {
    EXPECT_TRUE(names.insert(m.name).second);
    EXPECT_TRUE(boards.insert(m.board).second);
    EXPECT_TRUE(files.insert(m.fileName).second);
    if (before) {
      EXPECT_GT(m.buttonX, before->buttonX);
      EXPECT_EQ(m.unlockBest, before->best) << m.name << " is unlocked by the mode before it";
    }
    before = &m;
  }
  EXPECT_STREQ(kModes[0].name, "Classic");
  EXPECT_STREQ(kModes[1].name, "Rush");
  EXPECT_STREQ(kModes[2].name, "Kamikaze");
}

// A replay's file name says its mode, and reads back as it.
TEST(Modes, NameTheirReplaysOnTheShelf) {
  for (const ModeInfo& m : kModes) {
    const std::string name = "20261201-100000-" + ReplayShelf::modeName(m.number) + "-120.replay";
    const auto e = ReplayShelf::parseName(name);
    ASSERT_TRUE(e) << name;
    EXPECT_EQ(e->mode, m.number);
  }
  EXPECT_FALSE(ReplayShelf::parseName("20261201-100000-mode7-120.replay"));
}

}  // namespace
}  // namespace zel
