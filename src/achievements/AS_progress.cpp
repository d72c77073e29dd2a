#include "achievements/AS_progress.h"

#include <utility>

#include "achievements/AS_controler.h"
#include "achievements/AS_notification.h"
#include "achievements/AS_store.h"

namespace zel {

void AS_increase_values(Game& game, int category, long long amount) {
  AS_records& list = game.state.AS_list;
  auto add = [&](AS_record& rec) {
    const ProgressFields<AS_record> f = progressFields(rec);
    if (!numberIs(f.category, category) || !numberIs(f.completed, 0) || !numberIs(f.active, 1))
      return;
    AS_record* v = f.act_val;
    if (!v || !v->is_number()) return;  // a record without progress is skipped
    if (v->is_number_float())
      *v = v->get<double>() + static_cast<double>(amount);
    else
      *v = v->get<long long>() + amount;
  };
  // Called for every slash and score: only the records of the category in play.
  if (const auto* places = list.inPlayWithCategory(category)) {
    for (const std::uint32_t i : *places) add(list.forProgress(i));
  } else {
    for (AS_record& rec : list) add(rec);
  }
}

namespace {

bool reached(const AS_record& rec) {
  const auto act = numberField(rec, "act_val");
  const auto max = numberField(rec, "max");
  return act && max && textField(rec, "name") && *act >= *max;
}

}  // namespace

void AS_reset_locals(Game& game) {
  // A one-run goal reached in the run's last steps, before the periodic
  // check came, was still reached: it is marked now rather than wiped.
  bool reachedAny = false;
  for (const AS_record& rec : std::as_const(game.state.AS_list))
    reachedAny = reachedAny || (fieldIs(rec, "local", 1) && inPlay(rec) && reached(rec));
  if (reachedAny && game.rules.runEndMarksGoals) AS_update_system(game);
  // A reached one-run goal that is not yet claimed is completed and keeps its progress.
  for (AS_record& rec : game.state.AS_list)
    if (fieldIs(rec, "local", 1) && inPlay(rec)) rec["act_val"] = 0;
}

void AS_update_system(Game& game) {
  AS_records& list = game.state.AS_list;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // By index: a script may do anything, but the list keeps its records.
    // Looked at without writing, so the records in play stay known.
    if (!inPlay(std::as_const(list), i) || !reached(std::as_const(list)[i])) continue;
    AS_record& rec = list[i];
    const auto name = textField(rec, "name");
    rec["completed"] = 1;
    game.world.create<AS_notification>(AS_notification::kX, AS_notification::kStartY).text = *name;
    AS_save(game);
    const auto script = textField(rec, "script");
    if (!script) continue;
    auto* ctl = game.world.first<AS_controler>();
    if (ctl && ctl->scripts.count(*script)) {
      const auto action = ctl->scripts.at(*script);  // a copy: the action may change the table
      action(game, rec);
    } else {
      game.world.services().log->line("achievement script not known: " + *script);
    }
  }
}

AS_record* AS_activate_easiest_achievement(Game& game) {
  double best = 1000000;
  AS_record* chosen = nullptr;
  for (AS_record& rec : game.state.AS_list) {
    if (!fieldIs(rec, "completed", 0) || !fieldIs(rec, "active", 0)) continue;
    const auto d = numberField(rec, "difficulty");
    // Strictly smaller: among equal difficulties the earliest record wins.
    if (d && *d < best) {
      best = *d;
      chosen = &rec;
    }
  }
  if (chosen) (*chosen)["active"] = 1;
  return chosen;
}

bool AS_check_is_any_completed(Game& game) {
  for (const AS_record* rec : AS_find_achievements(game, "active", 1))
    if (fieldIs(*rec, "completed", 1)) return true;
  return false;
}

}  // namespace zel
