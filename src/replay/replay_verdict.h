#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class SpriteAtlas;
class World;

// What re-simulating a replay file found. The score server ranks only what
// this says, so every figure here is the simulation's own, never the file's.
struct ReplayVerdict {
  enum class Kind {
    ok,         // every checkpoint and the result agree
    diverged,   // a checkpoint or the result differs: see diverged_at
    refused,    // damaged, truncated, newer version, out-of-order events...
    too_large,  // over the size or length limits (8 MiB, 108,000 steps)
    // Played under rules this build cannot play (newer ones, or older ones it
    // no longer keeps); nothing is said about the run itself.
    other_rules,
  };
  Kind kind = Kind::refused;
  std::string error;  // one line saying why, for every kind but ok

  // From the header (valid for ok and diverged).
  std::string game_version;
  std::string date;
  std::uint64_t run_seed = 0;
  std::uint64_t nonce = 0;  // what run_seed was made from (version 2 on)
  int version = 0;          // of the replay format
  int rules = 0;            // the rules the run was played again under
  int mode = 0;

  // From the re-simulation (valid for ok and diverged).
  std::int64_t score = 0;            // final score
  std::int64_t first_end_score = 0;  // score when the run first ended, before any continue
  int continues = 0;                 // continues bought
  std::int64_t stars = 0;            // stars collected in the run
  std::int64_t steps = 0;
  std::int64_t diverged_at = -1;  // step of the first checkpoint or result that differs

  // What the score server found in how the run was played (score_flags.h),
  // for a moderator: set by its verifier, never by the check itself.
  std::vector<std::string> flags;
};

// Sees a run while it is checked, after each of its steps, and changes
// nothing in it: the score server's look at how the run was played. A file
// may be played under more than one rules (format 1 names none): before
// each play the watcher starts over, so what it holds is the last play's.
class RunWatcher {
 public:
  virtual ~RunWatcher() = default;
  // Before a play of the run: forget every play before it.
  virtual void startOver() = 0;
  // After the run's step `runStep` (from 1), while the run is on and in the
  // step it ends.
  virtual void stepped(const World& world, long long runStep) = 0;
};

// Verifies replay file after replay file in one simulation kept between
// them, made once: each verdict is, to the bit, the one a new checker gives
// the same file, whatever came before it (refused, cut or tampered files
// included). One thread at a time: the score server keeps one per worker.
class ReplayChecker {
 public:
  explicit ReplayChecker(const SpriteAtlas& atlas);
  ~ReplayChecker();
  ReplayChecker(const ReplayChecker&) = delete;
  ReplayChecker& operator=(const ReplayChecker&) = delete;

  ReplayVerdict verify(std::string_view fileBytes, RunWatcher* watcher = nullptr);
  const SpriteAtlas& atlas() const;

 private:
  struct Kept;
  std::unique_ptr<Kept> kept_;
};

// Re-simulates a whole replay file without drawing, with a checker made for
// it. Safe to call from many threads at once: each call has its own world.
// Needs the game's assets folder for the pictures' collision boxes; a verdict
// "refused" says so when it cannot be read.
ReplayVerdict verifyReplay(std::string_view fileBytes);
// The same with a sprite manifest the caller has read.
ReplayVerdict verifyReplay(std::string_view fileBytes, const SpriteAtlas& atlas);

// The verdict as one line of JSON: {"ok":…, "score":…, "steps":…,
// "diverged_at":… or null, "error":… unless ok, "rules":… and "mode":… where
// the run was played again, …}.
std::string verdictJson(const ReplayVerdict& v);

// The verifier's whole run, which every build of it shares (the native
// `--verify`, the node one): re-simulates the replay file at `path`, writes
// its verdict as one JSON line to `out` and gives the exit status: 0 when it
// agrees, 1 when it differs, 2 when the file is refused (its rules too).
int verifyReplayFile(const std::string& path, std::ostream& out);

}  // namespace zel
