/*
 * Turns a finished run into replay text and reads such text back, refusing input that breaks the
 * format. Writing merges events and checkpoints by step, then closes with the result and a CRC
 * over everything before it. Reading goes from the cheap outer checks inwards: size, first line,
 * header, then the end line, whose step count bounds the pass over the lines between. Reasons for
 * refusal travel up as short texts, empty or null meaning good, and the outermost reader adds the
 * line number where it has one. A wrong checksum is only flagged, while damage to the structure
 * refuses the file.
 */
#include "replay/replay_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/game_state.h"
#include "core/modes.h"
#include "engine/errors.h"
#include "engine/excerpt.h"
#include "services/protected_store.h"
#include "engine/text_entry.h"

namespace zel {

namespace {

// The writer and the reader both use these markers, and the reader cuts by their sizes, so the
// spaces inside them are part of the format.
constexpr std::string_view kCheck = "# check ";
constexpr std::string_view kEnd = "# end ";
constexpr std::string_view kCrc = " crc32 ";
constexpr int kMaxJsonDepth = 32;
// Up to 2^53 every whole number also has an exact double. Scores are held to the same bound.
constexpr long long kMaxStars = 1LL << 53;
// Small enough for the cast to int in readHeader to lose nothing.
constexpr long long kMaxRules = 1000000;

// Pads with zeros to at least `digits`, so hex(0x1f, 8) is "0000001f". The buffer holds the 16
// digits of a full 64-bit value and the terminator; `digits` must not go past 16.
std::string hex(std::uint64_t v, int digits) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%0*llx", digits, static_cast<unsigned long long>(v));
  return buf;
}

// Takes exactly the form hex() writes: full width, lower case, no prefix. The loop is needed
// because from_chars stops at the first bad character and still reports success for the digits
// before it.
bool parseHex(std::string_view s, std::size_t digits, std::uint64_t& out) {
  if (s.size() != digits) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return std::from_chars(s.data(), s.data() + s.size(), out, 16).ec == std::errc{};
}

// Digits only, so a minus sign, which from_chars would take, is refused. Twelve digits at most
// cannot overflow a long long. Leading zeros pass: "007" is 7.
bool parseStep(std::string_view s, long long& out) {
  if (s.empty() || s.size() > 12) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return std::from_chars(s.data(), s.data() + s.size(), out).ec == std::errc{};
}

// Refuses deep nesting before nlohmann's parser sees it.
bool shallowJson(std::string_view s) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets behind it are not counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == '}' || c == ']') {
      // Stray closers can take the depth below zero; that does no harm, because the parser stops
      // with an error at the first of them.
      --depth;
    }
  }
  return true;
}

// Never throws on bad text: it gives a discarded value, which is not an object, so readHeader and
// readResult refuse it with their first check.
nlohmann::json parseJson(std::string_view s) {
  if (!shallowJson(s)) return nlohmann::json::value_t::discarded;
  return nlohmann::json::parse(s.begin(), s.end(), nullptr, false);
}

// Finds a whole number under `key` within lo..hi; 12.0 is a float to the parser and is refused.
// `hi` must not be negative. `out` may have been written even when the answer is false.
bool wholeIn(const nlohmann::json& j, const char* key, long long lo, long long hi, long long& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    // Compared while still unsigned: 18446744073709551615 would otherwise turn into -1 in the cast
    // and could pass a range that allows negatives.
    if (v > static_cast<std::uint64_t>(hi)) return false;
    out = static_cast<long long>(v);
  } else {
    out = it->get<long long>();
  }
  return out >= lo && out <= hi;
}

