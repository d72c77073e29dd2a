#include "achievements/AS_progress.h"

namespace zel {

namespace {

// True when the record has a numeric field `key` equal to `value`. A record
// that did not read back from the file has no fields and fails every test,
// so the rules below skip it.
bool fieldIs(const AS_record& rec, const char* key, double value) {
  if (!rec.is_object()) return false;
  auto it = rec.find(key);
  return it != rec.end() && it->is_number() && it->get<double>() == value;
}

bool inPlay(const AS_record& rec) {
  return fieldIs(rec, "completed", 0) && fieldIs(rec, "active", 1);
}

}  // namespace

void AS_increase_values(Game& game, int category, long long amount) {
  for (AS_record& rec : game.state.AS_list) {
    if (!fieldIs(rec, "category", category) || !inPlay(rec)) continue;
    auto it = rec.find("act_val");
    // Progress is never capped here: the completion check compares it with max.
    if (it == rec.end() || !it->is_number()) continue;  // a record without progress is skipped
    if (it->is_number_float())
      *it = it->get<double>() + static_cast<double>(amount);
    else
      *it = it->get<long long>() + amount;
  }
}

void AS_reset_locals(Game& game) {
  // A reached one-run goal that is not yet claimed is completed and keeps its progress.
  for (AS_record& rec : game.state.AS_list)
    if (fieldIs(rec, "local", 1) && inPlay(rec)) rec["act_val"] = 0;
}

}  // namespace zel
