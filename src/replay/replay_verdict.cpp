/*
 * Plays a recorded run again in a simulation and judges the recording by whether its checkpoints
 * and final figures come out the same. Bytes are parsed first, then the rules to try are chosen,
 * then each play compares state hashes as it steps and the result once it stops. One checker
 * serves many files through the same simulation, which is unloaded after each file. The free
 * functions wrap a checker for a single use and turn the verdict into JSON and an exit status.
 */
#include "replay/replay_verdict.h"

#include <exception>
#include <ostream>

#include "core/rules.h"
#include "engine/errors.h"
#include "replay/replay_file.h"
#include "replay/replay_sim.h"

namespace zel {

namespace {

// Starts from a fresh verdict, so no figure of a half-finished play gets out: score and steps stay
// 0 and diverged_at stays -1. Also used for too_large and other_rules.
ReplayVerdict refused(ReplayVerdict::Kind kind, std::string why) {
  ReplayVerdict v;
  v.kind = kind;
  v.error = std::move(why);
  return v;
}

}  // namespace

struct ReplayChecker::Kept {
  explicit Kept(const SpriteAtlas& atlas) : sim(atlas) {}
  ReplayVerdict check(std::string_view fileBytes, RunWatcher* watcher);
  // The run of the file read, played again under `rules`; the watcher, if
  // any, starts over and sees this play alone.
  ReplayVerdict playUnder(const Rules& rules, RunWatcher* watcher);

