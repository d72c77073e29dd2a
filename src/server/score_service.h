#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "replay/replay_file.h"
#include "replay/replay_verdict.h"
#include "server/score_log.h"
#include "server/score_store.h"
#include "server/score_workers.h"

namespace zel {

// Re-simulates a replay file; the real one is verifyReplay. Called on the
// worker threads, several at once.
using ReplayVerifier = std::function<ReplayVerdict(std::string_view)>;

// Limits a post is held to.
inline constexpr std::size_t kMaxReplayBytes = kReplayMaxBytes;
inline constexpr std::int64_t kMaxReplaySteps = kReplayMaxSteps;
inline constexpr int kPostsPerHour = 60;
inline constexpr int kBoardLimitMax = 100;
inline constexpr int kModes = 3;  // 0 Classic, 1 Kamikaze, 2 Rush

// Where a request came from: the connection's peer address, and the
// X-Forwarded-For header as sent (believed only from a trusted proxy).
struct ScorePeer {
  std::string address;
  std::optional<std::string> forwardedFor;
};

// What a route answers, before HTTP.
struct ScoreAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

// The server's rules, apart from HTTP: check, verify, store, answer. It keeps
// no state of its own beyond the store, so instances share one database.
class ScoreService {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch

  ScoreService(ScoreStore& store, ReplayVerifier verify, VerifyWorkers& workers, ScoreLog& log,
               Clock clock = {});

  // POST /api/v1/runs. `authorization` and `name` are the raw header values
  // (nullopt when absent).
  ScoreAnswer postRun(const std::optional<std::string>& authorization,
                      const std::optional<std::string>& name, std::string_view body,
                      const ScorePeer& from = {});
  // GET /api/v1/boards/{mode}?limit=N&offset=M
  ScoreAnswer board(std::string_view mode, const std::optional<std::string>& limit,
                    const std::optional<std::string>& offset);
  // GET /api/v1/runs/{id}/replay
  ScoreAnswer replay(std::string_view id);
  // GET /
  ScoreAnswer page();
  // GET /healthz
  ScoreAnswer health();

 private:
  ScoreAnswer store(const ReplayVerdict& v, const std::string& replayHash,
                    const std::string& tokenHash, const std::string& name, std::string_view body,
                    std::int64_t now);

  ScoreStore& store_;
  ReplayVerifier verify_;
  VerifyWorkers& workers_;
  ScoreLog& log_;
  Clock clock_;
};

// A JSON error answer: {"error": message}.
ScoreAnswer scoreError(int status, const std::string& message);

}  // namespace zel
