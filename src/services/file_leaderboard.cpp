/*
 * Keeps the scores of all boards in memory as one flat list, rows_, and rewrites the whole JSON
 * file after each change. signIn fills the list through load and has to succeed first: until then
 * post and attachReplay do nothing and top returns no list. post keeps rows unique and the board
 * within its limit, attachReplay fills in the replay of a row post has made, and top filters and
 * sorts a copy, so the order of rows_ itself carries no ranking.
 */
#include "services/file_leaderboard.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

#include "engine/excerpt.h"
#include "engine/services.h"

namespace zel {

namespace {

// The boards of one player over years of play stay far below this; anything
// larger is not ours.
constexpr std::size_t kMaxFileBytes = 4u << 20;

// Drops control characters and stops at the byte limit, which counts bytes and not characters.
// "A\tB" becomes "AB", and a name with nothing left becomes "Player", so player_ is never empty.
std::string cleanName(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
    if (out.size() >= FileLeaderboard::kMaxNameBytes) break;
    out.push_back(c);
  }
  return out.empty() ? "Player" : out;
}

}  // namespace

// Only a reference to the storage is kept, so it must outlive this object. The log may be null.
FileLeaderboard::FileLeaderboard(const Storage& storage, std::string playerName, Log* log,
                                 std::function<std::int64_t()> clock)
    : storage_(storage), player_(cleanName(playerName)), log_(log), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}

void FileLeaderboard::fail(const std::string& what) {
  if (log_) log_->line("leaderboards: " + what);
}

void FileLeaderboard::signIn() {
  // After a refused sign-in the flag is still false, so another call reads the file afresh.
  if (signedIn_) return;
  signedIn_ = load();
}

// Returns false only for a file with a higher version, which keeps the service signed out so that
// no save can overwrite it. A missing or damaged file still signs in, with no rows.
bool FileLeaderboard::load() {
  rows_.clear();
  const std::optional<std::string> data = storage_.read(kFileName);
  if (!data) return true;  // no boards yet
  std::string why;
  if (data->size() > kMaxFileBytes) {
    why = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
  } else {
    // With exceptions off, text that does not parse gives a discarded value, which is not an
    // object and so fails the next test.
    const nlohmann::json doc = nlohmann::json::parse(*data, nullptr, false);
    if (!doc.is_object() || !doc.contains("version") || !doc["version"].is_number_integer()) {
      why = "not a leaderboard file";
    } else if (doc["version"].get<long long>() > kVersion) {
      fail("a newer game wrote " + std::string(kFileName) + "; left alone");
      return false;
    } else if (!doc.contains("scores") || !doc["scores"].is_array()) {
      why = "it has no scores";
    } else {
      for (const nlohmann::json& r : doc["scores"]) {
        const bool ok = r.is_object() && r.contains("board") && r["board"].is_string() &&
                        r.contains("player") && r["player"].is_string() && r.contains("score") &&
                        r["score"].is_number_integer() && r.contains("time") &&
                        r["time"].is_number_integer() &&
                        (!r.contains("replay") || r["replay"].is_string());
        // One bad row condemns the whole file: the rows read before it are cleared below as well.
        if (!ok) {
          why = "a score is not one";
          break;
        }
        Row row;
        row.board = r["board"].get<std::string>();
        row.player = r["player"].get<std::string>();
        row.score = r["score"].get<long long>();
        row.time = r["time"].get<std::int64_t>();
        if (r.contains("replay")) row.replay = r["replay"].get<std::string>();
        rows_.push_back(std::move(row));
      }
    }
  }
  if (why.empty()) return true;
  // The boards start again; what was there is kept for a look.
  rows_.clear();
  // This has to happen before the next save, which writes to the same name.
  storage_.keepDamaged(kFileName, why);
  fail(std::string(kFileName) + " is damaged (" + why + "); starting again");
  return true;
}

void FileLeaderboard::save() {
  nlohmann::json scores = nlohmann::json::array();
  for (const Row& r : rows_) {
    nlohmann::json row = {
        {"board", r.board}, {"player", r.player}, {"score", r.score}, {"time", r.time}};
    if (!r.replay.empty()) row["replay"] = r.replay;
    scores.push_back(std::move(row));
  }
  const nlohmann::json doc = {{"version", kVersion}, {"scores", std::move(scores)}};
  // Names came from outside: bytes that are not UTF-8 are replaced, not thrown.
  const std::string text =
      doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (!storage_.write(kFileName, text)) fail("cannot save " + std::string(kFileName));
}

void FileLeaderboard::post(std::string_view board, long long score) {
  if (!signedIn_) return;  // a post without a signed-in player is dropped, not queued
  // The first time a player reached a score is its date.
  for (const Row& r : rows_)
    if (r.board == board && r.player == player_ && r.score == score) return;
  std::vector<std::size_t> mine;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].board == board) mine.push_back(i);
  // The limit counts the rows of all players on the board. On a full board whose lowest score is
  // 120, a post of 120 is dropped and one of 121 replaces that row.
  if (mine.size() >= kMaxRowsPerBoard) {
    // The lowest row gives way to a better score; the latest of equals goes first.
    const auto worst = *std::min_element(mine.begin(), mine.end(), [&](auto a, auto b) {
      // "Less" here means "goes first": of 100 at time 5 and 100 at time 9, the row of time 9 is
      // the minimum.
      if (rows_[a].score != rows_[b].score) return rows_[a].score < rows_[b].score;
      return rows_[a].time > rows_[b].time;
    });
    if (rows_[worst].score >= score) return;
    // The indices in mine are stale after this and must not be used again.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(worst));
  }
  rows_.push_back({std::string(board), player_, score, clock_(), {}});
  save();
}

void FileLeaderboard::attachReplay(std::string_view board, long long score,
                                   std::string_view replay) {
  if (!signedIn_ || replay.empty()) return;
  for (Row& r : rows_) {
    if (r.board != board || r.player != player_ || r.score != score) continue;
    if (!r.replay.empty()) return;  // the first run to reach it keeps it
    r.replay = std::string(replay);
    save();
    return;
  }
}

std::optional<std::vector<LeaderboardScore>> FileLeaderboard::top(std::string_view board,
                                                                  int count) {
  // No value means signed out; an empty list means a board without scores.
  if (!signedIn_) return std::nullopt;
  std::vector<LeaderboardScore> out;
  if (count <= 0) return out;
  for (const Row& r : rows_)
    if (r.board == board) out.push_back({r.score, r.player, r.time, r.replay});
  // Being stable, the sort leaves rows equal in both score and time in the order of rows_.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.time < b.time;
  });
  if (out.size() > static_cast<std::size_t>(count)) out.resize(static_cast<std::size_t>(count));
  return out;
}

}  // namespace zel
