// The achievement records of the game (AS_list): made, found, changed, and
// kept in AS_zelvoro.dat and its backup. Loading picks what to trust of a
// damaged file (the file, its backup, else what either still holds, matched
// to the catalogue); the text form is AS_file.cpp, the matching
// AS_restore.cpp.
#include "achievements/AS_store.h"

#include <filesystem>

#include "achievements/AS_catalogue.h"
#include "achievements/AS_controler.h"
#include "core/debug_log.h"
#include "core/player_data.h"

namespace zel {

namespace {

// The file's bytes: nothing when it is missing or not a plain file, none
// when it cannot be read or is too large to be ours (refused unread).
std::optional<std::string> readFile(const Storage& storage, const std::string& name) {
  if (!storage.exists(name)) return std::nullopt;
  std::error_code ec;
  const auto size = std::filesystem::file_size(storage.path(name), ec);
  if (ec || size > as_file::kMaxFileBytes) return std::string();
  return storage.read(name).value_or(std::string());
}

// A whole file is loaded as it is, unless it holds only catalogue rows in
// catalogue order and lacks some: one cut at a line's end, which reads
// back whole. The rows it lost come back from the catalogue.
std::vector<AS_record> withLostRows(std::vector<AS_record> records, Log& log) {
  const std::vector<AS_record>& catalogue = AS_catalogue_records();
  if (records.size() >= catalogue.size()) return records;  // none can be missing
  as_file::Restored r = as_file::restore(records, catalogue);
  if (!r.onlyCatalogueRows) return records;
  log.line("achievement file cut short: " + std::to_string(catalogue.size() - records.size()) +
           " goals made again from the catalogue");
  return std::move(r.records);
}

std::string fieldText(const AS_record& rec, const char* key) {
  if (!rec.is_object()) return "";
  const auto it = rec.find(key);
  if (it == rec.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return numberText(it->get<double>());
  return it->dump();
}

}  // namespace

void AS_init(Game& game) {
  game.state.AS_list.clear();
}

AS_record AS_make_record(const std::string& id, const std::string& name,
                         const std::string& description, double max, double act_val, int local,
                         int category, double reward_amount, double difficulty, int completed,
                         int active, double icon, const std::string& store_id,
                         const nlohmann::json& script) {
  AS_record r = AS_record::object();
  r["id"] = id;
  r["name"] = name;
  r["description"] = description;
  r["max"] = recordNumber(max);
  r["act_val"] = recordNumber(act_val);
  r["local"] = local;
  r["category"] = category;
  r["reward_amount"] = recordNumber(reward_amount);
  r["difficulty"] = recordNumber(difficulty);
  r["completed"] = completed;
  r["active"] = active;
  r["icon"] = recordNumber(icon);
  r["store_id"] = store_id;
  r["script"] = script;
  return r;
}

void AS_create_achievement(Game& game, const std::string& id, const std::string& name,
                           const std::string& description, double max, double act_val, int local,
                           int category, double reward_amount, double difficulty, int completed,
                           int active, double icon, const std::string& store_id,
                           const nlohmann::json& script) {
  game.state.AS_list.push_back(AS_make_record(id, name, description, max, act_val, local, category,
                                              reward_amount, difficulty, completed, active, icon,
                                              store_id, script));
}

namespace {

// What every save of the store ends with.
void saved(Game& game, bool ok) {
  game.world.services().log->line(ok ? "achievements saved"
                                     : "achievements not saved: the data folder cannot be written");
  if (auto* ctl = game.world.first<AS_controler>())
    ctl->timer[AS_controler::kSaveTimer] = AS_controler::kSaveSteps;
}

}  // namespace

void AS_save(Game& game) {
  bool ok = false;
  if (const Storage* storage = game.world.services().storage) {
    // Where nothing is kept (a re-simulation), the file is not even encoded.
    ok = storage->isNowhere() ||
         storage->writeWithBackup(kAchievementFile, as_file::encodeFile(game.state.AS_list));
  }
  saved(game, ok);
}

void AS_save_with_player_data(Game& game) {
  const Storage* storage = game.world.services().storage;
  const auto player = storage && !storage->isNowhere() ? NUX_data_bytes(game) : std::nullopt;
  if (!player) {  // nothing is kept, or there is no player data to save
    AS_save(game);
    NUX_save_data(game);
    return;
  }
  saved(game, storage->writeTogether({{kAchievementFile, as_file::encodeFile(game.state.AS_list)},
                                      {game.state.saveFileName, *player}}));
}

namespace {

// Loads the file's goals into AS_list: what AS_load says of them, before
// their texts are mended.
int loadRecords(Game& game) {
  const Storage* storage = game.world.services().storage;
  if (!storage) return -1;
  const auto main = readFile(*storage, kAchievementFile);
  if (!main) return -1;  // deleting the file starts the goals afresh, as on a first launch
  Log& log = *game.world.services().log;
  AS_records& list = game.state.AS_list;
  as_file::Decoded decoded = as_file::decodeFile(*main);
  if (decoded.whole) {
    list = withLostRows(std::move(decoded.records), log);
    return 1;
  }
  // The next save rewrites the file from what loads now: keep its bytes aside.
  storage->keepDamaged(kAchievementFile, "not every line reads back as a record");
  const auto backup = readFile(*storage, Storage::backupName(kAchievementFile));
  if (backup) {
    if (as_file::Decoded b = as_file::decodeFile(*backup); b.whole) {
      list = withLostRows(std::move(b.records), log);
      log.line("achievement file damaged: its backup loaded");
      return 1;
    }
  }
  // Neither reads back whole: every goal of the catalogue, with what the
  // file (else its backup) still holds of it.
  const std::vector<AS_record>& catalogue = AS_catalogue_records();
  if (as_file::Restored r = as_file::restore(*main, catalogue, backup.value_or(""));
      r.fromFile > 0) {
    list = std::move(r.records);
    log.line("achievement file damaged: its readable records kept, the rest from the catalogue");
    return 1;
  }
  if (backup) {
    if (as_file::Restored r = as_file::restore(*backup, catalogue); r.fromFile > 0) {
      list = std::move(r.records);
      log.line(
          "achievement file damaged: the readable records of its backup kept, the rest from the "
          "catalogue");
      return 1;
    }
  }
  return 0;
}

}  // namespace

int AS_load(Game& game) {
  const int loaded = loadRecords(game);
  if (loaded != 1) return loaded;
  std::vector<AS_record> records = std::move(game.state.AS_list);
  if (const std::size_t n = as_file::mendTexts(records, AS_catalogue_records()); n > 0)
    game.world.services().log->line("achievement texts mended: " + std::to_string(n) + " goals");
  game.state.AS_list = std::move(records);
  return 1;
}

namespace {

bool fieldEquals(const AS_record& r, const std::string& field, const nlohmann::json& value) {
  if (!r.is_object()) return false;
  const auto it = r.find(field);
  return it != r.end() && *it == value;
}

}  // namespace

std::vector<AS_record*> AS_find_achievements(Game& game, const std::string& field,
                                             const nlohmann::json& value) {
  std::vector<AS_record*> out;
  for (AS_record& r : game.state.AS_list)
    if (fieldEquals(r, field, value)) out.push_back(&r);
  return out;
}

AS_record* AS_find_achievement(Game& game, const std::string& field, const nlohmann::json& value) {
  for (AS_record& r : game.state.AS_list)
    if (fieldEquals(r, field, value)) return &r;
  return nullptr;
}

std::optional<nlohmann::json> AS_get_value(Game& game, const std::string& id,
                                           const std::string& field) {
  AS_record* r = AS_find_achievement(game, "id", id);
  if (!r) return std::nullopt;
  auto it = r->find(field);
  if (it == r->end()) return std::nullopt;
  return *it;
}

void AS_set_value(Game& game, const std::string& id, const std::string& field,
                  const nlohmann::json& value) {
  if (AS_record* r = AS_find_achievement(game, "id", id)) (*r)[field] = value;
}

void AS_destroy(Game& game) {
  game.state.AS_list.clear();
  game.state.AS_list.shrink_to_fit();
}

void AS_draw_debug(Game& game, const std::vector<AS_record>& list) {
  Log& log = *game.world.services().log;
  // The 13 fields before `script`, which is not printed.
  constexpr std::size_t kPrinted = kAchievementFields.size() - 1;
  for (const AS_record& r : list) {
    std::string line;
    for (std::size_t i = 0; i < kPrinted; ++i) {
      line += fieldText(r, kAchievementFields[i]);
      if (i + 1 < kPrinted) line += "| ";
    }
    log.line(line);
  }
  log.line(std::string(50, '-'));
}

}  // namespace zel
