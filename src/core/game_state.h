#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/color.h"

namespace zel {

inline constexpr int kPatternCount = 13;  // ball patterns 0..12
inline constexpr double kCanvasWidth = 768;
inline constexpr double kCanvasHeight = 1280;  // H, the canvas height every layout uses

// Game modes (gameMode).
inline constexpr int kModeClassic = 0;
inline constexpr int kModeKamikaze = 1;
inline constexpr int kModeRush = 2;

// An achievement record: string-keyed fields. The records and their fields
// come with the achievement store; until then AS_list stays empty.
using AS_record = nlohmann::json;

// The fields the progress rules read on every slash and score, found in one
// walk: act_val, active, category and completed, each null when missing. A
// record keeps its keys sorted and all four begin with 'a' or 'c', so the
// walk stops at the first key past 'c'; one comparison names each key.
template <class Record>  // AS_record, or const AS_record
struct ProgressFields {
  Record* act_val = nullptr;
  Record* active = nullptr;
  Record* category = nullptr;
  Record* completed = nullptr;
};

template <class Record>
ProgressFields<Record> progressFields(Record& rec) {
  ProgressFields<Record> f;
  if (!rec.is_object()) return f;
  for (auto it = rec.begin(); it != rec.end(); ++it) {
    const std::string& k = it.key();
    if (!k.empty() && k[0] > 'c') break;
    Record** slot = k.size() == 7 && k == "act_val"     ? &f.act_val
                    : k.size() == 6 && k == "active"    ? &f.active
                    : k.size() == 8 && k == "category"  ? &f.category
                    : k.size() == 9 && k == "completed" ? &f.completed
                                                        : nullptr;
    if (slot) *slot = &*it;
  }
  return f;
}

// The records in their order: a vector that also keeps which records hold
// each whole category, rebuilt after any change to the list itself, since
// progress is added by category on every slash and score. A record's
// category is set before it joins the list and never written after.
// Of each category it also keeps the records in play (active 1 and
// completed 0, as numbers), the only ones progress goes to: taken again
// after any access that may write a record (the non-const ones), except
// forProgress, so a reference for writing is not kept across a report.
class AS_records {
 public:
  using iterator = std::vector<AS_record>::iterator;
  using const_iterator = std::vector<AS_record>::const_iterator;
  static constexpr int kIndexedCategories = 256;

  AS_records() = default;
  // A copy finds its own fields: the kept ones point into the original.
  AS_records(const AS_records& o) : items_(o.items_) {}
  AS_records(AS_records&& o) noexcept : items_(std::move(o.items_)) { o.changed(); }
  AS_records& operator=(const AS_records& o) {
    items_ = o.items_;
    changed();
    return *this;
  }
  AS_records& operator=(AS_records&& o) noexcept {
    items_ = std::move(o.items_);
    changed();
    o.changed();
    return *this;
  }
  AS_records(std::initializer_list<AS_record> records) : items_(records) {}
  AS_records(std::vector<AS_record> records) : items_(std::move(records)) {}
  AS_records& operator=(std::vector<AS_record> records) {
    items_ = std::move(records);
    changed();
    return *this;
  }
  AS_records& operator=(std::initializer_list<AS_record> records) {
    items_ = records;
    changed();
    return *this;
  }

  operator const std::vector<AS_record>&() const { return items_; }
  const std::vector<AS_record>& items() const { return items_; }

  iterator begin() {
    touched();
    return items_.begin();
  }
  iterator end() {
    touched();
    return items_.end();
  }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  AS_record* data() {
    touched();
    return items_.data();
  }
  const AS_record* data() const { return items_.data(); }
  AS_record& operator[](std::size_t i) {
    touched();
    return items_[i];
  }
  const AS_record& operator[](std::size_t i) const { return items_[i]; }
  AS_record& at(std::size_t i) {
    touched();
    return items_.at(i);
  }
  const AS_record& at(std::size_t i) const { return items_.at(i); }
  // A record to add progress to: only its act_val is written, so the
  // records in play stay as they were.
  AS_record& forProgress(std::size_t i) { return items_[i]; }

  void push_back(AS_record r) {
    items_.push_back(std::move(r));
    changed();
  }
  void clear() {
    items_.clear();
    changed();
  }
  void shrink_to_fit() { items_.shrink_to_fit(); }

  // The places of the records whose category is the number `category`, in
  // order; for a category outside 0..kIndexedCategories-1, null (walk them all).
  const std::vector<std::uint32_t>* withCategory(int category) const;
  // Of those, the ones in play, in order.
  const std::vector<std::uint32_t>* inPlayWithCategory(int category) const;
  // Record i's progress fields (progressFields), kept from one walk of the
  // records to the next access that may write one: writing a value in place
  // (forProgress) keeps them, only a new or removed key moves one.
  const ProgressFields<const AS_record>& progressOf(std::size_t i) const;

  friend bool operator==(const AS_records& a, const AS_records& b) { return a.items_ == b.items_; }
  friend bool operator==(const AS_records& a, const std::vector<AS_record>& b) {
    return a.items_ == b;
  }

 private:
  void changed() { indexed_ = inPlayIndexed_ = progressKnown_ = false; }
  void touched() { inPlayIndexed_ = progressKnown_ = false; }
  std::vector<AS_record> items_;
  mutable std::vector<std::vector<std::uint32_t>> byCategory_;
  mutable bool indexed_ = false;
  mutable std::vector<std::vector<std::uint32_t>> inPlayByCategory_;
  mutable bool inPlayIndexed_ = false;
  mutable std::vector<ProgressFields<const AS_record>> progress_;
  mutable bool progressKnown_ = false;
};

inline void to_json(nlohmann::json& j, const AS_records& r) {
  j = r.items();
}

// The program-wide values every screen shares, by their names. Start-up
// (o_init) gives each its start value; the comments say who changes it.
struct GameState {
  // The current run.
  int gameMode = kModeClassic;
  long long playerScore = 0;
  int playerLives = 3;
  long long game_stars = 0;
  long long continue_cost = 0;
  int pause = 0;

  // The player (kept in the player data file).
  long long num_stars = 0;
  long long highScoreC = 0;
  long long highScoreZ = 0;
  long long highScoreR = 0;
  int ball_pattern = 0;
  std::array<int, kPatternCount> purchased_balls{1};
  int sound = 1;

  // Settings chosen at start-up.
  std::string saveFileName;
  std::string rate_page;
  std::string pub_location;
  std::string facebook_page;
  std::string twitter_page;

  // The drifting background colour.
  Color back_color1;
  Color back_color2;
  double between_colors = 0;

  // The visible area, set by the display fitting.
  double bLeftX = 0;
  double bRightX = 0;
  double bUpY = 0;
  double bDownY = 0;
  double bWidth = 0;
  double bHeight = 0;

  int house_showed = 0;
  AS_records AS_list;
};

nlohmann::json toJson(const GameState& s);
nlohmann::json toJson(Color c);

}  // namespace zel
