#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/game_state.h"

namespace zel {

// The 14 fields of an achievement record, in the order a record is made and
// written to the file.
inline constexpr std::array<const char*, 14> kAchievementFields = {
    "id",     "name",     "description",   "max",        "act_val",
    "local",  "category", "reward_amount", "difficulty", "completed",
    "active", "icon",     "store_id",      "script"};

// The numeric field `key` of a record, or none when the record lacks it or
// holds something else there. A record that did not read back from the file
// has no fields, so every rule that asks for one skips it.
inline std::optional<double> numberField(const AS_record& rec, const char* key) {
  if (!rec.is_object()) return std::nullopt;
  const auto it = rec.find(key);
  if (it == rec.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// True when the record has the numeric field `key` equal to `value`.
inline bool fieldIs(const AS_record& rec, const char* key, double value) {
  const auto v = numberField(rec, key);
  return v && *v == value;
}

// The text field `key`, or none.
inline std::optional<std::string> textField(const AS_record& rec, const char* key) {
  if (!rec.is_object()) return std::nullopt;
  const auto it = rec.find(key);
  if (it == rec.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// True when `v` is a number equal to `value` (fieldIs on a found field).
inline bool numberIs(const AS_record* v, double value) {
  return v && v->is_number() && v->get<double>() == value;
}

// A goal in play: active and not yet reached.
inline bool inPlay(const ProgressFields<const AS_record>& f) {
  return numberIs(f.completed, 0) && numberIs(f.active, 1);
}
inline bool inPlay(const AS_record& rec) {
  return inPlay(progressFields(rec));
}
// The same for record i of the list, from the fields it keeps.
inline bool inPlay(const AS_records& list, std::size_t i) {
  return inPlay(list.progressOf(i));
}

// A number as a record stores it: whole values as whole numbers, so the file
// shows "100", not "100.0".
inline nlohmann::json recordNumber(double v) {
  if (v > -9e15 && v < 9e15 && v == static_cast<double>(static_cast<long long>(v)))
    return static_cast<long long>(v);
  return v;
}

}  // namespace zel
