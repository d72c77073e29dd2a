/*
 * Turns a JSON map into a small checksummed text and back, and keeps it in a file with a backup.
 * encode writes a header line, one line of JSON and a CRC line; decode accepts that exact shape
 * and nothing else. save writes through the storage's backup call, and load tries the main file
 * before the backup, so a damaged main file costs nothing while the backup still decodes.
 */
#include "platform/protected_store.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace zel {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // One table entry is the effect of eight single-bit steps, lowest bit first, which lets crc32
    // take a whole byte per lookup.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr auto kCrcTable = makeCrcTable();

constexpr std::string_view kCrcPrefix = "crc32 ";

// Zero-padded to a fixed width, so 0x1a2b gives "00001a2b"; decode relies on exactly eight digits.
// The ninth byte of the buffer is the terminator.
std::string hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

}  // namespace

std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string ProtectedStore::backupName(std::string_view name) {
  return Storage::backupName(name);
}

std::string ProtectedStore::encode(const nlohmann::json& record) {
  if (!record.is_object()) throw std::invalid_argument("protected store: the record is not a map");
  // Invalid UTF-8 in a key or text is replaced rather than refused: a save
  // must not throw in the middle of play.
  std::string body = std::string(kHeader) + "\n" +
                     record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // The sum covers the header and both newlines, so decode must hash the same span.
  const std::uint32_t sum = crc32(body);
  return body + std::string(kCrcPrefix) + hex8(sum) + "\n";
}

std::optional<nlohmann::json> ProtectedStore::decode(std::string_view data) {
  const std::string header = std::string(kHeader) + "\n";
  if (data.substr(0, header.size()) != header) return std::nullopt;
  // The first newline after the header ends the JSON: dump writes a single line and escapes
  // newlines inside strings.
  const std::size_t jsonEnd = data.find('\n', header.size());
  if (jsonEnd == std::string_view::npos) return std::nullopt;
  const std::string_view body = data.substr(0, jsonEnd + 1);
  const std::string_view tail = data.substr(jsonEnd + 1);
  // Exactly "crc32 xxxxxxxx\n": nothing may follow.
  if (tail.size() != kCrcPrefix.size() + 9 || tail.substr(0, kCrcPrefix.size()) != kCrcPrefix ||
      tail.back() != '\n')
    return std::nullopt;
  // Compared as text, so upper-case digits are refused too.
  if (tail.substr(kCrcPrefix.size(), 8) != hex8(crc32(body))) return std::nullopt;

  const std::string_view json = body.substr(header.size(), body.size() - header.size() - 1);
  nlohmann::json record = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  return record;
}

std::optional<nlohmann::json> ProtectedStore::readOne(std::string_view name) const {
  if (!Storage::validName(name)) return std::nullopt;
  std::error_code ec;
  // The size is checked before reading, so an oversized file is never loaded; a missing one sets
  // ec.
  const auto size = std::filesystem::file_size(storage_.path(name), ec);
  if (ec || size == 0 || size > kMaxFileSize) return std::nullopt;
  const auto data = storage_.read(name);
  if (!data) return std::nullopt;
  return decode(*data);
}

bool ProtectedStore::save(std::string_view name, const nlohmann::json& record) const {
  if (!Storage::validName(name) || !record.is_object()) return false;
  const std::string bytes = encode(record);
  const auto onDisk = [&](std::string_view file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(storage_.path(file), ec);
    return !ec && size == bytes.size() && storage_.read(file) == bytes;
  };
  // A missing or differing backup also leads to a write, even when the main file is current.
  if (onDisk(name) && onDisk(backupName(name))) return true;  // both copies hold it already
  return storage_.writeWithBackup(name, bytes);
}

std::optional<nlohmann::json> ProtectedStore::load(std::string_view name) const {
  // Without the main file there is no record, even if a backup remains.
  if (!storage_.exists(name)) return std::nullopt;
  if (auto record = readOne(name)) return record;
  return readOne(backupName(name));
}

}  // namespace zel