// Returns null when the header is good, else the reason. `h.version` must be set before the call,
// as it decides which fields are required. Fields are filled along the way, so after a refusal `h`
// is partly filled.
const char* readHeader(const nlohmann::json& j, ReplayHeader& h) {
  if (!j.is_object()) return "the header is not a JSON object";
  long long v = 0;
  auto text = [&](const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().size() > 64)
      return false;
    out = it->get<std::string>();
    return true;
  };
  if (!text("game_version", h.game_version)) return "the header has no game_version";
  if (!text("date", h.date)) return "the header has no date";
  // Any whole number is read: rules this build cannot play are refused by
  // the verifier in so many words, not as a damaged file. Older formats name
  // none: format 2 was written under rules 2 alone, format 1 under 1 and 2.
  if (h.version >= 3) {
    if (!wholeIn(j, "rules", 1, kMaxRules, v)) return "the header's rules are not a whole number";
    h.rules = static_cast<int>(v);
  } else {
    // The 0 for format 1 is what makes rulesToTry offer more than one set of rules.
    h.rules = h.version == 2 ? 2 : 0;
  }
  if (!wholeIn(j, "mode", 0, kModeCount - 1, v)) {
    // Static because the function returns a bare pointer: a local string would be gone before the
    // caller reads it.
    static const std::string kNoMode = "the header's mode is not " + modeNumbersText();
    return kNoMode.c_str();
  }
  h.mode = static_cast<int>(v);
  std::string seed;
  if (!text("run_seed", seed) || !parseHex(seed, 16, h.run_seed))
    return "the header's run_seed is not 16 hex digits";
  // `seed` is reused as scratch here. A version 1 header skips this test and keeps the nonce's
  // default of 0.
  if (h.version >= 2 && (!text("nonce", seed) || !parseHex(seed, 16, h.nonce)))
    return "the header's nonce is not 16 hex digits";
  auto d = j.find("display");
  if (d == j.end() || !d->is_array() || d->size() != 2) return "the header's display is not [w, h]";
  long long w = 0, hgt = 0;
  // wholeIn looks numbers up by key, so the two array elements are wrapped in an object to get the
  // same type and range checks.
  const nlohmann::json pair = {{"w", (*d)[0]}, {"h", (*d)[1]}};
  if (!wholeIn(pair, "w", 1, 16384, w) || !wholeIn(pair, "h", 1, 16384, hgt))
    return "the header's display is not a size from 1x1 to 16384x16384";
  h.display_w = static_cast<int>(w);
  h.display_h = static_cast<int>(hgt);
  if (!wholeIn(j, "pattern", 0, kPatternCount - 1, v)) return "the header's pattern is not 0..12";
  h.pattern = static_cast<int>(v);
  if (!wholeIn(j, "stars", 0, kMaxStars, h.stars)) return "the header's stars are not 0..2^53";
  auto s = j.find("start");
  if (s == j.end() || !s->is_object()) return "the header has no start state";
  // Only known to be an object; whoever restores the state must check what is inside.
  h.start = *s;
  return nullptr;
}

const char* readResult(const nlohmann::json& j, ReplayResult& r) {
  if (!j.is_object()) return "the result is not a JSON object";
  long long v = 0;
  if (!wholeIn(j, "score", 0, kMaxStars, r.score)) return "the result has no score";
  if (!wholeIn(j, "first_end_score", 0, kMaxStars, r.first_end_score))
    return "the result has no first_end_score";
  if (!wholeIn(j, "stars", 0, kMaxStars, r.stars)) return "the result has no stars";
  if (!wholeIn(j, "continues", 0, 1000000, v)) return "the result has no continues";
  r.continues = static_cast<int>(v);
  // The bound is a thousand times the real limit on purpose: a run somewhat too long gets through
  // here, and readReplay can then answer too_large instead of refused.
  if (!wholeIn(j, "steps", 0, kReplayMaxSteps * 1000, r.steps)) return "the result has no steps";
  auto e = j.find("end");
  if (e == j.end() || !e->is_string()) return "the result has no end reason";
  r.end = e->get<std::string>();
  // "closed" has a meaning beyond the label: readReplay expects a checkpoint on the last step for
  // it.
  static constexpr std::string_view kReasons[] = {"game_over", "back", "menu", "restart", "closed"};
  if (std::find(std::begin(kReasons), std::end(kReasons), r.end) == std::end(kReasons))
    return "the result's end reason is unknown";
  return nullptr;
}

