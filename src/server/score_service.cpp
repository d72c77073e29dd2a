/*
 * Answers the score server's routes as a status, a body and headers, apart from HTTP itself. A
 * post meets its checks from cheap to dear: header values and size in postRun, the replay's claims
 * and the store's limits in post, the re-simulation on a worker, and the insert in store. A Post
 * object carries the sender's identity, the hashes and the log note through these steps. The read
 * routes validate their text parameters, query the store and build JSON, a page or raw bytes.
 * Store failures arrive as exceptions, which the routes turn into a 503 or, in health, possibly a
 * degraded report.
 */
#include "server/score_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/modes.h"
#include "core/player_identity.h"
#include "engine/digest.h"
#include "engine/excerpt.h"
#include "engine/utc_text.h"
#include "replay/replay_form.h"
#include "server/score_flags.h"
#include "server/score_names.h"
#include "server/score_page.h"

namespace zel {

namespace {

constexpr const char* kRetryAfter = "5";
// A full storage waits for the operator, not for a moment.
constexpr const char* kStorageRetryAfter = "3600";
// In seconds, the unit of Clock, because these are the windows handed to takePost along with the
// current time.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

ScoreAnswer json(int status, const nlohmann::json& j) {
  ScoreAnswer a;
  a.status = status;
  // Invalid UTF-8 is replaced instead of making dump throw, so odd bytes in a message or a name
  // still give an answer.
  a.body = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return a;
}

// For conditions expected to pass soon. It writes no log note, so a post sets its own before
// calling this.
ScoreAnswer busy(const std::string& message) {
  ScoreAnswer a = scoreError(503, message);
  a.headers.emplace_back("Retry-After", kRetryAfter);
  return a;
}

// A whole decimal number from lo to hi, nothing around it.
std::optional<std::int64_t> number(std::string_view s, std::int64_t lo, std::int64_t hi) {
  std::int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars takes no leading space or plus sign and reports overflow, and the pointer check
  // refuses trailing text: "12x" stops at the x and fails. Leading zeros pass, so "007" is 7. A
  // minus sign parses too, and it is the lower bound that refuses it.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi)
    return std::nullopt;
  return v;
}

// A header field of the replay as the boards show it: short and plain, or
// nothing.
std::string plainField(const std::string& text) {
  // A field that is too long is dropped whole, not cut, and the run is still stored without it.
  if (text.size() > 32) return {};
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(" :.+-_TZ", c)) return {};
  return text;
}

// YYYY-MM-DDTHH:MM:SSZ naming a moment that exists: no 30 February, no
// 24:00, no leap seconds (the game writes what gmtime gives).
bool utcTime(std::string_view s) {
  // In this form 'd' stands for a digit and any other character for itself. The loop has to pass
  // before at() runs, because at() subtracts '0' without checking.
  constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:ddZ";
  if (s.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (kForm[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != kForm[i])
      return false;
  auto at = [&](std::size_t from, std::size_t n) {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const int year = at(0, 4), month = at(5, 2), day = at(8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The leap day is a bool added as 0 or 1: 2024-02-29 passes against 28 + 1, while 1900-02-29
  // fails because 1900 divides by 100 but not by 400.
  if (day > kDays[month - 1] + (month == 2 && leap)) return false;
  return at(11, 2) < 24 && at(14, 2) < 60 && at(17, 2) < 60;
}

std::string hex16(std::uint64_t v) {
  // Sixteen digits and the terminator. The fixed width gives each seed exactly one text, which the
  // store is searched by: 255 becomes 00000000000000ff.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

ReplayVerifier workerVerifier(const SpriteAtlas& atlas) {
  ReplayVerifier v([&atlas](std::string_view body) {
    thread_local std::unique_ptr<ReplayChecker> checker;
    // The thread_local is shared by every verifier this function makes, so a thread that turns to
    // a verifier over another atlas needs a new checker; the old one is bound to its own pictures.
    if (!checker || &checker->atlas() != &atlas) checker = std::make_unique<ReplayChecker>(atlas);
    PlayWatch watch;
    ReplayVerdict verdict = checker->verify(body, &watch);
    // Findings do not refuse a run: they are attached to an accepted verdict and go with it into
    // the store as flags.
    if (verdict.kind == ReplayVerdict::Kind::ok) verdict.flags = watch.findings();
    return verdict;
  });
  // What is verified (and watched) is what is kept: the replay written
  // again from its events, so no bytes that change nothing take storage.
  v.form = keptForm;
  return v;
}

// Problems are reported in the struct. An unreadable header sets error and leaves the other fields
// at their defaults, while rules that cannot be checked set rulesError and the rest is still
// filled in.
ReplayClaim claimReplay(std::string_view body, std::string_view token) {
  ReplayClaim c;
  const ReplayRead read = readReplayHeader(body);
  if (read.status != ReplayRead::Status::ok) {
    c.error = read.error.empty() ? "not a replay file" : read.error;
    return c;
  }
  const ReplayHeader& h = read.replay.header;
  c.version = h.version;
  if (rulesToTry(h).empty()) c.rulesError = otherRulesError(h);
  c.runSeed = h.run_seed;
  c.date = h.date;
  // The token and the header's nonce must give back the run's seed, which ties the replay to its
  // player: a copy sent with another token is not expected to match. A format 1 replay has no
  // nonce and is false without the comparison.
  c.playedByPoster = h.version >= 2 && runSeedFor(token, h.nonce) == h.run_seed;
  return c;
}

ScoreAnswer scoreError(int status, const std::string& message) {
  return json(status, {{"error", message}});
}

// One post on its way: who sent it, what it is, and what its log line says
// after the status.
struct ScoreService::Post {
  std::string address = "unknown";  // as believed
  // When no address can be settled on, both stay "unknown", so all such posts count against one
  // shared limit.
  std::string limitKey = "unknown";
  std::string tokenHash, replayHash, runSeed, name;
  // Read from the clock once, just before takePost. The same moment then counts the post, refunds
  // it and dates the run; a post refused earlier leaves it at 0.
  std::int64_t now = 0;
  std::string note;

  // Gives the client and the log the same text. Where they must differ, as when a database error's
  // cause belongs in the log alone, the caller sets note and builds the answer itself.
  ScoreAnswer refuse(int status, const std::string& message) {
    note = message;
    return scoreError(status, message);
  }
};

// The store, the workers and the log are held by reference and must outlive the service. An empty
// clock is replaced by the system time in whole seconds.
ScoreService::ScoreService(ScoreStore& store, ReplayVerifier verify, VerifyWorkers& workers,
                           ScoreLog& log, ScoreRules rules, Clock clock)
    : store_(store),
      verify_(std::move(verify)),
      workers_(workers),
      log_(log),
      rules_(std::move(rules)),
      clock_(clock ? std::move(clock) : Clock([] { return std::int64_t(std::time(nullptr)); })) {}

// Judges what can be judged without parsing the replay, passes the rest to post(), and logs one
// line with the answer's status and note. The checks are a single else-if chain, so the first
// failure decides: a post without a token gets a 401 even when its name is bad as well.
ScoreAnswer ScoreService::postRun(const std::optional<std::string>& authorization,
                                  const std::optional<std::string>& name, std::string_view body,
                                  const ScorePeer& from) {
  Post p;
  if (const auto who = believedAddress(from.address, from.forwardedFor, rules_.trustedProxies)) {
    p.address = who->text();
    p.limitKey = who->limitKey();
  }
  // Must match exactly, capital letter and single space included, so "bearer ..." gets a 401.
  constexpr std::string_view kBearer = "Bearer ";
  ScoreAnswer a;
  // The header's escapes decoded first: the name rules judge the name itself.
  const CheckedName checked = name ? checkPlayerName(playerNameOfHeader(*name)) : CheckedName{};
  if (!authorization) {
    a = p.refuse(401, "no token: send Authorization: Bearer TOKEN");
  } else if (authorization->rfind(kBearer, 0) != 0 ||
             !isPlayerToken(std::string_view(*authorization).substr(kBearer.size()))) {
    a = p.refuse(401, "the token must be 32 lowercase hex digits");
  } else if (!name) {
    a = p.refuse(400, "no X-Player-Name");
  } else if (!checked.error.empty()) {
    a = p.refuse(400, checked.error);
  } else if (body.empty()) {
    a = p.refuse(400, "the body must be a replay file");
  } else if (body.size() > kMaxReplayBytes) {
    a = p.refuse(413, "a replay is at most 8 MiB");
  } else {
    p.name = checked.name;
    a = post(p, std::string_view(*authorization).substr(kBearer.size()), body);
  }
  log_.line("post from " + p.address + ": " + std::to_string(a.status) + " " + p.note);
  return a;
}

// Takes a post from its claims to a stored run, cheapest check first, and any stage may end it
// with an answer. No allowance is asked for before takePost, so a post refused earlier, or one
// that repeats a stored run, uses up none of the sender's hourly runs.
ScoreAnswer ScoreService::post(Post& p, std::string_view token, std::string_view body) {
  // What the header claims costs no worker: a copy of another player's run
  // goes no further.
  const ReplayClaim claim = verify_.claim(body, token);
  if (!claim.error.empty()) return p.refuse(400, claim.error);
  // Asked before playedByPoster, which claimReplay leaves false for format 1: the sender then
  // reads the real reason instead of hearing that the run was another player's.
  if (claim.version < 2)
    return p.refuse(422,
                    "a replay of format 1 has no nonce, so nothing shows who played it: "
                    "only runs recorded by a game of format 2 or later are ranked");
  if (!claim.rulesError.empty()) return p.refuse(422, claim.rulesError);
  if (!claim.playedByPoster) return p.refuse(422, "this run was played by another player");
  if (!utcTime(claim.date))
    return p.refuse(400, "the header's date is not a UTC time (YYYY-MM-DDTHH:MM:SSZ)");

  try {
    // From here on the store is given this hash, not the token itself.
    p.tokenHash = sha256Hex(token);
    if (auto refused = barred(p)) return *refused;
    // The hash of the bytes as posted, for the lookup below. store() hashes the kept form anew,
    // and the two differ when rewriting the replay changed its bytes.
    p.replayHash = sha256Hex(body);
    p.runSeed = hex16(claim.runSeed);
    // A run already stored answers with its first id, at no cost.
    if (auto existing = store_.findRun(p.runSeed, p.replayHash)) return known(p, *existing);
    // Replays without a place make room; places alone filling it do not.
    if (store_.placedBytes() >= rules_.maxStorageBytes) {
      // Tested ahead of takePost so that a full storage costs the sender no allowance. It can
      // still fill up during the re-simulation, which is why store() handles StoreOutcome::full as
      // well.
      ScoreAnswer a = p.refuse(503, "storage full: the server takes no new runs for now");
      a.headers.emplace_back("Retry-After", kStorageRetryAfter);
      return a;
    }
    p.now = clock_();
    const PostLimits limits{rules_.runsPerTokenHour, rules_.runsPerAddressHour, kHour,
                            rules_.newPlayersPerAddressDay, kDay};
    // The allowance is taken before the worker starts, so a burst of posts cannot all run on the
    // strength of one count. It is given back only when the queue turns the post away; a replay
    // that fails to verify stays counted.
    const PostAllowance allowance = store_.takePost(p.tokenHash, p.limitKey, p.now, limits);
    if (allowance.refusal != PostAllowance::Refusal::none) {
      using R = PostAllowance::Refusal;
      const std::string why =
          allowance.refusal == R::token
              ? "more than " + std::to_string(limits.perToken) + " runs in an hour from this token"
          : allowance.refusal == R::address
              ? "more than " + std::to_string(limits.perAddress) +
                    " runs in an hour from this address"
              : "more than " + std::to_string(limits.newPlayersPerAddress) +
                    " new players in a day from this address";
      ScoreAnswer a = p.refuse(429, why);
      a.headers.emplace_back("Retry-After", std::to_string(allowance.retryAfter));
      return a;
    }
    // The worker writes the bytes it verified here; the future's answer
    // comes after.
    auto kept = std::make_shared<std::string>();
    // The job holds just a view of the request's bytes, so this call must not return before the
    // job is done; waiting on the future below ensures that. An empty result means the job was not
    // queued.
    auto verdict = workers_.trySubmit(
        [this, body, kept] {
          if (verify_.form) *kept = verify_.form(body);
          // With no form function, or an empty result from it, the posted bytes are used. Either
          // way verify judges exactly the bytes that store() later saves.
          if (kept->empty()) *kept = std::string(body);
          return verify_.verify(*kept);
        },
        p.limitKey);
    if (!verdict) {
      // Takes the same hash, key and moment as takePost, to undo that very count; newPlayer passes
      // on whether the post had also been counted as a new player.
      store_.refundPost(p.tokenHash, p.limitKey, p.now, allowance.newPlayer);
      p.note = "the queue is full";
      return busy("every worker is busy; try again later");
    }
    ReplayVerdict v;
    try {
      // Blocks the request's thread until the worker is done. An exception from the job comes out
      // here and becomes a 500, with its text in the log alone.
      v = verdict->get();
    } catch (const std::exception& e) {
      p.note = std::string("verifier failed: ") + e.what();
      return scoreError(500, "the replay could not be checked");
    }
    return store(p, v, std::move(*kept));
  } catch (const ScorePostRefused& e) {
    // A player's standing can change between barred() and the insert, for example by a ban during
    // the re-simulation. A refusal thrown by the store gets the same answer as one found early.
    return refusedFor(p, e.why);
  } catch (const ScoreStoreError& e) {
    p.note = std::string("the database failed: ") + e.what();
    return busy("the database is unavailable");
  }
}

// Used both when the lookup finds the run before verification and when the insert does. The player
// who posted it gets a 201 with the stored values, so a client that lost the first answer can post
// again and learn the same id. The rank is asked for anew and may have moved since.
ScoreAnswer ScoreService::known(Post& p, const StoredRun& run) {
  if (run.tokenHash != p.tokenHash) {
    p.note = "run " + std::to_string(run.id) + " is another player's";
    return json(409, {{"error", "this run is on the board already, posted by another player"},
                      {"id", run.id}});
  }
  p.note = "duplicate of run " + std::to_string(run.id);
  return json(201, {{"id", run.id},
                    {"mode", run.mode},
                    {"score", run.score},
                    {"final_score", run.finalScore},
                    {"rank", store_.rankOf(run)},
                    {"duplicate", true}});
}

// Only an ok verdict leaves the first switch; the other kinds are answered inside it. The insert
// then has the last word on duplicates and storage, because what post() read about them dates from
// before the re-simulation.
ScoreAnswer ScoreService::store(Post& p, const ReplayVerdict& v, std::string kept) {
  switch (v.kind) {
    case ReplayVerdict::Kind::too_large:
      return p.refuse(413, v.error.empty() ? "the replay is too long" : v.error);
    case ReplayVerdict::Kind::refused:
      return p.refuse(400, v.error.empty() ? "not a replay file" : v.error);
    case ReplayVerdict::Kind::other_rules:
      return p.refuse(422, v.error);
    case ReplayVerdict::Kind::diverged: {
      const std::string why = v.error.empty() ? "the replay does not verify" : v.error;
      // Built by hand instead of through refuse(), because the client also gets the failing step
      // as a number and the log gets it in words.
      p.note = "diverged at step " + std::to_string(v.diverged_at) + ": " + why;
      return json(422, {{"error", why}, {"diverged_at", v.diverged_at}});
    }
    case ReplayVerdict::Kind::ok:
      break;
  }
  // The verifier enforces the length too; a run past it is never ranked.
  if (v.steps > kMaxReplaySteps) return p.refuse(413, "a replay is at most 108000 steps");
  // board() and page() read modes 0 to kModeCount - 1, so a run outside that range could be stored
  // but not shown.
  if (v.mode < 0 || v.mode >= kModeCount)
    return p.refuse(400, "unknown mode " + std::to_string(v.mode));
  NewRun r;
  r.runSeed = p.runSeed;
  r.replayHash = sha256Hex(kept);
  r.tokenHash = p.tokenHash;
  r.player = publicIdOfTokenHash(p.tokenHash);
  r.name = p.name;
  r.mode = v.mode;
  // Two scores are kept: the one at the first end goes into score, the field board positions are
  // built from, and the overall one into finalScore.
  r.score = v.first_end_score;
  r.finalScore = v.score;
  r.continues = v.continues;
  r.stars = v.stars;
  r.steps = v.steps;
  r.gameVersion = plainField(v.game_version);
  // Dated by the server's clock. The date in the replay's header was checked for its form but is
  // not used here.
  r.date = utcText(p.now);
  r.postedAt = p.now;
  // kept is hashed above and must not be read after this move, so the log line below takes its
  // size from r.replay.
  r.replay = std::move(kept);
  // The limit key, not the address in the log line, so that storage shares group senders as the
  // hourly limits do: an IPv6 /64 counts as one.
  r.address = p.limitKey;
  r.flags = v.flags;
  const StorageShares shares{rules_.maxStorageBytes, rules_.playerStorageBytes,
                             rules_.addressStorageBytes};
  StoreOutcome outcome = StoreOutcome::created;
  // The row returned is used only after created or existing, the two outcomes that leave a stored
  // run.
  const StoredRun s = store_.insertRun(r, shares, outcome);
  switch (outcome) {
    case StoreOutcome::created:
      break;
    case StoreOutcome::existing:
      return known(p, s);  // posted at once elsewhere
    case StoreOutcome::full: {
      ScoreAnswer a = p.refuse(503, "storage full: the server takes no new runs for now");
      a.headers.emplace_back("Retry-After", kStorageRetryAfter);
      return a;
    }
    case StoreOutcome::playerShare:
      // A full share is the sender's own limit, so it is a 413 without Retry-After, unlike the
      // server-wide 503 above.
      return p.refuse(413,
                      "this player's board places and flagged runs fill their share of the "
                      "storage (" +
                          std::to_string(rules_.playerStorageBytes) + " bytes)");
    case StoreOutcome::addressShare:
      return p.refuse(413,
                      "the board places and flagged runs of this address's posts fill its share "
                      "of the storage (" +
                          std::to_string(rules_.addressStorageBytes) + " bytes)");
  }
  const std::int64_t rank = store_.rankOf(s);
  p.note = "run " + std::to_string(s.id) + " stored: mode " + std::to_string(s.mode) + " score " +
           std::to_string(s.score) + " player " + r.player + " rank " + std::to_string(rank) + " " +
           std::to_string(r.replay.size()) + " bytes";
  // Flags reach the store and the log but not the answer, so the sender is not told of them.
  for (const std::string& flag : r.flags) p.note += "; flagged: " + flag;
  return json(201, {{"id", s.id},
                    {"mode", s.mode},
                    {"score", s.score},
                    {"final_score", s.finalScore},
                    {"rank", rank}});
}

// The ban is tested first, so a banned player using a taken name hears of the ban. An empty result
// lets the post go on.
std::optional<ScoreAnswer> ScoreService::barred(Post& p) {
  const PlayerStanding standing =
      store_.standing(p.tokenHash, publicIdOfTokenHash(p.tokenHash), p.name);
  if (standing.banned) return refusedFor(p, ScorePostRefused::Why::banned);
  if (standing.nameTaken) return refusedFor(p, ScorePostRefused::Why::nameTaken);
  return std::nullopt;
}

// Any reason other than banned is answered as a taken name, so a new Why value needs its own
// branch here.
ScoreAnswer ScoreService::refusedFor(Post& p, ScorePostRefused::Why why) {
  if (why == ScorePostRefused::Why::banned)
    return p.refuse(403, "this player is banned from the boards");
  return p.refuse(409, std::string(kNameTakenError));
}

namespace {

// One shape for board pages and for the rows around a player. Its run is the id that the replay
// route takes, and also what after_run expects.
nlohmann::json entryJson(const BoardEntry& e) {
  return {{"rank", e.rank},
          {"name", e.name},
          {"player", e.player},
          {"score", e.score},
          {"final_score", e.finalScore},
          {"continues", e.continues},
          {"date", e.date},
          {"run", e.run}};
}

}  // namespace

ScoreAnswer ScoreService::board(std::string_view mode, const std::optional<std::string>& limit,
                                const std::optional<std::string>& offset) {
  return board(mode, BoardQuery{limit, offset, std::nullopt, std::nullopt});
}

// Reads a page either by offset or after a place, given as a score and a run together. Going on
// from a place does not shift when runs are added higher up, whereas an offset would then repeat
// rows.
ScoreAnswer ScoreService::board(std::string_view mode, const BoardQuery& q) {
  const auto m = number(mode, 0, kModeCount - 1);
  if (!m) return scoreError(404, "no such board (0 Classic, 1 Kamikaze, 2 Rush)");
  std::int64_t n = 10, from = 0;
  if (q.limit) {
    const auto v = number(*q.limit, 1, 1'000'000'000);
    if (!v) return scoreError(400, "limit must be a whole number from 1 to 100");
    // Larger values are cut instead of refused: limit=500 gives 100 places, while 0 or text is a
    // 400.
    n = std::min<std::int64_t>(*v, kBoardLimitMax);
  }
  // OFFSET walks the index to its place: only the first pages go by it.
  if (q.offset) {
    const auto v = number(*q.offset, 0, kBoardOffsetMax);
    if (!v)
      return scoreError(400, "offset must be a whole number from 0 to " +
                                 std::to_string(kBoardOffsetMax) +
                                 "; read further with after_score and after_run (a page's next)");
    from = *v;
  }
  std::optional<BoardPosition> after;
  if (q.afterScore || q.afterRun) {
    // A half that is missing or malformed ends up empty either way, so the next test covers both
    // with one error.
    const auto score = q.afterScore ? number(*q.afterScore, 0, INT64_MAX) : std::nullopt;
    const auto run = q.afterRun ? number(*q.afterRun, 0, INT64_MAX) : std::nullopt;
    if (!score || !run)
      return scoreError(400, "after_score and after_run go together, each a whole number from 0");
    // Even offset=0 counts as given and cannot be combined with a place.
    if (q.offset) return scoreError(400, "a page is read by offset or after a place, not both");
    after = BoardPosition{*score, *run};
  }
  try {
    auto rows = after ? store_.boardAfter(static_cast<int>(*m), static_cast<int>(n), *after)
                      : store_.board(static_cast<int>(*m), static_cast<int>(n), from);
    // A page after a place: its ranks from the one count before its first.
    if (after && !rows.empty()) {
      // With 20 places before the first row, the rows are ranked 21, 22, 23 and so on. An empty
      // page skips this, since rows[0] would not exist.
      const std::int64_t first =
          store_.placesBefore(static_cast<int>(*m), {rows[0].score, rows[0].run}) + 1;
      for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].rank = first + static_cast<std::int64_t>(i);
    }
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& e : rows) entries.push_back(entryJson(e));
    // A last page that happens to be exactly full also gets a next below. Following it gives an
    // empty page, which has none, and that marks the end.
    nlohmann::json out = {{"mode", *m}, {"entries", entries}};
    // A full page says where the next one starts.
    if (static_cast<std::int64_t>(rows.size()) == n)
      out["next"] = {{"after_score", rows.back().score}, {"after_run", rows.back().run}};
    return json(200, out);
  } catch (const ScoreStoreError& e) {
    log_.line(std::string("board failed: ") + e.what());
    return busy("the database is unavailable");
  }
}

// Gives, for each board the player is on, their best run with up to k places above and below it,
// ordered from the highest place down. Near the top or the bottom of a board there are fewer.
ScoreAnswer ScoreService::player(std::string_view id, const std::optional<std::string>& around) {
  // A public id is 8 lowercase hex digits (publicIdOfTokenHash).
  const bool wellFormed = id.size() == 8 && std::all_of(id.begin(), id.end(), [](char c) {
                            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                          });
  if (!wellFormed) return scoreError(404, "no such player: a player's id is 8 hex digits");
  std::int64_t k = kAroundDefault;
  if (around) {
    const auto v = number(*around, 0, kAroundMax);
    if (!v) return scoreError(400, "around must be a whole number from 0 to 10");
    k = *v;
  }
  try {
    const auto bests = store_.bestsOf(std::string(id));
    if (bests.empty()) return scoreError(404, "no such player on any board");
    nlohmann::json boards = nlohmann::json::array();
    for (const PlayerBest& b : bests) {
      const BoardPosition at{b.entry.score, b.entry.run};
      // Read either side of the place in the index; one count ranks them all.
      auto above = store_.boardBefore(b.mode, static_cast<int>(k), at);
      auto below = store_.boardAfter(b.mode, static_cast<int>(k), at);
      BoardEntry own = b.entry;
      // placesBefore counts the places ahead, so the player's own rank is one more; the ranks of
      // the neighbours are worked out from it without further counting.
      own.rank = store_.placesBefore(b.mode, at) + 1;
      nlohmann::json entries = nlohmann::json::array();
      // The rows above come nearest first, so they are walked backwards to list the best one
      // first. With an own rank of 10 and two rows, i = 1 gets rank 8 and then i = 0 gets 9.
      // Testing before the decrement keeps the unsigned index from wrapping when there are none.
      for (std::size_t i = above.size(); i-- > 0;) {
        above[i].rank = own.rank - 1 - static_cast<std::int64_t>(i);
        entries.push_back(entryJson(above[i]));
      }
      entries.push_back(entryJson(own));
      for (std::size_t i = 0; i < below.size(); ++i) {
        // Also nearest first, but already in listing order: after an own rank of 10 come 11 and
        // 12.
        below[i].rank = own.rank + 1 + static_cast<std::int64_t>(i);
        entries.push_back(entryJson(below[i]));
      }
      boards.push_back(
          {{"mode", b.mode}, {"rank", own.rank}, {"run", own.run}, {"entries", entries}});
    }
    return json(200, {{"player", std::string(id)}, {"boards", boards}});
  } catch (const ScoreStoreError& e) {
    log_.line(std::string("player failed: ") + e.what());
    return busy("the database is unavailable");
  }
}

ScoreAnswer ScoreService::replay(std::string_view id) {
  const auto n = number(id, 1, INT64_MAX);
  if (!n) return scoreError(404, "no such run");
  try {
    bool runExists = false;
    // runExists separates a run whose replay was dropped from an id that has no run. Both are a
    // 404, with different texts.
    auto bytes = store_.replay(*n, runExists);
    if (!bytes)
      return scoreError(404, runExists ? "this run's replay is no longer kept: only board places"
                                         " and each player's last 10 runs keep theirs, as"
                                         " the storage has room"
                                       : "no such run");
    ScoreAnswer a;
    a.body = std::move(*bytes);
    a.contentType = "application/octet-stream";
    // The name is made from the parsed number and not from the text of the request, so it holds
    // plain digits: an id of 007 gives run-7.
    a.headers.emplace_back("Content-Disposition", "attachment; filename=\"zelvoro-run-" +
                                                      std::to_string(*n) + ".replay\"");
    return a;
  } catch (const ScoreStoreError& e) {
    log_.line(std::string("replay failed: ") + e.what());
    return busy("the database is unavailable");
  }
}

ScoreAnswer ScoreService::page(bool linkGame) {
  try {
    std::vector<std::vector<BoardEntry>> boards;
    // A board's position in the list is its mode, so an empty board still has to add its empty
    // list.
    for (int m = 0; m < kModeCount; ++m) boards.push_back(store_.board(m, kPageRows, 0));
    ScoreAnswer a;
    a.body = renderBoardsPage(boards, linkGame);
    a.contentType = "text/html; charset=utf-8";
    return a;
  } catch (const ScoreStoreError& e) {
    log_.line(std::string("page failed: ") + e.what());
    ScoreAnswer a = busy("the database is unavailable");
    return a;
  }
}

// Tries a write first, because a database that can only be read would answer a ping and still
// store no run. If the write fails but the ping works, the server is degraded; if both fail, it is
// a 503. Degraded is sent with status 200, so a probe that looks at the status alone still counts
// the server as up.
ScoreAnswer ScoreService::health() {
  auto degraded = [](const std::string& reason) {
    return json(200, {{"status", "degraded"}, {"reason", reason}});
  };
  try {
    // Room for the largest replay, and a write that commits: what a post needs.
    store_.probeWrite(static_cast<std::int64_t>(kMaxReplayBytes));
  } catch (const ScoreStoreError& e) {
    log_.line(std::string("health: the database takes no writes: ") + e.what());
    try {
      store_.ping();
    } catch (const ScoreStoreError&) {
      return busy("the database is unavailable");
    }
    return degraded("the database takes no writes (or its disk is full): runs cannot be stored");
  }
  try {
    // Replays holding no place give way to new runs: only places fill it.
    const std::int64_t placed = store_.placedBytes();
    // The same comparison post() makes before it takes a run, so this reports a full storage when
    // posts are being refused for it.
    if (placed >= rules_.maxStorageBytes)
      return degraded("storage full: the replays of board places take " + std::to_string(placed) +
                      " of " + std::to_string(rules_.maxStorageBytes) + " bytes");
    return json(200, {{"status", "ok"}});
  } catch (const ScoreStoreError& e) {
    return busy("the database is unavailable");
  }
}

}  // namespace zel
