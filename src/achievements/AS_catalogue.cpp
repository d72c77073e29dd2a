/*
 * Holds the table of goals and turns each of its rows into an achievement record. The groups are
 * built on first use; eachRow walks them in order, works out each row's id and texts and hands
 * them to a maker, and AS_catalogue_records keeps the results for the life of the process.
 * AS_achievement_setup then copies those records into a game's list, so a game changes its own
 * copies and never the shared ones. Row order carries meaning: it decides the order of the list,
 * and in two groups the ids as well.
 */
#include "achievements/AS_catalogue.h"

#include <algorithm>

#include "achievements/AS_store.h"
#include "core/text.h"

namespace zel {

namespace {

// Ignores the row, so all 48 score goals share one id, as does the first row of the one-run
// paintballs. An id alone therefore does not identify a goal.
int idOne(int) {
  return 1;
}
// Nine groups use this rule, from the life bonuses to the bombs, and the first row of the total
// paintballs gets 11 too.
int idEleven(int) {
  return 11;
}
// One id per row, "ach20" left out.
int idBallsOneRun(int row) {
  // Row 18 gives 19 and row 19 gives 21; the last of the 25 rows, row 24, gives 26. The number
  // follows the position, so a row inserted in the middle shifts the id of each one after it.
  return row < 19 ? row + 1 : row + 2;
}
// "ach11" to "ach14", then "ach15" for the rest.
int idBallsTotal(int row) {
  // Row 3 gives 14, row 4 gives 15, and rows 5 to 16 stay at 15.
  return std::min(11 + row, 15);
}

// Replaces only the first "{}", with plain ungrouped digits: "{} Score" and 1000000 give "1000000
// Score". Text without the mark comes back unchanged.
std::string fill(const std::string& text, long long max) {
  std::string out = text;
  const auto at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(max));
  return out;
}

}  // namespace