// The first line: the magic and a version this game reads. "" when good.
std::string readMagic(std::string_view first, int& version) {
  // The length test comes before the index, so a line holding the magic alone is refused without
  // reading past its end.
  if (!first.starts_with(kReplayMagic) || first.size() <= kReplayMagic.size() ||
      first[kReplayMagic.size()] != ' ')
    return "not a Zelvoro replay";
  long long v = 0;
  if (!parseStep(first.substr(kReplayMagic.size() + 1), v))
    return "not a Zelvoro replay: bad version '" + excerpt(first.substr(kReplayMagic.size() + 1)) +
           "'";
  if (v > kReplayVersion)
    return "replay format " + std::to_string(v) + " is newer than this game reads (" +
           std::to_string(kReplayVersion) + ")";
  if (v < 1) return "unknown replay format " + std::to_string(v);
  version = static_cast<int>(v);
  return {};
}

// The kinds whose x and y are held against the view; the others carry no position to check.
bool onPoint(const InputEvent& e) {
  return e.kind == InputEvent::Kind::down || e.kind == InputEvent::Kind::move;
}

}  // namespace

// The view keeps the display's shape and grows in one direction until it covers the canvas,
// centred on it. For a 1000x500 display the width is the larger of the canvas width and twice its
// height, and the height the larger of the canvas height and half its width. Sizes below 1 count
// as 1, which avoids a division by zero.
PointBounds pointBounds(int displayW, int displayH) {
  const double w = std::max(displayW, 1), h = std::max(displayH, 1);
  const double viewW = std::max(kCanvasWidth, kCanvasHeight * w / h);
  const double viewH = std::max(kCanvasHeight, kCanvasWidth * h / w);
  const double cx = kCanvasWidth / 2, cy = kCanvasHeight / 2;
  return {cx - viewW / 2 - 1, cy - viewH / 2 - 1, cx + viewW / 2 + 1, cy + viewH / 2 + 1};
}

std::string formatEvent(const ScriptEvent& e) {
  std::string out = std::to_string(e.step) + " ";
  char buf[64];
  switch (e.event.kind) {
    case InputEvent::Kind::down:
    case InputEvent::Kind::move:
      // A double takes at most 24 characters in this format, so the word, two numbers, the spaces
      // and the terminator fit in the 64 bytes.
      std::snprintf(buf, sizeof buf, "%s %.17g %.17g",
                    e.event.kind == InputEvent::Kind::down ? "down" : "move", e.event.x, e.event.y);
      out += buf;
      break;
    case InputEvent::Kind::up:
      out += "up";
      break;
    case InputEvent::Kind::key:
      out += "key ";
      out += keyName(e.event.key);
      break;
    case InputEvent::Kind::background:
      out += "background";
      break;
    case InputEvent::Kind::foreground:
      out += "foreground";
      break;
    case InputEvent::Kind::resize:
      out += "resize " + std::to_string(e.event.width) + " " + std::to_string(e.event.height);
      break;
    case InputEvent::Kind::text:
      out += e.event.edit == TextEdit::insert
                 ? "text " + quoteText(e.event.text)
                 : "text-key " + std::string(textKeyName(e.event.edit));
      break;
  }
  return out;
}

