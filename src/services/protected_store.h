#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/services.h"

#include "engine/digest.h"

namespace zel {

// The protected key-value map store: writes one whole record (a JSON object)
// to a named file of the data folder and reads it back whole.
//
// The file is three lines:
//   ZELVORO-STORE 1
//   <the record as one line of JSON>
//   crc32 <8 lower-case hex digits>
// The checksum covers the first two lines with their line breaks, so a torn,
// truncated or edited file is noticed. Every save replaces the main file and
// then "<name>.bak" with the same bytes, each atomically (Storage), so after
// a save both hold the newest record, and a crash between the two leaves the
// main file new and the backup one save behind.
//
// Reading takes what can be read: text the JSON cannot hold (a byte that is
// not UTF-8, a raw control character, a broken escape) becomes U+FFFD in its
// string, and a number too large for a double becomes null, so one bad key
// or value costs that key, not the record. A file refused whole (empty, torn,
// a bad checksum, no JSON object) is kept as "<name>.damaged" before the
// next save can overwrite it (Storage::keepDamaged).
class ProtectedStore {
 public:
  static constexpr std::string_view kHeader = "ZELVORO-STORE 1";
  // Anything larger is not ours; it is refused before it is parsed.
  static constexpr std::uintmax_t kMaxFileSize = 1 << 20;

  explicit ProtectedStore(const Storage& storage) : storage_(storage) {}

  static std::string backupName(std::string_view name);

  // The file's bytes for a record. Throws std::invalid_argument for a record
  // that is not an object.
  static std::string encode(const nlohmann::json& record);
  // The record of a file's bytes; none when the header, the checksum or the
  // JSON is wrong, or the JSON is not an object, with the reason in `why`.
  static std::optional<nlohmann::json> decode(std::string_view data, std::string* why = nullptr);
  // The JSON line made parseable where only strings or numbers are at fault
  // (see above); anything else is left for the parser to refuse.
  static std::string readableJson(std::string_view json);

  // False when the main file could not be replaced; the last good file is
  // then untouched.
  bool save(std::string_view name, const nlohmann::json& record) const;
  // The main file's record; the backup's when the main file is unusable
  // (bad checksum, does not parse, empty, too large); none when both are, or
  // when there is no main file at all. Each file refused is kept as
  // "<name>.damaged" and named in the log.
  std::optional<nlohmann::json> load(std::string_view name) const;

 private:
  std::optional<nlohmann::json> readOne(std::string_view name, std::string& why) const;

  const Storage& storage_;
};

}  // namespace zel
