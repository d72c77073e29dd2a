#include "replay/replay_shelf.h"

#include "core/modes.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>

namespace zel {

namespace {

constexpr std::string_view kExt = ".replay";
constexpr std::size_t kStampSize = 15;  // "yyyymmdd-hhmmss"
// Six digits is also the longest number parseName() takes; a seventh would make the name
// unreadable to it.
constexpr int kMaxSeq = 999999;         // the most digits a name's number may have

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "2026-12-23T20:51:26Z" -> "20261223-205126"; a date of another form
// becomes the zero time, so its file is never taken for the newest.
std::string stamp(const std::string& date) {
  std::string d, t;
  const std::size_t tAt = date.find('T');
  if (tAt == std::string::npos) return "00000000-000000";
  for (char c : date.substr(0, tAt))
    if (c >= '0' && c <= '9') d += c;
  for (char c : date.substr(tAt + 1))
    if (c >= '0' && c <= '9') t += c;
  // Only the digit counts are checked: a fraction of a second or an offset such as +02:00 adds
  // digits to the time and so gives the zero time.
  if (d.size() != 8 || t.size() != 6) return "00000000-000000";
  return d + "-" + t;
}

}  // namespace

ReplayShelf::ReplayShelf(const Storage& data, Log* log)
    : files_(data.isNowhere() ? Storage::nowhere() : Storage(data.path(kFolder), log)), log_(log) {}

std::string ReplayShelf::modeName(int mode) {
  // The reader takes only the modes of the game; any other is no run of it.
  const ModeInfo* m = modeNumbered(mode);
  return m ? m->fileName : "mode" + std::to_string(mode);
}

std::optional<ReplayShelf::Entry> ReplayShelf::parseName(const std::string& name) {
  std::string_view n = name;
  if (!n.ends_with(kExt)) return std::nullopt;
  n.remove_suffix(kExt.size());
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t dash = n.find('-', at);
    parts.push_back(n.substr(at, dash == std::string_view::npos ? dash : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  if (parts.size() != 4 && parts.size() != 5) return std::nullopt;
  Entry e;
  e.name = name;
  if (parts[0].size() != 8 || parts[1].size() != 6 || !digits(parts[0]) || !digits(parts[1]))
    return std::nullopt;
  e.when = std::string(parts[0]) + "-" + std::string(parts[1]);
  const auto mode = std::find_if(kModes.begin(), kModes.end(),
                                 [&](const ModeInfo& m) { return parts[2] == m.fileName; });
  if (mode == kModes.end()) return std::nullopt;
  e.mode = mode->number;
  if (!digits(parts[3]) || parts[3].size() > 16) return std::nullopt;
  std::from_chars(parts[3].data(), parts[3].data() + parts[3].size(), e.score);
  if (parts.size() == 5) {
    if (!digits(parts[4]) || parts[4].size() > 6) return std::nullopt;
    std::from_chars(parts[4].data(), parts[4].data() + parts[4].size(), e.seq);
  }
  return e;
}

bool ReplayShelf::writtenBefore(const Entry& a, const Entry& b) {
  return a.when != b.when ? a.when < b.when : a.seq != b.seq ? a.seq < b.seq : a.name < b.name;
}

std::optional<std::string> ReplayShelf::keep(const Replay& replay) {
  const std::string base = stamp(replay.header.date) + "-" + modeName(replay.header.mode) + "-" +
                           std::to_string(replay.result.score);
  // The number after the score counts the replays of that second, whatever
  // their mode and score: names alone then sort in the order of writing,
  // which the rotation and the outbox go by.
  const std::string when = base.substr(0, kStampSize);
  // One past the highest number of that second, so gaps left by removed files are not filled: with
  // 1 and 3 there, the next is 4.
  int seq = 1;
  for (const std::string& n : names())
    if (const auto e = parseName(n); e && e->when == when) seq = std::max(seq, e->seq + 1);
  auto named = [&](int s) {
    return s == 1 ? base + std::string(kExt) : base + "-" + std::to_string(s) + std::string(kExt);
  };
  seq = std::min(seq, kMaxSeq);
  while (files_.exists(named(seq)) && seq < kMaxSeq) ++seq;
  const std::string name = named(seq);
  // A failed write returns before rotate(), so it costs no older replay.
  if (!files_.write(name, formatReplay(replay))) {
    if (log_) log_->line("the replay " + name + " could not be written");
    return std::nullopt;
  }
  rotate();
  return name;
}

std::vector<std::string> ReplayShelf::names() const {
  std::vector<Entry> found;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list rather than an
  // exception.
  for (const auto& f : std::filesystem::directory_iterator(files_.dir(), ec)) {
    if (!f.is_regular_file(ec)) continue;
    if (auto e = parseName(f.path().filename().string())) found.push_back(*e);
  }
  std::sort(found.begin(), found.end(), writtenBefore);
  std::vector<std::string> out;
  for (const Entry& e : found) out.push_back(e.name);
  return out;
}

void ReplayShelf::rotate() {
  if (files_.isNowhere()) return;
  const std::vector<std::string> all = names();
  std::set<std::string> keep;
  // With 53 names the newest 50 start at index 3; the size test keeps the unsigned subtraction
  // from wrapping when there are fewer than 50.
  for (std::size_t i = all.size() > kKeepNewest ? all.size() - kKeepNewest : 0; i < all.size(); ++i)
    keep.insert(all[i]);
  // The best of each mode: the highest score, the newest of equals.
  std::map<int, Entry> best;
  for (const std::string& n : all) {
    const Entry e = *parseName(n);
    auto it = best.find(e.mode);
    // The names come oldest first, so >= lets a later equal score take the place.
    if (it == best.end() || e.score >= it->second.score) best[e.mode] = e;
  }
  for (const auto& [mode, e] : best) keep.insert(e.name);
  for (const std::string& n : all)
    if (!keep.count(n)) files_.remove(n);
}

}  // namespace zel