// Writes the current format whatever version `r.header` was read from. Events and checkpoints must
// each be in step order already, since they are merged and not sorted.
std::string formatReplay(const Replay& r) {
  const ReplayHeader& h = r.header;
  nlohmann::json head = {{"game_version", h.game_version},
                         {"rules", h.rules},
                         {"mode", h.mode},
                         {"run_seed", hex(h.run_seed, 16)},
                         {"nonce", hex(h.nonce, 16)},
                         {"display", {h.display_w, h.display_h}},
                         {"pattern", h.pattern},
                         {"stars", h.stars},
                         {"date", h.date},
                         {"start", h.start}};
  std::string out = std::string(kReplayMagic) + " " + std::to_string(kReplayVersion) + "\n";
  // The compact dump escapes newlines inside strings, which keeps the header on one line. Invalid
  // UTF-8 is replaced, where the default handler would throw.
  out += head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::size_t c = 0;
  auto checkpointsUpTo = [&](long long step) {
    for (; c < r.checkpoints.size() && r.checkpoints[c].step <= step; ++c)
      out += std::string(kCheck) + std::to_string(r.checkpoints[c].step) + " " +
             hex(r.checkpoints[c].hash, 16) + "\n";
  };
  for (const ScriptEvent& e : r.events) {
    // A checkpoint belongs after all events of its own step: the one for step 30 is written before
    // the first event of step 31 or later, and after those of step 30. readReplay insists on this
    // order.
    checkpointsUpTo(e.step - 1);
    out += formatEvent(e) + "\n";
  }
  // Writes the checkpoints left after the last event; those past the run's last step are dropped.
  checkpointsUpTo(r.result.steps);
  const ReplayResult& res = r.result;
  const nlohmann::json result = {{"score", res.score}, {"first_end_score", res.first_end_score},
                                 {"stars", res.stars}, {"continues", res.continues},
                                 {"steps", res.steps}, {"end", res.end}};
  out += std::string(kEnd) + result.dump();
  const std::uint32_t crc = crc32(out);
  out += std::string(kCrc) + hex(crc, 8) + "\n";
  return out;
}