  ReplaySim sim;
  // The file being checked, which the simulation reads; emptied after, with
  // the run's world, so that nothing of a run is held until the next.
  ReplayRead read;
  // Calls of verify so far; only the moment it reaches 2 matters, so the switch to keeping records
  // is made once.
  int verified = 0;
};

ReplayChecker::ReplayChecker(const SpriteAtlas& atlas) : kept_(std::make_unique<Kept>(atlas)) {}
// Defined here because unique_ptr can only delete Kept where its full definition is known.
ReplayChecker::~ReplayChecker() = default;

const SpriteAtlas& ReplayChecker::atlas() const {
  return kept_->sim.atlas();
}

ReplayVerdict ReplayChecker::verify(std::string_view fileBytes, RunWatcher* watcher) {
  // A checker used once keeps nothing for a next run.
  if (++kept_->verified == 2) kept_->sim.keepDecodedRecords();
  ReplayVerdict v = kept_->check(fileBytes, watcher);
  // Unload before clearing `read`: the simulation reads from it. The verdict holds its own strings
  // and numbers, so it outlives both.
  kept_->sim.unload();
  kept_->read = ReplayRead{};
  return v;
}

ReplayVerdict ReplayChecker::Kept::check(std::string_view fileBytes, RunWatcher* watcher) {
  read = readReplay(fileBytes);
  if (read.status == ReplayRead::Status::too_large)
    return refused(ReplayVerdict::Kind::too_large, read.error);
  if (read.status != ReplayRead::Status::ok)
    return refused(ReplayVerdict::Kind::refused, read.error);
  const ReplayHeader& h = read.replay.header;
  const std::vector<const Rules*> rules = rulesToTry(h);
  if (rules.empty()) return refused(ReplayVerdict::Kind::other_rules, otherRulesError(h));
  // With a single candidate its verdict stands, divergence included. With two, a divergence at
  // step 30 under the first followed by agreement under the second gives ok.
  ReplayVerdict v = playUnder(*rules.front(), watcher);
  if (rules.size() == 1 || v.kind == ReplayVerdict::Kind::ok) return v;
  // A file that does not say its rules (format 1) agrees with one of them or
  // with none; which one it differs from first says nothing.
  for (std::size_t i = 1; i < rules.size(); ++i) {
    ReplayVerdict again = playUnder(*rules[i], watcher);
    if (again.kind == ReplayVerdict::Kind::ok) return again;
    // A play that could not be carried out says more than a divergence, so it replaces one; only
    // when every candidate diverged does the answer become other_rules.
    if (again.kind != ReplayVerdict::Kind::diverged) v = std::move(again);
  }
  if (v.kind != ReplayVerdict::Kind::diverged) return v;
  return refused(ReplayVerdict::Kind::other_rules,
                 otherRulesError(h, ", and neither plays it as it was recorded"));
}

ReplayVerdict ReplayChecker::Kept::playUnder(const Rules& rules, RunWatcher* watcher) {
  if (watcher) watcher->startOver();
  const Replay& r = read.replay;
  ReplayVerdict v;
  v.game_version = r.header.game_version;
  v.date = r.header.date;
  v.run_seed = r.header.run_seed;
  v.nonce = r.header.nonce;
  v.version = r.header.version;
  // The rules actually played, not the header's, since a format 1 file names none.
  v.rules = rules.number;
  v.mode = r.header.mode;
  try {
    sim.load(r, rules);
    sim.world().setSliding(false);  // a check draws nothing
    std::string why;
    if (!sim.begin(why)) return refused(ReplayVerdict::Kind::refused, why);
    auto differs = [&](long long step, std::string what) {
      v.kind = ReplayVerdict::Kind::diverged;
      v.diverged_at = step;
      v.error = std::move(what);
    };
    // Index of the next checkpoint to compare. With checkpoints at 30 and 60, it stays 0 until
    // step 30 matches, then waits at 1 for step 60.
    std::size_t c = 0;
    const long long steps = r.result.steps;
    while (sim.runStep() < steps) {
      sim.step();
      const long long s = sim.runStep();
      if (watcher) watcher->stepped(sim.world(), sim.runOn() ? s : sim.endedAt());
      // Leaves before the checkpoint comparison: the recorder stops being active when a run
      // finishes, so a run finished within step 60 has no checkpoint there.
      if (!sim.runOn()) break;
      if (c < r.checkpoints.size() && r.checkpoints[c].step == s) {
        if (sim.hash() != r.checkpoints[c].hash) {
          differs(s, "the state differs from the checkpoint at step " + std::to_string(s));
          break;
        }
        ++c;
      }
    }
    // Filled in before the divergence return below, so a verdict that failed at a checkpoint still
    // shows the simulation's figures up to that step.
    v.score = sim.score();
    v.first_end_score = sim.firstEndScore();
    v.continues = sim.continues();
    v.stars = sim.stars();
    v.steps = sim.runOn() ? sim.runStep() : sim.endedAt();
    if (v.kind == ReplayVerdict::Kind::diverged) return v;

    const bool closed = r.result.end == "closed";
    const std::string end = sim.runOn() ? std::string("closed") : sim.endReason();
    // The first mismatch is the one reported, and length comes first. If the file claims 900 steps
    // and the simulation ends at 850, diverged_at is 850; the later branches can rely on equal
    // lengths and report the file's step count.
    if (v.steps != steps)
      differs(v.steps,
              "the run ends at step " + std::to_string(v.steps) + ", not " + std::to_string(steps));
    else if (closed && !sim.runOn())
      differs(steps, "at step " + std::to_string(steps) + " the run ended by " + end +
                         ", not still on when the game closed");
    else if (!closed && sim.runOn())
      differs(steps, "at step " + std::to_string(steps) + " the run is still on, not ended by " +
                         r.result.end);
    else if (end != r.result.end)
      differs(steps, "the run ends by " + end + ", not " + r.result.end);
    else if (v.score != r.result.score)
      differs(steps, "the final score is " + std::to_string(v.score) + ", not " +
                         std::to_string(r.result.score));
    else if (v.first_end_score != r.result.first_end_score)
      differs(steps, "the score at the run's end is " + std::to_string(v.first_end_score) +
                         ", not " + std::to_string(r.result.first_end_score));
    else if (v.stars != r.result.stars)
      differs(steps, "the stars collected are " + std::to_string(v.stars) + ", not " +
                         std::to_string(r.result.stars));
    else if (v.continues != r.result.continues)
      differs(steps, "the continues bought are " + std::to_string(v.continues) + ", not " +
                         std::to_string(r.result.continues));
    else if (!read.checksumOk)
      // Every figure agrees, yet the bytes are not the game's own.
      return refused(ReplayVerdict::Kind::refused, "the checksum does not match");
    else
      v.kind = ReplayVerdict::Kind::ok;
    // The checksum never hides a divergence: it is only added to the message, so the step and
    // figures remain.
    if (v.kind == ReplayVerdict::Kind::diverged && !read.checksumOk)
      v.error += " (and the checksum does not match)";
    return v;
  } catch (const std::exception& e) {
    // Whatever loading or stepping throws becomes a refusal, and the partly filled verdict is
    // dropped.
    return refused(ReplayVerdict::Kind::refused,
                   std::string("the run cannot be simulated: ") + e.what());
  }
}

ReplayVerdict verifyReplay(std::string_view fileBytes, const SpriteAtlas& atlas) {
  return ReplayChecker(atlas).verify(fileBytes);
}

ReplayVerdict verifyReplay(std::string_view fileBytes) {
  try {
    return verifyReplay(fileBytes, replayAtlas());
  } catch (const std::exception& e) {
    return refused(ReplayVerdict::Kind::refused, std::string("no game assets: ") + e.what());
  }
}

std::string verdictJson(const ReplayVerdict& v) {
  nlohmann::json j = {
      {"ok", v.kind == ReplayVerdict::Kind::ok},
      {"score", v.score},
      {"steps", v.steps},
      {"diverged_at", v.kind == ReplayVerdict::Kind::diverged ? nlohmann::json(v.diverged_at)
                                                              : nlohmann::json(nullptr)}};
  if (v.kind != ReplayVerdict::Kind::ok) j["error"] = v.error;
  // Other kinds may come from a fresh verdict, where rules and mode are just the default 0 and
  // would mislead a reader.
  if (v.kind == ReplayVerdict::Kind::ok || v.kind == ReplayVerdict::Kind::diverged) {
    j["first_end_score"] = v.first_end_score;
    j["mode"] = v.mode;
    j["rules"] = v.rules;
  }
  // The error can quote the end reason from the file, which may not be valid UTF-8. The replace
  // handler substitutes such bytes, where the default one would throw; indent -1 keeps it all on
  // one line.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int verifyReplayFile(const std::string& path, std::ostream& out) {
  ReplayVerdict v;
  try {
    v = verifyReplay(readReplayFile(path));
  } catch (const UsageError& e) {
    v.kind = ReplayVerdict::Kind::refused;
    v.error = e.what();
  }
  out << verdictJson(v) << "\n";
  out.flush();
  switch (v.kind) {
    case ReplayVerdict::Kind::ok:
      return 0;
    case ReplayVerdict::Kind::diverged:
      return 1;
    default:
      return 2;
  }
}

}  // namespace zel
