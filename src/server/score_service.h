#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "replay/replay_file.h"
#include "replay/replay_verdict.h"
#include "server/score_address.h"
#include "server/score_log.h"
#include "server/score_store.h"
#include "server/score_workers.h"

namespace zel {

// What a replay's header claims, read before any worker is spent on it.
struct ReplayClaim {
  std::string error;  // not empty: not a replay file (400)
  int version = 0;    // of the replay format
  // Not empty: played under rules this build cannot check (422), in words.
  std::string rulesError;
  std::uint64_t runSeed = 0;
  bool playedByPoster = false;  // the run seed was made with the poster's token
  std::string date;             // as the header has it
};

// Reads a replay's header for the poster with `token`; the real one is
// claimReplay.
using ReplayClaimReader = std::function<ReplayClaim(std::string_view body, std::string_view token)>;
// The header (readReplayHeader), and whether runSeedFor(token, its nonce) is
// its run seed.
ReplayClaim claimReplay(std::string_view body, std::string_view token);

// How a post is checked: a cheap look at the header first, on the request's
// own thread, then the re-simulation (the real one is verifyReplay), on the
// worker threads, several at once.
struct ReplayVerifier {
  template <class F>
  requires std::is_invocable_r_v<ReplayVerdict, F&, std::string_view> ReplayVerifier(
      F verify, ReplayClaimReader claim = claimReplay)
      : claim(std::move(claim)), verify(std::move(verify)) {}

  ReplayClaimReader claim;
  std::function<ReplayVerdict(std::string_view)> verify;
  // The bytes to verify and keep in place of the posted ones, on the same
  // worker, before `verify` (the real one is keptForm: the replay in its one
  // written form); "" or none keeps the posted bytes.
  std::function<std::string(std::string_view)> form{};
};

// The real one: the re-simulation, by a ReplayChecker of the calling
// thread's own, made at the thread's first post and kept for its next ones,
// so that each worker sets up its world once. No checker is ever used by
// two threads. `atlas` outlives the threads that call it.
ReplayVerifier workerVerifier(const SpriteAtlas& atlas);

// Limits a post is held to.
inline constexpr std::size_t kMaxReplayBytes = kReplayMaxBytes;
inline constexpr std::int64_t kMaxReplaySteps = kReplayMaxSteps;
inline constexpr int kPostsPerHour = 60;
inline constexpr int kBoardLimitMax = 100;
// Deeper pages are read from a place (after_score, after_run), by the index.
inline constexpr std::int64_t kBoardOffsetMax = 1000;
// Places shown either side of a player's own (GET /api/v1/players/ID).
inline constexpr int kAroundDefault = 2;
inline constexpr int kAroundMax = 10;

// The rules a server holds every post to, beyond the fixed ones above. All
// counting happens in the store, so instances sharing a database share them.
struct ScoreRules {
  int runsPerTokenHour = kPostsPerHour;
  // Per address: an IPv4 address, or an IPv6 /64.
  int runsPerAddressHour = 60;
  int newPlayersPerAddressDay = 20;
  // Peers whose X-Forwarded-For is believed (a reverse proxy, a load balancer).
  std::vector<IpRange> trustedProxies{};
  // What the stored replays may take in all, of one player's runs and of
  // the runs one address posted: past one, the oldest replays holding no
  // board place go, and only where the places alone fill it are posts
  // refused.
  std::int64_t maxStorageBytes = std::int64_t(2) << 30;
  std::int64_t playerStorageBytes = std::int64_t(32) << 20;
  std::int64_t addressStorageBytes = std::int64_t(256) << 20;
};

// The query of a board's page: `limit` places from `offset` (at most
// kBoardOffsetMax), or after the place (after_score, after_run).
struct BoardQuery {
  std::optional<std::string> limit, offset, afterScore, afterRun;
};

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
  std::string contentType = "application/json";  // empty: none (a redirect, a 304)
  std::vector<std::pair<std::string, std::string>> headers;
};

// The server's rules, apart from HTTP: check, verify, store, answer. It keeps
// no state of its own beyond the store, so instances share one database.
class ScoreService {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch

  ScoreService(ScoreStore& store, ReplayVerifier verify, VerifyWorkers& workers, ScoreLog& log,
               ScoreRules rules = {}, Clock clock = {});

  // POST /api/v1/runs. `authorization` and `name` are the raw header values
  // (nullopt when absent).
  ScoreAnswer postRun(const std::optional<std::string>& authorization,
                      const std::optional<std::string>& name, std::string_view body,
                      const ScorePeer& from = {});
  // GET /api/v1/boards/{mode}?limit=N&offset=M
  ScoreAnswer board(std::string_view mode, const std::optional<std::string>& limit,
                    const std::optional<std::string>& offset);
  // GET /api/v1/boards/{mode}?limit=N&offset=M or ?limit=N&after_score=S&after_run=R
  ScoreAnswer board(std::string_view mode, const BoardQuery& query);
  // GET /api/v1/players/{id}?around=N: the player's place on each board
  // they are on, with the places around it.
  ScoreAnswer player(std::string_view id, const std::optional<std::string>& around);
  // GET /api/v1/runs/{id}/replay
  ScoreAnswer replay(std::string_view id);
  // GET /. `linkGame` when the server also serves the game at /play/: the
  // page then links to it, and every row to its run watched there.
  ScoreAnswer page(bool linkGame = false);
  // GET /healthz: "ok", or "degraded" with the reason while posts cannot be
  // stored (the storage is full, the database takes no writes).
  ScoreAnswer health();

 private:
  struct Post;
  ScoreAnswer post(Post& p, std::string_view token, std::string_view body);
  ScoreAnswer store(Post& p, const ReplayVerdict& v, std::string kept);
  ScoreAnswer known(Post& p, const StoredRun& run);
  // A banned player, or a name that is another player's: refused before
  // anything is spent on the run.
  std::optional<ScoreAnswer> barred(Post& p);
  ScoreAnswer refusedFor(Post& p, ScorePostRefused::Why why);

  ScoreStore& store_;
  ReplayVerifier verify_;
  VerifyWorkers& workers_;
  ScoreLog& log_;
  ScoreRules rules_;
  Clock clock_;
};

// A JSON error answer: {"error": message}.
ScoreAnswer scoreError(int status, const std::string& message);

}  // namespace zel
