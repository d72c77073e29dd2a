#include "services/protected_store.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/excerpt.h"

namespace zel {

namespace {

constexpr std::string_view kCrcPrefix = "crc32 ";

std::string hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// U+FFFD, the character that stands for one that could not be read.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool hex4(std::string_view s, std::size_t i, unsigned& out) {
  if (i + 4 > s.size()) return false;
  out = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    const unsigned d = c >= '0' && c <= '9'   ? unsigned(c - '0')
                       : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                              : 16u;
    if (d == 16) return false;
    out = out * 16 + d;
  }
  return true;
}

// Copies the string that starts with the quote at json[i]; returns the
// position after its closing quote (or the end, for a string never closed,
// which the parser then refuses).
std::size_t copyString(std::string_view json, std::size_t i, std::string& out) {
  out += json[i++];
  while (i < json.size()) {
    const auto c = static_cast<unsigned char>(json[i]);
    if (c == '"') {
      out += '"';
      return i + 1;
    }
    if (c == '\\') {
      const char e = i + 1 < json.size() ? json[i + 1] : '\0';
      unsigned unit = 0;
      if (e && std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
        out.append(json.substr(i, 2));
        i += 2;
      } else if (e == 'u' && hex4(json, i + 2, unit)) {
        unsigned low = 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && json.substr(i + 6, 2) == "\\u" &&
            hex4(json, i + 8, low) && low >= 0xDC00 && low <= 0xDFFF) {
          out.append(json.substr(i, 12));  // a surrogate pair
          i += 12;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
          out += kReplacement;  // half a pair
          i += 6;
        } else {
          out.append(json.substr(i, 6));
          i += 6;
        }
      } else {
        out += kReplacement;  // not an escape: the backslash goes, the rest is read on
        i += 1;
      }
    } else if (c < 0x20) {
      out += kReplacement;
      ++i;
    } else if (c >= 0x80) {
      if (const std::size_t n = utf8Length(json, i)) {
        out.append(json.substr(i, n));
        i += n;
      } else {
        out += kReplacement;
        ++i;
      }
    } else {
      out += json[i++];
    }
  }
  return i;
}

// Copies the number that starts at json[i]; one beyond the range of a double
// becomes null, which every reader takes as a bad value.
std::size_t copyNumber(std::string_view json, std::size_t i, std::string& out) {
  std::size_t end = i;
  while (end < json.size() &&
         std::string_view("+-.eE0123456789").find(json[end]) != std::string_view::npos)
    ++end;
  const std::string token(json.substr(i, end - i));
  char* stop = nullptr;
  const double v = std::strtod(token.c_str(), &stop);
  if (stop == token.c_str() + token.size() && std::isinf(v))
    out += "null";
  else
    out += token;
  return end;
}

std::optional<nlohmann::json> refused(std::string* why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}

}  // namespace

std::string ProtectedStore::backupName(std::string_view name) {
  return Storage::backupName(name);
}

std::string ProtectedStore::encode(const nlohmann::json& record) {
  if (!record.is_object()) throw std::invalid_argument("protected store: the record is not a map");
  // Invalid UTF-8 in a key or text is replaced rather than refused: a save
  // must not throw in the middle of play.
  std::string body = std::string(kHeader) + "\n" +
                     record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const std::uint32_t sum = crc32(body);
  return body + std::string(kCrcPrefix) + hex8(sum) + "\n";
}

std::string ProtectedStore::readableJson(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    const char c = json[i];
    if (c == '"')
      i = copyString(json, i, out);
    else if (c == '-' || (c >= '0' && c <= '9'))
      i = copyNumber(json, i, out);
    else
      out += json[i++];
  }
  return out;
}

std::optional<nlohmann::json> ProtectedStore::decode(std::string_view data, std::string* why) {
  if (data.empty()) return refused(why, "empty");
  const std::string header = std::string(kHeader) + "\n";
  if (data.substr(0, header.size()) != header)
    return refused(why, header.starts_with(data) ? "torn" : "not a store file");
  const std::size_t jsonEnd = data.find('\n', header.size());
  if (jsonEnd == std::string_view::npos) return refused(why, "torn");
  const std::string_view body = data.substr(0, jsonEnd + 1);
  const std::string_view tail = data.substr(jsonEnd + 1);
  // Exactly "crc32 xxxxxxxx\n": nothing may follow.
  if (tail.size() != kCrcPrefix.size() + 9 || tail.substr(0, kCrcPrefix.size()) != kCrcPrefix ||
      tail.back() != '\n')
    return refused(why, tail.size() < kCrcPrefix.size() + 9 ? "torn" : "bytes after the checksum");
  if (tail.substr(kCrcPrefix.size(), 8) != hex8(crc32(body))) return refused(why, "bad checksum");

  const std::string_view json = body.substr(header.size(), body.size() - header.size() - 1);
  nlohmann::json record = nlohmann::json::parse(readableJson(json), nullptr,
                                                /*allow_exceptions=*/false);
  if (record.is_discarded() || !record.is_object()) return refused(why, "not a record");
  return record;
}

std::optional<nlohmann::json> ProtectedStore::readOne(std::string_view name,
                                                      std::string& why) const {
  if (!Storage::validName(name)) return refused(&why, "not a file name");
  std::error_code ec;
  const auto size = std::filesystem::file_size(storage_.path(name), ec);
  if (ec) return refused(&why, "cannot be read");
  if (size == 0) return refused(&why, "empty");
  if (size > kMaxFileSize) return refused(&why, "larger than 1 MiB");
  const auto data = storage_.read(name);
  if (!data) return refused(&why, "cannot be read");
  return decode(*data, &why);
}

bool ProtectedStore::save(std::string_view name, const nlohmann::json& record) const {
  if (!Storage::validName(name) || !record.is_object()) return false;
  return storage_.writeWithBackup(name, encode(record));
}

std::optional<nlohmann::json> ProtectedStore::load(std::string_view name) const {
  if (!storage_.exists(name)) return std::nullopt;
  std::string why;
  if (auto record = readOne(name, why)) return record;
  // The next save replaces the main file and the backup: keep what was
  // refused, for the player or for us to look at.
  storage_.keepDamaged(name, why);
  const std::string backup = backupName(name);
  if (!storage_.exists(backup)) return std::nullopt;
  if (auto record = readOne(backup, why)) return record;
  storage_.keepDamaged(backup, why);
  return std::nullopt;
}

}  // namespace zel