// The end line is read before the events, because its step count limits them and sizes the
// vectors. The caller must look at both `status` and `checksumOk`.
ReplayRead readReplay(std::string_view bytes) {
  ReplayRead read;
  // Returns a copy of `read` as it stands, so a refused answer may still carry a header or some
  // events.
  auto refuse = [&](std::string why) {
    read.status = ReplayRead::Status::refused;
    read.error = std::move(why);
    return read;
  };
  if (bytes.size() > kReplayMaxBytes) {
    read.status = ReplayRead::Status::too_large;
    read.error = "the file is over 8 MiB";
    return read;
  }
  if (bytes.empty()) return refuse("the file is empty");
  if (bytes.back() != '\n') return refuse("the file is cut short (no end line)");

  std::vector<std::string_view> lines;
  // The last byte is known to be a newline, so each find succeeds. The lines are views into
  // `bytes`, not copies, which the checksum's offset below relies on.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t nl = bytes.find('\n', at);
    lines.push_back(bytes.substr(at, nl - at));
    at = nl + 1;
  }
  int version = 0;
  if (std::string why = readMagic(lines[0], version); !why.empty()) return refuse(why);
  // The magic, the header and the end line are the least a file can have; this also keeps
  // `lines.size() - 3` below from wrapping.
  if (lines.size() < 3) return refuse("the file is cut short (no end line)");

  Replay& r = read.replay;
  r.header.version = version;
  if (const char* why = readHeader(parseJson(lines[1]), r.header))
    return refuse(std::string("line 2: ") + why);

  // The last line: the result and the checksum of everything before it.
  const std::string_view last = lines.back();
  if (!last.starts_with(kEnd)) return refuse("the file is cut short (no end line)");
  // Searched from the end, so the same characters inside the result's text are not taken for the
  // checksum.
  const std::size_t crcAt = last.rfind(kCrc);
  if (crcAt == std::string_view::npos) return refuse("the end line has no crc32");
  std::uint64_t crc = 0;
  if (!parseHex(last.substr(crcAt + kCrc.size()), 8, crc))
    return refuse("the end line's crc32 is not 8 hex digits");
  // Both pointers lie in the same buffer. An end line starting at byte 1000 with the marker at 90
  // gives 1090 covered bytes.
  const std::size_t covered = static_cast<std::size_t>(last.data() - bytes.data()) + crcAt;
  read.checksumOk = crc32(bytes.substr(0, covered)) == crc;
  const std::string_view resultText = last.substr(kEnd.size(), crcAt - kEnd.size());
  if (const char* why = readResult(parseJson(resultText), r.result))
    return refuse("line " + std::to_string(lines.size()) + ": " + why);
  const long long steps = r.result.steps;
  if (steps > kReplayMaxSteps) {
    read.status = ReplayRead::Status::too_large;
    read.error = "the run is longer than 108000 steps";
    return read;
  }

  long long lastEvent = 0, lastCheck = 0;
  // The display as of the line being read: resize events change it, so each point is judged by the
  // window it was made in.
  int displayW = r.header.display_w, displayH = r.header.display_h;
  // Room at once for an event a step, as a long run nearly has (no more: a
  // hostile file may be all empty lines).
  r.events.reserve(std::min(lines.size() - 3, static_cast<std::size_t>(steps) + 1));
  r.checkpoints.reserve(static_cast<std::size_t>(steps / kCheckpointEvery) + 1);
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // Made only for a refusal: most files have a line for nearly every step.
    auto at = [i] { return "line " + std::to_string(i + 1) + ": "; };
    if (line.starts_with(kCheck)) {
      const std::string_view rest = line.substr(kCheck.size());
      const std::size_t sp = rest.find(' ');
      ReplayCheckpoint c;
      if (sp == std::string_view::npos || !parseStep(rest.substr(0, sp), c.step) ||
          !parseHex(rest.substr(sp + 1), 16, c.hash))
        return refuse(at() + "a checkpoint is '# check <step> <16 hex digits>'");
      // Checkpoints must come at 30, 60, 90 and so on without a gap, and none may follow an event
      // of a later step.
      if (c.step != lastCheck + kCheckpointEvery || c.step < lastEvent)
        return refuse(at() + "checkpoint at step " + std::to_string(c.step) + " out of place");
      lastCheck = c.step;
      r.checkpoints.push_back(c);
      continue;
    }
    ScriptEvent e;
    try {
      if (!parseInputLine(line, e)) return refuse(at() + "expected one event");
    } catch (const UsageError& bad) {
      return refuse(at() + bad.what());
    }
    // Several events may share a step, but none may go back or fall in a step already closed by a
    // checkpoint. As `lastCheck` starts at 0, this refuses step 0 too.
    if (e.step < lastEvent || e.step <= lastCheck)
      return refuse(at() + "event at step " + std::to_string(e.step) + " out of order");
    if (e.step > steps) return refuse(at() + "event after the run's last step");
    if (onPoint(e.event)) {
      const PointBounds b = pointBounds(displayW, displayH);
      // Written as a negated "inside" test so that a NaN position, for which every comparison is
      // false, is refused.
      if (!(e.event.x >= b.left && e.event.x <= b.right && e.event.y >= b.top &&
            e.event.y <= b.bottom))
        return refuse(at() + "event off the canvas");
    } else if (e.event.kind == InputEvent::Kind::resize) {
      displayW = e.event.width;
      displayH = e.event.height;
    }
    lastEvent = e.step;
    r.events.push_back(std::move(e));
  }
  // A checkpoint after every 30th step while the run went on: all before
  // its last step, and that one too when the launch ended during the run.
  const long long due = r.result.end == "closed" ? steps : steps - 1;
  // With 60 steps, a "game_over" run has 59 due, so the checkpoint at 30 is enough and one at 60
  // is refused below; a "closed" run must have the one at 60.
  if (lastCheck + kCheckpointEvery <= due)
    return refuse("checkpoint at step " + std::to_string(lastCheck + kCheckpointEvery) +
                  " missing");
  if (lastCheck > due) return refuse("checkpoint after the run's end");
  // Needs the events in step order, which the loop has just made sure of.
  if (std::string why = crowdedStep(r.events); !why.empty()) return refuse(why);
  read.status = ReplayRead::Status::ok;
  return read;
}

