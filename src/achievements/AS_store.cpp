#include "achievements/AS_store.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <span>

#include "achievements/AS_catalogue.h"
#include "achievements/AS_controler.h"
#include "core/debug_log.h"
#include "core/player_data.h"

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
  return decodeRecordValue(nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false));
}

std::optional<AS_record> decodeRecordValue(nlohmann::json j) {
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

namespace {

// Reads the fields of a flat JSON object as the parser meets them, so what
// comes before a damaged byte is kept.
class FieldReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  AS_record fields = AS_record::object();

  bool null() override { return value(nullptr); }
  bool boolean(bool v) override { return value(v); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override { return value(v); }
  bool number_float(number_float_t v, const string_t&) override { return value(v); }
  bool string(string_t& v) override { return value(std::move(v)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return depth_ > 0 && open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth_ == 1) {
      commit();  // the ',' after its value has been read
      key_ = std::move(k);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    // Text and the literals end with their own token; a number may have
    // gone on past the damage.
    if (pending_ && !pending_->is_number()) commit();
    return false;
  }

 private:
  static constexpr int kMaxDepth = 8;

  bool value(nlohmann::json v) {
    if (depth_ == 0) return false;  // not an object
    if (depth_ == 1) pending_ = std::move(v);
    return true;
  }
  bool open() {
    // A field whose value is an object or an array fails every check.
    if (depth_ == 1) pending_ = nlohmann::json::object();
    return ++depth_ <= kMaxDepth;
  }
  bool close() {
    if (--depth_ == 0) commit();
    return true;
  }
  // As the whole-line reader does: the last value of a key counts.
  void commit() {
    if (!pending_) return;
    nlohmann::json v = std::move(*pending_);
    pending_.reset();
    if (!isKnownField(key_)) return;
    if (checkField(key_, v))
      fields[key_] = std::move(v);
    else
      fields.erase(key_);
  }

  int depth_ = 0;
  std::string key_;
  std::optional<nlohmann::json> pending_;
};

// Whether the text `field` of a line is one the row has or had.
bool textOfRow(const std::string& field, const nlohmann::json& text, const AS_record& row,
               std::span<const OldText> oldTexts) {
  if (text == row.at(field)) return true;
  if (!text.is_string()) return false;
  for (const OldText& o : oldTexts)
    if (field == o.field && text == o.was && row.at(field) == o.now) return true;
  return false;
}

// Whether a line holding its key is the row's goal: the key (the caller
// matched it) and the id, whatever its texts say.
bool sameGoal(const AS_record& line, const AS_record& row) {
  for (const char* f : {"max", "local", "category", "id"}) {
    const auto it = line.find(f);
    if (it != line.end() && *it != row.at(f)) return false;
  }
  return true;
}

// Whether a line that may have lost its key could be the row: every field
// of the goal it still holds is the row's, its texts of now or of before.
bool agrees(const AS_record& line, const AS_record& row, std::span<const OldText> oldTexts) {
  if (!sameGoal(line, row)) return false;
  for (const char* f : {"name", "description"}) {
    const auto it = line.find(f);
    if (it != line.end() && !textOfRow(f, *it, row, oldTexts)) return false;
  }
  return true;
}

struct Line {
  AS_record fields;  // the whole record, or what could be salvaged
  bool whole = false;
};

std::vector<Line> readLines(std::string_view bytes) {
  std::vector<Line> out;
  if (bytes.size() > kMaxFileBytes) return out;
  for (std::size_t start = 0; start < bytes.size() && out.size() < kMaxRecords;) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    if (auto rec = decodeRecord(line))
      out.push_back({std::move(*rec), true});
    else
      out.push_back({salvageRecord(line), false});
    start = end + 1;
  }
  return out;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Which line of a file goes to which catalogue row.
struct Placement {
  std::vector<std::size_t> rowOf;     // the row a line gives its fields to
  std::vector<std::size_t> lineOf;    // the line a row takes them from
  std::vector<std::size_t> agreeing;  // how many rows agree with the line
};

Placement place(const std::vector<Line>& lines, const std::vector<AS_record>& catalogue,
                std::span<const OldText> oldTexts) {
  const std::size_t n = lines.size();
  const std::size_t rows = catalogue.size();
  Placement p{std::vector<std::size_t>(n, kNone), std::vector<std::size_t>(rows, kNone),
              std::vector<std::size_t>(n, 0)};
  std::vector<std::size_t>& rowOf = p.rowOf;
  std::vector<std::size_t>& lineOf = p.lineOf;
  std::vector<std::size_t>& agreeing = p.agreeing;

  // Most lines still hold their key, which names one row: only the others
  // are checked against all.
  std::map<std::string, std::size_t> byKey;
  for (std::size_t i = 0; i < rows; ++i)
    if (const auto k = goalKey(catalogue[i]))
      if (!byKey.emplace(*k, i).second) byKey[*k] = kNone;

  // First the lines that still say which goal they are.
  for (std::size_t j = 0; j < n; ++j) {
    const AS_record& fields = lines[j].fields;
    if (fields.empty()) continue;
    std::size_t found = kNone;
    const auto k = goalKey(fields);
    const auto it = k ? byKey.find(*k) : byKey.end();
    if (k && it == byKey.end()) {
      // No row has this key: a goal the catalogue lacks.
    } else if (k && it->second != kNone) {
      if (sameGoal(fields, catalogue[it->second])) {
        found = it->second;
        agreeing[j] = 1;
      }
    } else {
      for (std::size_t i = 0; i < rows && agreeing[j] < 2; ++i)
        if (agrees(fields, catalogue[i], oldTexts)) {
          found = i;
          ++agreeing[j];
        }
    }
    if (agreeing[j] == 1 && lineOf[found] == kNone) {
      lineOf[found] = j;
      rowOf[j] = found;
    }
  }
  // Then those that lost it, by their place: as many rows from the nearest
  // line before them that said which goal it was (else the nearest after)
  // as they stand lines from it. A file where no line says is not placed.
  const std::vector<std::size_t> named = rowOf;
  std::vector<std::size_t> before(n, kNone), after(n, kNone);  // the nearest named lines
  for (std::size_t j = 1; j < n; ++j) before[j] = named[j - 1] != kNone ? j - 1 : before[j - 1];
  for (std::size_t j = n; j-- > 1;) after[j - 1] = named[j] != kNone ? j : after[j];
  for (std::size_t j = 0; j < n; ++j) {
    if (agreeing[j] < 2) continue;
    std::size_t at = kNone;
    if (before[j] != kNone)
      at = named[before[j]] + (j - before[j]);
    else if (after[j] != kNone && named[after[j]] >= after[j] - j)
      at = named[after[j]] - (after[j] - j);
    if (at < rows && lineOf[at] == kNone && agrees(lines[j].fields, catalogue[at], oldTexts)) {
      lineOf[at] = j;
      rowOf[j] = at;
    }
  }
  return p;
}

// A goal out of play with its progress at its target has been claimed:
// nothing else takes a reached goal out of play.
bool claimedByLook(const AS_record& r) {
  const auto act = numberField(r, "act_val");
  const auto max = numberField(r, "max");
  return fieldIs(r, "active", 0) && act && max && *act >= *max;
}

// `backup`, the lines of the backup file (none when there is none), tells
// which goals were completed one save before: a flag never goes back to 0.
Restored restoreLines(const std::vector<Line>& lines, const std::vector<AS_record>& catalogue,
                      const std::vector<Line>& backup, std::span<const OldText> oldTexts) {
  const std::size_t n = lines.size();
  const std::size_t rows = catalogue.size();
  const auto [rowOf, lineOf, agreeing] = place(lines, catalogue, oldTexts);
  std::vector<bool> completedInBackup(rows, false);
  if (!backup.empty()) {
    const Placement b = place(backup, catalogue, oldTexts);
    for (std::size_t i = 0; i < rows; ++i)
      completedInBackup[i] =
          b.lineOf[i] != kNone && fieldIs(backup[b.lineOf[i]].fields, "completed", 1);
  }

  Restored out;
  out.onlyCatalogueRows = n > 0;
  // Goals the catalogue lacks go after the row of the line before them.
  std::vector<std::vector<std::size_t>> extras(rows + 1);
  std::size_t slot = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const bool placed = rowOf[j] != kNone;
    if (!lines[j].whole || !placed || (j > 0 && rowOf[j - 1] >= rowOf[j]))
      out.onlyCatalogueRows = false;
    if (placed)
      slot = rowOf[j] + 1;
    else if (lines[j].whole && agreeing[j] == 0)
      extras[slot].push_back(j);
  }
  auto keepExtras = [&](std::size_t at) {
    for (std::size_t j : extras[at]) {
      out.records.push_back(lines[j].fields);
      ++out.fromFile;
    }
  };
  keepExtras(0);
  for (std::size_t i = 0; i < rows; ++i) {
    AS_record r = catalogue[i];
    if (lineOf[i] != kNone) {
      const AS_record& fields = lines[lineOf[i]].fields;
      for (const auto& [key, value] : fields.items()) r[key] = value;
      // A claimed goal that lost its flag would be put in play and paid again.
      if (!fields.contains("completed") && (completedInBackup[i] || claimedByLook(r)))
        r["completed"] = 1;
      ++out.fromFile;
    }
    out.records.push_back(std::move(r));
    keepExtras(i + 1);
  }
  return out;
}

}  // namespace

std::optional<std::string> goalKey(const AS_record& record) {
  const auto category = numberField(record, "category");
  const auto local = numberField(record, "local");
  const auto max = numberField(record, "max");
  if (!category || !local || !max) return std::nullopt;
  return "c" + numberText(*category) + " l" + numberText(*local) + " m" + numberText(*max);
}

std::size_t mendTexts(std::vector<AS_record>& records, const std::vector<AS_record>& catalogue,
                      std::span<const OldText> oldTexts) {
  if (oldTexts.empty()) return 0;
  std::map<std::string, std::size_t> byKey;
  for (std::size_t i = 0; i < catalogue.size(); ++i)
    if (const auto k = goalKey(catalogue[i])) byKey.emplace(*k, i);
  std::size_t mended = 0;
  for (AS_record& r : records) {
    const auto k = goalKey(r);
    const auto it = k ? byKey.find(*k) : byKey.end();
    if (it == byKey.end() || !sameGoal(r, catalogue[it->second])) continue;
    bool changed = false;
    for (const OldText& o : oldTexts) {
      const auto field = r.find(o.field);
      if (field != r.end() && *field == o.was && catalogue[it->second].at(o.field) == o.now) {
        *field = o.now;
        changed = true;
      }
    }
    mended += changed ? 1 : 0;
  }
  return mended;
}

AS_record salvageRecord(std::string_view line) {
  FieldReader reader;
  if (line.size() <= kMaxLineBytes) nlohmann::json::sax_parse(line.begin(), line.end(), &reader);
  return std::move(reader.fields);
}

Restored restore(std::string_view bytes, const std::vector<AS_record>& catalogue,
                 std::string_view backup, std::span<const OldText> oldTexts) {
  return restoreLines(readLines(bytes), catalogue, readLines(backup), oldTexts);
}

Restored restore(const std::vector<AS_record>& wholeRecords,
                 const std::vector<AS_record>& catalogue) {
  std::vector<Line> lines;
  lines.reserve(wholeRecords.size());
  for (const AS_record& r : wholeRecords) lines.push_back({r, true});
  return restoreLines(lines, catalogue, {}, kOldTexts);
}

}  // namespace as_file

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
