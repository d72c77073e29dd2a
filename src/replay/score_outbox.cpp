#include "replay/score_outbox.h"

#include <algorithm>
#include <filesystem>

#include "core/replay_limits.h"
#include "engine/excerpt.h"
#include "replay/replay_shelf.h"

namespace zel {

namespace {

// A shelf name and a line break: anything longer is not a note of ours.
constexpr std::uintmax_t kMaxTakenBytes = 256;

// Whether the shelf wrote `a` before `b` (both names parse).
bool writtenBefore(const std::string& a, const std::string& b) {
  return ReplayShelf::writtenBefore(*ReplayShelf::parseName(a), *ReplayShelf::parseName(b));
}

}  // namespace

ScoreOutbox::ScoreOutbox(const Storage& data, Log* log)
    : files_(data.isNowhere() ? Storage::nowhere() : Storage(data.path(kFolder), log)), log_(log) {}

bool ScoreOutbox::add(const std::string& name, std::string_view bytes) {
  if (files_.isNowhere() || !ReplayShelf::parseName(name)) return false;
  if (!files_.write(name, bytes)) {
    if (log_) log_->line("online: cannot keep " + excerpt(name) + " in the outbox");
    return false;
  }
  // Only once the replay is in: a kill before this leaves the run after
  // the note, and the next start puts it in again.
  noteTaken(name);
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

std::optional<std::string> ScoreOutbox::taken() const {
  if (!files_.exists(kTakenFile)) return std::nullopt;
  std::error_code ec;
  const auto size = std::filesystem::file_size(files_.path(kTakenFile), ec);
  if (ec || size > kMaxTakenBytes) return std::nullopt;
  std::optional<std::string> text = files_.read(kTakenFile);
  if (!text || !text->ends_with('\n')) return std::nullopt;
  text->pop_back();
  if (!text->empty() && !ReplayShelf::parseName(*text)) return std::nullopt;
  return text;
}

void ScoreOutbox::noteTaken(const std::string& name) {
  // The note only moves forwards: a run written earlier is taken already.
  const std::optional<std::string> now = taken();
  if (now && !now->empty() && !writtenBefore(*now, name)) return;
  files_.write(kTakenFile, name + "\n");
}

void ScoreOutbox::recover(const ReplayShelf& shelf, bool serverSet) {
  if (files_.isNowhere()) return;
  const std::optional<std::string> mark = taken();
  if (!mark && files_.exists(kTakenFile) && log_)
    log_->line("online: the outbox's note of taken runs is unreadable; no run is put back");
  const std::vector<std::string> kept = shelf.names();  // oldest first
  if (mark) {
    for (const std::string& name : kept) {
      if (!mark->empty() && !writtenBefore(*mark, name)) continue;
      if (files_.exists(name)) continue;  // in, only its note was cut off
      std::error_code ec;
      const auto size = std::filesystem::file_size(shelf.path(name), ec);
      // Larger than a replay may be: the server would refuse it anyway.
      if (ec || size > kReplayMaxBytes) continue;
      const std::optional<std::string> bytes = shelf.read(name);
      if (bytes && add(name, *bytes) && log_)
        log_->line("online: " + excerpt(name) + " put in the outbox after an interrupted launch");
    }
  }
  if (!serverSet) {
    files_.remove(kTakenFile);
  } else if (!kept.empty()) {
    noteTaken(kept.back());
  } else if (!mark) {
    files_.write(kTakenFile, "\n");  // every run from now on is for the server
  }
}

void settleRunFolders(const Storage& data, bool serverSet, Log* log) {
  if (data.isNowhere()) return;
  for (const char* folder : {ReplayShelf::kFolder, ScoreOutbox::kFolder}) {
    const int removed = Storage(data.path(folder)).removeStaleTemporaries();
    if (removed > 0 && log)
      log->line("removed " + std::to_string(removed) + " unfinished temporary file" +
                (removed == 1 ? "" : "s") + " from " + folder);
  }
  ScoreOutbox(data, log).recover(ReplayShelf(data, log), serverSet);
}

}  // namespace zel
