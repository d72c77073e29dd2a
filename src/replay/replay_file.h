#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/replay_limits.h"
#include "core/rules.h"
#include "sim/input_script.h"

namespace zel {

// A replay file, text:
//   ZELVORO-REPLAY 3
//   {"game_version":…, "rules":…, "mode":…, "run_seed":"<16 hex>",
//    "nonce":"<16 hex>", "display":[w,h], "pattern":…, "stars":…, "date":…,
//    "start":{the rest of the state the run starts from}}
//   <step> <event>…            one input event a line, the input-script format,
//                              steps counted from the run's first step
//   # check <step> <16 hex>    the state hash after every 30th step
//   # end {"score":…, …} crc32 <8 hex>   the result; the CRC-32 covers every
//                              byte before " crc32 "
// Every line but the first two is also a line of an input script.
inline constexpr std::string_view kReplayMagic = "ZELVORO-REPLAY";
// Version 2 added the nonce the run seed is made from (runSeedFor), version
// 3 the rules the run was played under (core/rules.h). A version 2 file was
// played under rules 2; a version 1 file, under rules 1 or 2, it does not
// say which.
inline constexpr int kReplayVersion = 3;
inline constexpr int kCheckpointEvery = 30;

struct ReplayHeader {
  int version = kReplayVersion;  // of the file it was read from
  std::string game_version;
  // The rules the run was played under; 0 for a version 1 file (rules 1 or 2).
  int rules = kRules;
  std::string date;  // UTC, ISO 8601
  int mode = 0;
  std::uint64_t run_seed = 0;
  std::uint64_t nonce = 0;  // run_seed = runSeedFor(the player's token, nonce); none in version 1
  int display_w = 540;
  int display_h = 900;
  int pattern = 0;
  long long stars = 0;
  // The rest of what the run reads when it starts: best scores, sound,
  // owned patterns, the background drift, the achievement records and the
  // achievement controller's timers.
  nlohmann::json start = nlohmann::json::object();
};

struct ReplayResult {
  long long score = 0;
  long long first_end_score = 0;
  long long stars = 0;  // collected in the run
  int continues = 0;
  long long steps = 0;
  std::string end;  // "game_over", "back", "menu", "restart", "closed"
};

struct ReplayCheckpoint {
  long long step = 0;
  std::uint64_t hash = 0;
};

struct Replay {
  ReplayHeader header;
  std::vector<ScriptEvent> events;  // by step, from 1
  std::vector<ReplayCheckpoint> checkpoints;
  ReplayResult result;
};

// The text of a replay file.
std::string formatReplay(const Replay& r);
// One event as an input-script line without the newline; positions are
// written with 17 significant digits, which read back as the same double.
std::string formatEvent(const ScriptEvent& e);

// The area a pointer event may lie on for a display of w x h pixels: the
// largest view the display fitting makes for that shape (it always holds
// the whole canvas), with a unit to spare for its rounding.
struct PointBounds {
  double left, top, right, bottom;
};
PointBounds pointBounds(int displayW, int displayH);

struct ReplayRead {
  enum class Status { ok, refused, too_large };
  Status status = Status::refused;
  std::string error;       // one line, for refused and too_large
  bool checksumOk = true;  // false: the bytes are not those the game wrote
  Replay replay;
};

// Reads a replay file. Refuses (with one line saying why) a file that is not
// one, of a newer version, over 8 MiB or 108,000 steps, cut short, with a
// bad header, events out of order, off the view or past the last step,
// checkpoints missing or out of place. A file that reads whole but whose
// checksum does not match is returned with checksumOk false: the caller
// decides (the verifier re-simulates it and reports where it differs).
ReplayRead readReplay(std::string_view bytes);
// Reads the first two lines only, the same way: a look at what a file claims
// to be (its header) before anything is spent on the rest. Only
// `replay.header` is filled; ok says nothing of the lines after.
ReplayRead readReplayHeader(std::string_view bytes);

// The rules a replay may have been played under, of those this build can
// play, in the order to try them: the ones its header names, or for a
// version 1 file, which names none, rules 2 and then 1. Empty when the
// header names rules this build cannot play.
std::vector<const Rules*> rulesToTry(const ReplayHeader& h);
// Why a replay whose rules this build cannot play is refused, in one line:
// "recorded under rules N; this build checks rules M", `more` said before
// the semicolon.
std::string otherRulesError(const ReplayHeader& h, std::string_view more = {});

// The most events one step of a replay may hold. A host keeps only the
// latest pointer position between two other events, so a step's moves are
// at most one more than its presses, releases, keys and window changes; 256
// of those between two steps (a thirtieth of a second apart, or the few
// seconds of a stalled frame) is more than a person makes. A file past it
// was padded, not played.
inline constexpr int kReplayMaxEventsPerStep = 2 * 256 + 1;
// The one-line refusal for the first step of `events` (in step order) that
// holds more than kReplayMaxEventsPerStep; "" when none does.
std::string crowdedStep(const std::vector<ScriptEvent>& events);

// A replay file's bytes, read into room for what the file holds; at most one
// byte past the largest a replay may be is read, so a larger file is refused
// without reading it all. Throws UsageError "cannot read replay FILE".
std::string readReplayFile(const std::string& path);

}  // namespace zel