// Finds only the first two newlines, so the cost does not grow with the lines after them and a
// missing end line goes unnoticed.
ReplayRead readReplayHeader(std::string_view bytes) {
  ReplayRead read;
  auto refuse = [&](std::string why) {
    read.status = ReplayRead::Status::refused;
    read.error = std::move(why);
    return read;
  };
  if (bytes.size() > kReplayMaxBytes) {
    read.status = ReplayRead::Status::too_large;
    read.error = "the file is over 8 MiB";
    return read;
  }
  if (bytes.empty()) return refuse("the file is empty");
  const std::size_t firstEnd = bytes.find('\n');
  const std::size_t secondEnd =
      firstEnd == std::string_view::npos ? firstEnd : bytes.find('\n', firstEnd + 1);
  int version = 0;
  // With no newline at all the whole input counts as the first line, so a foreign file is called
  // not a replay before it is called cut short.
  if (std::string why = readMagic(bytes.substr(0, firstEnd), version); !why.empty())
    return refuse(why);
  if (secondEnd == std::string_view::npos) return refuse("the file is cut short (no end line)");
  read.replay.header.version = version;
  if (const char* why = readHeader(parseJson(bytes.substr(firstEnd + 1, secondEnd - firstEnd - 1)),
                                   read.replay.header))
    return refuse(std::string("line 2: ") + why);
  read.status = ReplayRead::Status::ok;
  return read;
}

std::vector<const Rules*> rulesToTry(const ReplayHeader& h) {
  if (h.rules != 0) {
    // A null pointer means this build lacks those rules; they are left out, here and in the loop
    // below.
    if (const Rules* r = rulesNumbered(h.rules)) return {r};
    return {};
  }
  std::vector<const Rules*> out;
  for (int n : {2, 1})
    if (const Rules* r = rulesNumbered(n)) out.push_back(r);
  return out;
}

std::string otherRulesError(const ReplayHeader& h, std::string_view more) {
  const std::string recorded =
      h.rules != 0 ? "rules " + std::to_string(h.rules) : std::string("rules 1 or 2 (format 1)");
  return "recorded under " + recorded + std::string(more) + "; this build checks rules " +
         std::to_string(kRules);
}

// `from` is the index of the first event of the current step, so events of one step must be
// adjacent. With a limit of 513, indexes 0 to 512 in one step pass and index 513 is refused. An
// empty list gives "".
std::string crowdedStep(const std::vector<ScriptEvent>& events) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].step != events[from].step) from = i;
    if (i - from + 1 > static_cast<std::size_t>(kReplayMaxEventsPerStep))
      return "step " + std::to_string(events[i].step) + " has more than " +
             std::to_string(kReplayMaxEventsPerStep) + " events, more than input makes";
  }
  return {};
}

std::string readReplayFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read replay " + excerpt(path));
  // Room for the bytes the file holds and one more, which is left unread
  // when the file ends there: most runs take a few KiB, and the largest
  // allowed would cost a page fault for every 4 KiB it zero-fills. The size
  // is only a guess (a pipe has none, a file may grow meanwhile): the room
  // doubles while it fills, up to one byte past the largest a replay may be.
  std::error_code ec;
  // The error_code form does not throw; when the size is unknown the first guess is 4096 bytes.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::size_t room =
      std::min<std::uintmax_t>(ec ? std::uintmax_t(4096) : size, kReplayMaxBytes) + 1;
  std::string data;
  while (true) {
    const std::size_t had = data.size();
    data.resize(room);
    in.read(data.data() + had, static_cast<std::streamsize>(room - had));
    // Reaching the end early sets the eof and fail bits but not bad, so a short read is no error
    // here.
    if (in.bad()) throw UsageError("cannot read replay " + excerpt(path));
    data.resize(had + static_cast<std::size_t>(in.gcount()));
    // Unfilled room means the file has ended. Otherwise reading stops once the room is one byte
    // past the limit, and that extra byte makes readReplay answer too_large. From an unknown size
    // the room goes 4097, 8194 and on.
    if (data.size() < room || room > kReplayMaxBytes) break;
    room = std::min(room * 2, kReplayMaxBytes + 1);
  }
  return data;
}

}  // namespace zel
