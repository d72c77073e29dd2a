#include "server/score_service.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cstring>
#include <ctime>

#include "core/player_identity.h"
#include "platform/digest.h"
#include "platform/excerpt.h"
#include "server/score_page.h"

namespace zel {

namespace {

constexpr const char* kRetryAfter = "5";
constexpr std::int64_t kHour = 3600;

ScoreAnswer json(int status, const nlohmann::json& j) {
  ScoreAnswer a;
  a.status = status;
  a.body = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return a;
}

ScoreAnswer busy(const std::string& message) {
  ScoreAnswer a = scoreError(503, message);
  a.headers.emplace_back("Retry-After", kRetryAfter);
  return a;
}

// A whole decimal number from lo to hi, nothing around it.
std::optional<std::int64_t> number(std::string_view s, std::int64_t lo, std::int64_t hi) {
  std::int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi)
    return std::nullopt;
  return v;
}

// A header field of the replay as the boards show it: short and plain, or
// nothing.
std::string plainField(const std::string& text) {
  if (text.size() > 32) return {};
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(" :.+-_TZ", c)) return {};
  return text;
}

}  // namespace

ScoreAnswer scoreError(int status, const std::string& message) {
  return json(status, {{"error", message}});
}

ScoreService::ScoreService(ScoreStore& store, ReplayVerifier verify, VerifyWorkers& workers,
                           ScoreLog& log, Clock clock)
    : store_(store),
      verify_(std::move(verify)),
      workers_(workers),
      log_(log),
      clock_(clock ? std::move(clock) : Clock([] { return std::int64_t(std::time(nullptr)); })) {}

ScoreAnswer ScoreService::postRun(const std::optional<std::string>& authorization,
                                  const std::optional<std::string>& name, std::string_view body,
                                  const ScorePeer& /*from*/) {
  constexpr std::string_view kBearer = "Bearer ";
  if (!authorization) return scoreError(401, "no token: send Authorization: Bearer TOKEN");
  if (authorization->rfind(kBearer, 0) != 0 ||
      !isPlayerToken(std::string_view(*authorization).substr(kBearer.size())))
    return scoreError(401, "the token must be 32 lowercase hex digits");
  if (!name) return scoreError(400, "no X-Player-Name");
  if (!validPlayerName(*name))
    return scoreError(400, "the name must be 1 to 20 printable characters of UTF-8");
  if (body.empty()) return scoreError(400, "the body must be a replay file");
  if (body.size() > kMaxReplayBytes) return scoreError(413, "a replay is at most 8 MiB");

  try {
    const std::string tokenHash = sha256Hex(authorization->substr(kBearer.size()));
    const std::string replayHash = sha256Hex(body);
    // A replay already stored answers with its first id, at no cost.
    if (auto existing = store_.findRun(replayHash)) {
      return json(201, {{"id", existing->id},
                        {"mode", existing->mode},
                        {"score", existing->score},
                        {"final_score", existing->finalScore},
                        {"rank", store_.rankOf(*existing)},
                        {"duplicate", true}});
    }
    const std::int64_t now = clock_();
    if (!store_.takePost(tokenHash, now, kPostsPerHour, kHour)) {
      ScoreAnswer a = scoreError(429, "more than 60 runs in an hour from this token");
      a.headers.emplace_back("Retry-After", "600");
      return a;
    }
    auto verdict = workers_.trySubmit([this, body] { return verify_(body); });
    if (!verdict) {
      store_.refundPost(tokenHash, now);
      log_.line("post refused: 503 the queue is full");
      return busy("every worker is busy; try again later");
    }
    ReplayVerdict v;
    try {
      v = verdict->get();
    } catch (const std::exception& e) {
      log_.line(std::string("verifier failed: ") + e.what());
      return scoreError(500, "the replay could not be checked");
    }
    return store(v, replayHash, tokenHash, *name, body, now);
  } catch (const ScoreStoreError& e) {
    log_.line(std::string("post failed: ") + e.what());
    return busy("the database is unavailable");
  }
}

