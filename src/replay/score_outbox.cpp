#include "replay/score_outbox.h"

#include <algorithm>
#include <filesystem>

#include "platform/excerpt.h"
#include "replay/replay_shelf.h"

namespace zel {

ScoreOutbox::ScoreOutbox(const Storage& data, Log* log)
    : files_(data.isNowhere() ? Storage::nowhere() : Storage(data.path(kFolder), log)), log_(log) {}

bool ScoreOutbox::add(const std::string& name, std::string_view bytes) {
  if (files_.isNowhere() || !ReplayShelf::parseName(name)) return false;
  if (!files_.write(name, bytes)) {
    if (log_) log_->line("online: cannot keep " + excerpt(name) + " in the outbox");
    return false;
  }
  std::vector<std::string> all = names();
  for (std::size_t i = 0; all.size() - i > kMaxFiles; ++i) files_.remove(all[i]);
  return true;
}

std::vector<std::string> ScoreOutbox::names() const {
  if (files_.isNowhere()) return {};
  std::vector<ReplayShelf::Entry> found;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(files_.dir(), ec)) {
    if (!f.is_regular_file(ec)) continue;
    if (auto e = ReplayShelf::parseName(f.path().filename().string())) found.push_back(*e);
  }
  // Oldest first, as the shelf orders its names.
  std::sort(found.begin(), found.end(), ReplayShelf::writtenBefore);
  std::vector<std::string> out;
  for (const auto& e : found) out.push_back(e.name);
  return out;
}

}  // namespace zel
