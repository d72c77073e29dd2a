#include "achievements/AS_store.h"

#include <cmath>
#include <filesystem>

#include "achievements/AS_controler.h"
#include "core/debug_log.h"

namespace zel {

namespace as_file {

namespace {

std::string dumpValue(const nlohmann::json& v) {
  // Text that is not valid UTF-8 is written with replacement characters
  // rather than refused: a save must not throw in the middle of play.
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool isKnownField(const std::string& key) {
  for (const char* f : kAchievementFields)
    if (key == f) return true;
  return false;
}

std::optional<double> finiteNumber(const nlohmann::json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

bool wholeIn(const nlohmann::json& v, double lo, double hi) {
  const auto d = finiteNumber(v);
  return d && *d >= lo && *d <= hi && *d == std::floor(*d);
}

bool boundedText(const nlohmann::json& v, std::size_t maxBytes) {
  return v.is_string() && v.get_ref<const std::string&>().size() <= maxBytes;
}

// The check of one field's value; flags come back as whole 0 or 1.
bool checkField(const std::string& key, nlohmann::json& v) {
  if (key == "id" || key == "name" || key == "description" || key == "store_id")
    return boundedText(v, kMaxTextBytes);
  if (key == "script") return v.is_null() || boundedText(v, kMaxScriptBytes);
  if (key == "local" || key == "completed" || key == "active") {
    if (!wholeIn(v, 0, 1)) return false;
    v = static_cast<int>(v.get<double>());
    return true;
  }
  if (key == "max") {
    const auto d = finiteNumber(v);
    return d && *d > 0 && *d <= kMaxTarget;  // the bar divides by it
  }
  if (key == "act_val") {
    const auto d = finiteNumber(v);
    return d && *d >= 0 && *d <= kMaxProgress;
  }
  if (key == "category") return wholeIn(v, 0, kMaxCategory);
  if (key == "reward_amount") return wholeIn(v, 0, kMaxReward);
  // difficulty (1000000 and more is never activated) and icon.
  return finiteNumber(v).has_value();
}

}  // namespace

std::string encodeRecord(const AS_record& record) {
  if (!record.is_object()) return "{}";
  std::string line = "{";
  bool first = true;
  auto add = [&](const std::string& key, const nlohmann::json& value) {
    if (!first) line += ',';
    first = false;
    line += dumpValue(nlohmann::json(key));
    line += ':';
    line += dumpValue(value);
  };
  for (const char* f : kAchievementFields)
    if (auto it = record.find(f); it != record.end()) add(f, *it);
  for (const auto& [key, value] : record.items())
    if (!isKnownField(key)) add(key, value);
  line += '}';
  return line;
}

std::string encodeFile(const std::vector<AS_record>& list) {
  std::string out;
  out.reserve(list.size() * 220);
  for (const AS_record& r : list) {
    out += encodeRecord(r);
    out += '\n';
  }
  return out;
}

std::optional<AS_record> decodeRecord(std::string_view line) {
  if (line.size() > kMaxLineBytes) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  AS_record rec = AS_record::object();
  for (const char* f : kAchievementFields) {
    auto it = j.find(f);
    if (it == j.end()) return std::nullopt;
    nlohmann::json v = std::move(*it);
    if (!checkField(f, v)) return std::nullopt;
    rec[f] = std::move(v);
  }
  return rec;
}

Decoded decodeFile(std::string_view bytes) {
  Decoded out;
  if (bytes.size() > kMaxFileBytes || bytes.empty()) return out;
  bool whole = bytes.back() == '\n';
  std::size_t start = 0;
  while (start < bytes.size()) {
    if (out.records.size() == kMaxRecords) {
      whole = false;
      break;
    }
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (auto rec = decodeRecord(bytes.substr(start, end - start))) {
      out.records.push_back(std::move(*rec));
      ++out.usable;
    } else {
      out.records.push_back(AS_record::object());
      whole = false;
    }
    start = end + 1;
  }
  out.whole = whole;
  return out;
}

}  // namespace as_file

namespace {

// The decoded file, or nothing when it is missing, not a plain file or too
// large to be ours (refused before it is read).
std::optional<as_file::Decoded> readFile(const Storage& storage, const std::string& name) {
  if (!storage.exists(name)) return std::nullopt;
  std::error_code ec;
  const auto size = std::filesystem::file_size(storage.path(name), ec);
  if (ec || size > as_file::kMaxFileBytes) return as_file::Decoded{};
  const auto data = storage.read(name);
  if (!data) return as_file::Decoded{};
  return as_file::decodeFile(*data);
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

void AS_create_achievement(Game& game, const std::string& id, const std::string& name,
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
  game.state.AS_list.push_back(std::move(r));
}

void AS_save(Game& game) {
  Log& log = *game.world.services().log;
  bool ok = false;
  if (const Storage* storage = game.world.services().storage) {
    // Where nothing is kept (a re-simulation), the file is not even encoded.
    ok = storage->isNowhere() ||
         storage->writeWithBackup(kAchievementFile, as_file::encodeFile(game.state.AS_list));
  }
  log.line(ok ? "achievements saved" : "achievements not saved: the data folder cannot be written");
  if (auto* ctl = game.world.first<AS_controler>())
    ctl->timer[AS_controler::kSaveTimer] = AS_controler::kSaveSteps;
}

int AS_load(Game& game) {
  const Storage* storage = game.world.services().storage;
  if (!storage) return -1;
  auto main = readFile(*storage, kAchievementFile);
  if (!main) return -1;  // deleting the file starts the goals afresh, as on a first launch
  Log& log = *game.world.services().log;
  AS_records& list = game.state.AS_list;
  if (main->whole) {
    list = std::move(main->records);
    return 1;
  }
  // The next save rewrites the file from what loads now: keep its bytes aside.
  storage->keepDamaged(kAchievementFile, "not every line reads back as a record");
  auto backup = readFile(*storage, Storage::backupName(kAchievementFile));
  if (backup && backup->whole) {
    list = std::move(backup->records);
    log.line("achievement file damaged: its backup loaded");
    return 1;
  }
  if (main->usable > 0) {
    list = std::move(main->records);
    log.line("achievement file damaged: its usable records kept");
    return 1;
  }
  if (backup && backup->usable > 0) {
    list = std::move(backup->records);
    log.line("achievement file damaged: the usable records of its backup kept");
    return 1;
  }
  return 0;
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