ScoreAnswer ScoreService::store(const ReplayVerdict& v, const std::string& replayHash,
                                const std::string& tokenHash, const std::string& name,
                                std::string_view body, std::int64_t now) {
  switch (v.kind) {
    case ReplayVerdict::Kind::too_large:
      log_.line("post refused: 413 " + v.error);
      return scoreError(413, v.error.empty() ? "the replay is too long" : v.error);
    case ReplayVerdict::Kind::refused:
      log_.line("post refused: 400 " + v.error);
      return scoreError(400, v.error.empty() ? "not a replay file" : v.error);
    case ReplayVerdict::Kind::diverged:
      log_.line("post refused: 422 diverged at step " + std::to_string(v.diverged_at));
      return json(422, {{"error", v.error.empty() ? "the replay does not verify" : v.error},
                        {"diverged_at", v.diverged_at}});
    case ReplayVerdict::Kind::ok:
      break;
  }
  // The verifier enforces the length too; a run past it is never ranked.
  if (v.steps > kMaxReplaySteps) {
    log_.line("post refused: 413 " + std::to_string(v.steps) + " steps");
    return scoreError(413, "a replay is at most 108000 steps");
  }
  if (v.mode < 0 || v.mode >= kModes) {
    log_.line("post refused: 400 mode " + std::to_string(v.mode));
    return scoreError(400, "unknown mode " + std::to_string(v.mode));
  }
  NewRun r;
  r.replayHash = replayHash;
  r.tokenHash = tokenHash;
  r.player = publicIdOfTokenHash(tokenHash);
  r.name = name;
  r.mode = v.mode;
  r.score = v.first_end_score;
  r.finalScore = v.score;
  r.continues = v.continues;
  r.stars = v.stars;
  r.steps = v.steps;
  r.gameVersion = plainField(v.game_version);
  r.date = plainField(v.date);
  r.postedAt = now;
  r.replay = std::string(body);
  bool created = false;
  const StoredRun s = store_.insertRun(r, created);
  const std::int64_t rank = store_.rankOf(s);
  if (created)
    log_.line("run " + std::to_string(s.id) + " stored: mode " + std::to_string(s.mode) +
              " score " + std::to_string(s.score) + " player " + r.player + " rank " +
              std::to_string(rank));
  nlohmann::json j = {{"id", s.id},
                      {"mode", s.mode},
                      {"score", s.score},
                      {"final_score", s.finalScore},
                      {"rank", rank}};
  if (!created) j["duplicate"] = true;
  return json(201, j);
}

ScoreAnswer ScoreService::board(std::string_view mode, const std::optional<std::string>& limit,
                                const std::optional<std::string>& offset) {
  const auto m = number(mode, 0, kModes - 1);
  if (!m) return scoreError(404, "no such board (0 Classic, 1 Kamikaze, 2 Rush)");
  std::int64_t n = 10, from = 0;
  if (limit) {
    const auto v = number(*limit, 1, 1'000'000'000);
    if (!v) return scoreError(400, "limit must be a whole number from 1 to 100");
    n = std::min<std::int64_t>(*v, kBoardLimitMax);
  }
  if (offset) {
    const auto v = number(*offset, 0, 1'000'000'000);
    if (!v) return scoreError(400, "offset must be a whole number from 0");
    from = *v;
  }
  try {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& e : store_.board(static_cast<int>(*m), static_cast<int>(n), from))
      entries.push_back({{"rank", e.rank},
                         {"name", e.name},
                         {"player", e.player},
                         {"score", e.score},
                         {"final_score", e.finalScore},
                         {"continues", e.continues},
                         {"date", e.date},
                         {"run", e.run}});
    return json(200, {{"mode", *m}, {"entries", entries}});
  } catch (const ScoreStoreError& e) {
    log_.line(std::string("board failed: ") + e.what());
    return busy("the database is unavailable");
  }
}

ScoreAnswer ScoreService::replay(std::string_view id) {
  const auto n = number(id, 1, INT64_MAX);
  if (!n) return scoreError(404, "no such run");
  try {
    auto bytes = store_.replay(*n);
    if (!bytes) return scoreError(404, "no such run");
    ScoreAnswer a;
    a.body = std::move(*bytes);
    a.contentType = "application/octet-stream";
    a.headers.emplace_back("Content-Disposition", "attachment; filename=\"zelvoro-run-" +
                                                      std::to_string(*n) + ".replay\"");
    return a;
  } catch (const ScoreStoreError& e) {
    log_.line(std::string("replay failed: ") + e.what());
    return busy("the database is unavailable");
  }
}

ScoreAnswer ScoreService::page() {
  try {
    std::vector<std::vector<BoardEntry>> boards;
    for (int m = 0; m < kModes; ++m) boards.push_back(store_.board(m, kPageRows, 0));
    ScoreAnswer a;
    a.body = renderBoardsPage(boards);
    a.contentType = "text/html; charset=utf-8";
    return a;
  } catch (const ScoreStoreError& e) {
    log_.line(std::string("page failed: ") + e.what());
    ScoreAnswer a = busy("the database is unavailable");
    return a;
  }
}

ScoreAnswer ScoreService::health() {
  try {
    store_.ping();
    return json(200, {{"status", "ok"}});
  } catch (const ScoreStoreError& e) {
    return busy("the database is unavailable");
  }
}

}  // namespace zel