const std::vector<AS_group>& AS_catalogue() {
  // Most categories appear twice, first with local 1 for a single game, then with 0 for the total;
  // category 7 has only the total. Within each group, target and difficulty rise from row to row.
  // A group needs the two singular texts only if it has a row with target 1.
  static const std::vector<AS_group> groups = {
      {8,
       1,
       "{} Score",
       "Get {} score in one game",
       "",
       "",
       idOne,
       {{100, 1, 1},      {1000, 5, 2},     {2500, 5, 3},     {5000, 5, 4},     {7500, 5, 5},
        {10000, 10, 6},   {12500, 10, 7},   {15000, 10, 8},   {17500, 10, 9},   {20000, 10, 10},
        {22500, 15, 11},  {25000, 15, 12},  {27500, 15, 13},  {30000, 15, 14},  {35000, 20, 15},
        {40000, 20, 16},  {45000, 20, 17},  {50000, 20, 18},  {100000, 25, 19}, {150000, 25, 22},
        {200000, 25, 26}, {250000, 25, 30}, {500000, 25, 40}, {1000000, 30, 50}}},
      {8,
       0,
       "{} Total Score",
       "Get {} score in total",
       "",
       "",
       idOne,
       {{10000, 5, 1},       {100000, 10, 3},     {250000, 15, 5},     {500000, 20, 7},
        {750000, 25, 9},     {1000000, 30, 11},   {1250000, 35, 13},   {1500000, 40, 15},
        {1750000, 45, 17},   {2000000, 50, 19},   {2250000, 55, 21},   {2500000, 60, 23},
        {2750000, 65, 25},   {3000000, 70, 27},   {3500000, 75, 29},   {4000000, 80, 31},
        {4500000, 85, 33},   {5000000, 90, 35},   {10000000, 95, 37},  {15000000, 100, 39},
        {20000000, 110, 41}, {25000000, 120, 43}, {50000000, 130, 45}, {100000000, 150, 47}}},
      {1,
       1,
       "{} Paintballs",
       "{} Paintballs slashed in one game",
       "",
       "",
       idBallsOneRun,
       {{10, 5, 1},     {20, 5, 2},     {30, 5, 3},     {40, 5, 4},     {50, 5, 5},
        {60, 10, 6},    {70, 10, 7},    {80, 10, 8},    {90, 10, 9},    {100, 10, 10},
        {150, 15, 11},  {200, 15, 12},  {250, 15, 13},  {300, 15, 14},  {350, 15, 15},
        {400, 20, 17},  {500, 20, 20},  {1000, 20, 22}, {1500, 20, 24}, {2000, 20, 26},
        {2500, 25, 28}, {3000, 25, 30}, {3500, 25, 32}, {4000, 25, 34}, {5000, 25, 36}}},
      {1,
       0,
       "{} Paintballs",
       "{} Paintballs slashed in total",
       "",
       "",
       idBallsTotal,
       {{50, 5, 1},
        {100, 5, 2},
        {200, 10, 3},
        {500, 15, 4},
        {1000, 20, 5},
        {1500, 25, 6},
        {2000, 30, 7},
        {2500, 35, 8},
        {5000, 40, 9},
        {7500, 45, 10},
        {10000, 50, 12},
        {15000, 55, 15},
        {20000, 60, 20},
        {25000, 65, 25},
        {30000, 70, 30},
        {40000, 75, 35},
        {50000, 80, 40}}},
      {2,
       1,
       "{} Life bonuses",
       "Collect {} Life bonuses in one game",
       "{} Life bonus",
       "Collect {} Life bonus in one game",
       idEleven,
       {{1, 5, 1},
        {2, 5, 3},
        {3, 5, 5},
        {5, 5, 7},
        {10, 5, 9},
        {15, 10, 12},
        {20, 15, 15},
        {25, 20, 20},
        {50, 25, 25},
        {75, 30, 30}}},
      {2,
       0,
       "{} Life bonuses",
       "Collect {} Life bonuses in total",
       "",
       "",
       idEleven,
       {{5, 5, 1},
        {25, 10, 2},
        {50, 15, 3},
        {100, 20, 4},
        {250, 25, 8},
        {500, 30, 12},
        {1000, 35, 16},
        {1500, 40, 20},
        {2000, 45, 25},
        {5000, 50, 35}}},
      {3,
       1,
       "{} Score bonuses",
       "Collect {} Score bonuses in one game",
       "{} Score bonus",
       "Collect {} Score bonus in one game",
       idEleven,
       {{1, 5, 1},
        {2, 5, 3},
        {3, 5, 5},
        {5, 5, 7},
        {10, 5, 9},
        {15, 10, 12},
        {20, 15, 15},
        {25, 20, 20},
        {50, 25, 25},
        {75, 30, 30}}},
      {3,
       0,
       "{} Score bonuses",
       "Collect {} Score bonuses in total",
       "",
       "",
       idEleven,
       {{5, 5, 1},
        {25, 10, 2},
        {50, 15, 3},
        {100, 20, 4},
        {250, 25, 8},
        {500, 30, 12},
        {1000, 35, 16},
        {1500, 40, 20},
        {2000, 45, 25},
        {5000, 50, 35}}},
      {5,
       1,
       "{} Stars",
       "Collect {} Stars in one game",
       "{} Star",
       "Collect {} Star in one game",
       idEleven,
       {{1, 5, 1},     {2, 5, 2},     {3, 5, 3},    {5, 5, 4},    {10, 5, 5},   {15, 10, 6},
        {20, 10, 7},   {25, 10, 8},   {30, 10, 9},  {35, 10, 10}, {40, 15, 12}, {45, 15, 14},
        {50, 15, 16},  {60, 15, 18},  {70, 15, 20}, {80, 20, 22}, {90, 20, 24}, {100, 20, 26},
        {150, 20, 30}, {200, 20, 35}, {250, 25, 40}}},
      {5,
       0,
       "{} Stars",
       "Collect {} Stars in total",
       "",
       "",
       idEleven,
       {{5, 5, 1},
        {25, 5, 2},
        {50, 10, 3},
        {100, 15, 4},
        {250, 20, 5},
        {500, 25, 6},
        {1000, 30, 7},
        {1500, 35, 8},
        {2000, 40, 9},
        {2500, 45, 10},
        {5000, 50, 15},
        {10000, 55, 20},
        {15000, 60, 25},
        {20000, 65, 30},
        {25000, 70, 35},
        {50000, 75, 40},
        {100000, 80, 45}}},
      {4,
       1,
       "{} Balls dropped",
       "Drop {} balls in one game",
       "{} Ball dropped",
       "Drop {} ball in one game",
       idEleven,
       {{1, 5, 1},
        {2, 5, 2},
        {3, 5, 3},
        {5, 5, 4},
        {10, 5, 5},
        {15, 10, 6},
        {20, 10, 7},
        {25, 10, 8},
        {30, 10, 9},
        {35, 10, 10},
        {50, 15, 11},
        {100, 20, 15},
        {150, 25, 20},
        {200, 30, 25},
        {250, 35, 30}}},
      {4,
       0,
       "{} Balls dropped",
       "Drop {} balls in total",
       "",
       "",
       idEleven,
       {{5, 5, 1},
        {25, 5, 2},
        {50, 5, 3},
        {100, 10, 4},
        {150, 10, 5},
        {200, 10, 6},
        {250, 15, 7},
        {500, 20, 10},
        {1000, 25, 15},
        {1500, 30, 20},
        {2000, 35, 25},
        {2500, 40, 30},
        {3000, 45, 35},
        {5000, 50, 40},
        {10000, 55, 45}}},
      {7,
       0,
       "{} Bombs exploded",
       "Explode {} Bombs in total",
       "",
       "",
       idEleven,
       {{5, 5, 1},
        {15, 10, 5},
        {30, 20, 9},
        {50, 30, 13},
        {100, 50, 17},
        {150, 60, 21},
        {250, 70, 25},
        {500, 80, 30},
        {1000, 90, 35},
        {1500, 100, 40},
        {2000, 110, 45},
        {2500, 120, 50},
        {5000, 150, 55}}},
  };
  return groups;
}

