// Storage::writeTogether and the journal it leaves when a crash cuts it off.
#include <filesystem>

#include "engine/digest.h"
#include "engine/services.h"

namespace zel {

namespace {

// The journal's bytes:
//   ZELVORO-JOURNAL 1
//   file <size> <sha-256 of the bytes replaced, or "none"> <name>
//   <size bytes of new content>
//   ... (one "file" line and its bytes, then a line break, per file)
//   crc32 <8 lower-case hex digits of everything above>
constexpr std::string_view kHeader = "ZELVORO-JOURNAL 1\n";
constexpr std::string_view kFile = "file ";
constexpr std::string_view kCrc = "crc32 ";
constexpr std::string_view kNoFile = "none";
constexpr std::size_t kCrcLine = kCrc.size() + 9;  // "crc32 xxxxxxxx\n"
// Larger than any file the game writes together: not ours.
constexpr std::uintmax_t kMaxJournalBytes = 16u << 20;

struct Entry {
  std::string name;
  std::string before;  // digest of the bytes the change replaces, or kNoFile
  std::string bytes;   // the new content
};

std::string hex8(std::uint32_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return out;
}

std::string digestOf(const std::optional<std::string>& bytes) {
  return bytes ? sha256Hex(*bytes) : std::string(kNoFile);
}

std::string encode(const std::vector<Entry>& entries) {
  std::string out(kHeader);
  for (const Entry& e : entries)
    out += std::string(kFile) + std::to_string(e.bytes.size()) + " " + e.before + " " + e.name +
           "\n" + e.bytes + "\n";
  return out + std::string(kCrc) + hex8(crc32(out)) + "\n";
}

std::optional<std::vector<Entry>> decode(std::string_view data, std::string& why) {
  const auto refuse = [&](const char* reason) {
    why = reason;
    return std::nullopt;
  };
  if (data.empty()) return refuse("empty");
  if (!data.starts_with(kHeader)) return refuse("not a journal");
  if (data.size() < kHeader.size() + kCrcLine) return refuse("torn");
  const std::string_view body = data.substr(0, data.size() - kCrcLine);
  const std::string_view tail = data.substr(body.size());
  if (tail != std::string(kCrc) + hex8(crc32(body)) + "\n") return refuse("bad checksum");
  std::vector<Entry> out;
  for (std::size_t at = kHeader.size(); at < body.size();) {
    const std::size_t end = body.find('\n', at);
    if (!body.substr(at).starts_with(kFile) || end == std::string_view::npos)
      return refuse("not a journal");
    // "<size> <digest> <name>": the name is the rest of the line.
    const std::string line(body.substr(at + kFile.size(), end - at - kFile.size()));
    const std::size_t gap1 = line.find(' ');
    const std::size_t gap2 = gap1 == std::string::npos ? gap1 : line.find(' ', gap1 + 1);
    if (gap2 == std::string::npos || gap1 == 0 || gap1 > 8 ||
        line.find_first_not_of("0123456789") != gap1)
      return refuse("not a journal");
    const std::size_t size = std::stoul(line.substr(0, gap1));
    Entry e{line.substr(gap2 + 1), line.substr(gap1 + 1, gap2 - gap1 - 1), {}};
    if (!Storage::validName(e.name) || body.size() - (end + 1) < size + 1 ||
        body[end + 1 + size] != '\n')
      return refuse("not a journal");
    e.bytes = body.substr(end + 1, size);
    out.push_back(std::move(e));
    at = end + 1 + size + 1;
  }
  return out;
}

}  // namespace

bool Storage::writeTogether(const std::vector<FileChange>& files) const {
  if (nowhere_) return true;
  std::vector<Entry> entries;
  for (const FileChange& f : files) {
    if (!validName(f.name) || f.name.find('\n') != std::string::npos) return false;
    entries.push_back({f.name, digestOf(read(f.name)), f.bytes});
  }
  if (!write(kJournalName, encode(entries))) {
    // No room even for the journal: the best left is the plain saves.
    bool ok = true;
    for (const FileChange& f : files) ok = writeWithBackup(f.name, f.bytes) && ok;
    return ok;
  }
  for (const FileChange& f : files)
    if (!writeWithBackup(f.name, f.bytes)) return false;  // the next launch finishes it
  // Not made durable by itself: a journal back after a power cut finds its
  // files new and only goes.
  remove(kJournalName);
  return true;
}

void Storage::finishCutOffChange() const {
  if (nowhere_ || !exists(kJournalName)) return;
  const std::string said = std::string(kJournalName) + ": ";
  std::string why = "cannot be read";
  std::optional<std::vector<Entry>> entries;
  std::error_code ec;
  if (std::filesystem::file_size(path(kJournalName), ec) > kMaxJournalBytes || ec)
    why = ec ? "cannot be read" : "larger than 16 MiB";
  else if (const auto data = read(kJournalName))
    entries = decode(*data, why);
  if (!entries) {
    keepDamaged(kJournalName, why);
    remove(kJournalName);
    return;
  }
  for (const Entry& e : *entries) {
    const auto now = read(e.name);
    if ((!now || *now != e.bytes) && digestOf(now) != e.before) {
      logLine(said + e.name + " has changed since the change was cut off: the change is dropped");
      remove(kJournalName);
      return;
    }
  }
  for (const Entry& e : *entries)
    if (!writeWithBackup(e.name, e.bytes)) {
      logLine(said + e.name + " cannot be written: the change waits for the next launch");
      return;
    }
  remove(kJournalName);
  logLine(said + "finished the change a crash cut off (" + std::to_string(entries->size()) +
          " files)");
}

}  // namespace zel
