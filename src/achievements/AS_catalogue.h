#pragma once

#include <string>
#include <vector>

#include "core/game.h"

namespace zel {

// The fixed catalogue of 211 goals in 13 groups. Each group names its goal
// once (category, one-run or all-runs, the id rule, the text templates) and
// lists its rows as target / reward / difficulty; the rows are made in
// group order, and that order breaks ties in activation.
struct AS_group {
  int category;
  int local;
  std::string name;  // "{}" stands for the row's max
  std::string description;
  std::string singularName;  // for a row with max 1, where the group has one
  std::string singularDescription;
  int (*idNumber)(int row);  // the number of the row's id ("ach<n>"), row from 0
  struct Row {
    long long max;
    int reward_amount;
    int difficulty;
  };
  std::vector<Row> rows;
};

const std::vector<AS_group>& AS_catalogue();

// Appends the 211 rows to AS_list, none active, none completed, no progress.
// Saves nothing itself.
void AS_achievement_setup(Game& game);
// The same rows as records, made once; what a damaged file lost is taken
// from them.
const std::vector<AS_record>& AS_catalogue_records();

}  // namespace zel
