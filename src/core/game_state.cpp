/*
 * Answers lookups over the achievement records and writes the game state out as JSON. withCategory
 * sorts record positions by category, inPlayWithCategory filters those lists, and progressOf keeps
 * pointers to fields inside the records; each builds its table at the first call and reuses it
 * while its flag stands. A change to the list clears all three flags, while handing out a record
 * for general writing leaves the category lists standing.
 */
#include "core/game_state.h"

namespace zel {

nlohmann::json toJson(Color c) {
  return nlohmann::json::array({c.r, c.g, c.b});
}

const std::vector<std::uint32_t>* AS_records::withCategory(int category) const {
  if (category < 0 || category >= kIndexedCategories) return nullptr;
  if (!indexed_) {
    byCategory_.assign(kIndexedCategories, {});
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const AS_record& r = items_[i];
      if (!r.is_object()) continue;
      const auto it = r.find("category");
      if (it == r.end() || !it->is_number()) continue;
      // Read as a double, 3 and 3.0 both land in list 3, while 2.5 casts back to 2 and is left
      // out. The range tests come before the cast, which is undefined for a number too large for
      // an int.
      const double c = it->get<double>();
      // Only a whole number in range can equal a category asked for.
      if (c >= 0 && c < kIndexedCategories && c == static_cast<double>(static_cast<int>(c)))
        byCategory_[static_cast<std::size_t>(c)].push_back(static_cast<std::uint32_t>(i));
    }
    indexed_ = true;
  }
  return &byCategory_[static_cast<std::size_t>(category)];
}

const ProgressFields<const AS_record>& AS_records::progressOf(std::size_t i) const {
  if (!progressKnown_) {
    progress_.clear();
    progress_.reserve(items_.size());
    // Non-objects get an entry too, with four nulls, so that place i here is record i. The caller
    // keeps i below size().
    for (const AS_record& r : items_) progress_.push_back(progressFields(r));
    progressKnown_ = true;
  }
  return progress_[i];
}

namespace {

// A boolean or a string does not match: true is not 1 here, and a missing key is not 0.
bool numberIs(const AS_record& r, const char* key, double value) {
  const auto it = r.find(key);
  return it != r.end() && it->is_number() && it->get<double>() == value;
}

}  // namespace

const std::vector<std::uint32_t>* AS_records::inPlayWithCategory(int category) const {
  const std::vector<std::uint32_t>* all = withCategory(category);
  if (!all) return nullptr;
  // withCategory has to run before this, since the loop reads byCategory_.
  if (!inPlayIndexed_) {
    inPlayByCategory_.assign(kIndexedCategories, {});
    for (std::size_t c = 0; c < byCategory_.size(); ++c)
      for (const std::uint32_t i : byCategory_[c])
        if (numberIs(items_[i], "completed", 0) && numberIs(items_[i], "active", 1))
          inPlayByCategory_[c].push_back(i);
    inPlayIndexed_ = true;
  }
  return &inPlayByCategory_[static_cast<std::size_t>(category)];
}

nlohmann::json toJson(const GameState& s) {
  nlohmann::json j;
  j["gameMode"] = s.gameMode;
  j["playerScore"] = s.playerScore;
  j["playerLives"] = s.playerLives;
  j["game_stars"] = s.game_stars;
  j["continue_cost"] = s.continue_cost;
  j["pause"] = s.pause;
  j["num_stars"] = s.num_stars;
  j["highScoreC"] = s.highScoreC;
  j["highScoreZ"] = s.highScoreZ;
  j["highScoreR"] = s.highScoreR;
  j["ball_pattern"] = s.ball_pattern;
  j["purchased_balls"] = s.purchased_balls;
  j["sound"] = s.sound;
  j["saveFileName"] = s.saveFileName;
  j["rate_page"] = s.rate_page;
  j["pub_location"] = s.pub_location;
  j["facebook_page"] = s.facebook_page;
  j["twitter_page"] = s.twitter_page;
  j["back_color1"] = toJson(s.back_color1);
  j["back_color2"] = toJson(s.back_color2);
  j["between_colors"] = s.between_colors;
  j["bLeftX"] = s.bLeftX;
  j["bRightX"] = s.bRightX;
  j["bUpY"] = s.bUpY;
  j["bDownY"] = s.bDownY;
  j["bWidth"] = s.bWidth;
  j["bHeight"] = s.bHeight;
  j["house_showed"] = s.house_showed;
  j["AS_list"] = s.AS_list;
  return j;
}

}  // namespace zel
