// The achievement file's text form (as_file in AS_store.h): one record as one
// line of JSON and back, the checks every field's value must pass, and what a
// damaged line still holds (salvageRecord). A whole line and a salvaged one
// go through the same field checks, so both are here; matching what was read
// to the catalogue's goals is AS_restore.cpp, the file on disk AS_store.cpp.
#include "achievements/AS_store.h"

#include <cmath>
#include <optional>
#include <string>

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

}  // namespace

AS_record salvageRecord(std::string_view line) {
  FieldReader reader;
  if (line.size() <= kMaxLineBytes) nlohmann::json::sax_parse(line.begin(), line.end(), &reader);
  return std::move(reader.fields);
}

}  // namespace as_file

}  // namespace zel