namespace {

// Calls `make` with the fields of every row, in catalogue order.
template <class Make>
void eachRow(Make make) {
  // Groups in table order, then rows within the group: the records, and so a new AS_list, come out
  // in exactly this order.
  for (const AS_group& g : AS_catalogue()) {
    for (std::size_t i = 0; i < g.rows.size(); ++i) {
      const AS_group::Row& r = g.rows[i];
      // Target 1 in the one-game stars group gives "1 Star" and "Collect 1 Star in one game".
      // Where the singular name is empty the plural texts are used, even for 1.
      const bool singular = r.max == 1 && !g.singularName.empty();
      const std::string id = labelled("ach", g.idNumber(static_cast<int>(i)));
      make(id, fill(singular ? g.singularName : g.name, r.max),
           fill(singular ? g.singularDescription : g.description, r.max),
           static_cast<double>(r.max), g.local, g.category, r.reward_amount, r.difficulty);
    }
  }
}

}  // namespace

// Only appends and never clears, so the list must be empty beforehand: a second call on the same
// game would leave 422 goals.
void AS_achievement_setup(Game& game) {
  // Copies of the rows made once: every start-up of a re-simulation makes the
  // catalogue, and building each record's fields anew is most of its cost.
  for (const AS_record& r : AS_catalogue_records()) game.state.AS_list.push_back(r);
}

const std::vector<AS_record>& AS_catalogue_records() {
  // The language runs this initialiser once even if several threads arrive together; afterwards
  // the list is only read.
  static const std::vector<AS_record> records = [] {
    std::vector<AS_record> out;
    // The parameters match eachRow's call by position. Local comes before category here, the
    // reverse of their order in AS_group, and as both are int a swap would compile unnoticed. The
    // same holds for reward and difficulty.
    eachRow([&](const std::string& id, const std::string& name, const std::string& description,
                double max, int local, int category, int reward, int difficulty) {
      // Only the catalogue fields vary; the constant arguments are the same for each row, so all
      // goals start out in the same state.
      out.push_back(AS_make_record(id, name, description, max, 0, local, category, reward,
                                   difficulty, 0, 0, 0, "", nullptr));
    });
    return out;
  }();
  return records;
}

}  // namespace zel
