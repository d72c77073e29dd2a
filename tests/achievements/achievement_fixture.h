/*
 * Supplies the data achievement tests start from: one hand-made record, the list that set-up
 * leaves in a new game, and a callback that puts files into a data folder. A small counter for
 * matching lines completes it.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "achievements/AS_catalogue.h"
#include "achievements/AS_controler.h"
#include "achievements/AS_store.h"
#include "support/test_world.h"

namespace zel::test {

// A record of the catalogue's shape with the given rule fields.
inline AS_record goalRecord(int category, double max, double act_val, int active, int completed,
                            double difficulty = 1, int local = 0, int reward = 5,
                            const std::string& name = "goal") {
  // Each record gets the same id, so a test with several goals has to tell them apart by name or
  // position.
  return {{"id", "ach11"},
          {"name", name},
          {"description", "Do " + name},
          {"max", recordNumber(max)},
          {"act_val", recordNumber(act_val)},
          {"local", local},
          {"category", category},
          {"reward_amount", reward},
          {"difficulty", recordNumber(difficulty)},
          {"completed", completed},
          {"active", active},
          {"icon", 0},
          {"store_id", ""},
          {"script", nullptr}};
}

// The fresh catalogue, nothing active.
inline std::vector<AS_record> freshCatalogue() {
  // The list is returned by value, so it outlives this local game.
  TestGame g;
  AS_init(*g.game);
  AS_achievement_setup(*g.game);
  return g.state().AS_list;
}

// Writes `bytes` as a file of the data folder before start-up reads it.
inline std::function<void(const std::string&)> plant(
    std::vector<std::pair<std::string, std::string>> files) {
  // The callback holds its own copy of the files and stops at the first failed write.
  return [files](const std::string& dir) {
    Storage s(dir);
    for (const auto& [name, bytes] : files) ASSERT_TRUE(s.write(name, bytes)) << name;
  };
}

// Only whole lines count, not lines that merely contain the text.
inline int countLines(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace zel::test
