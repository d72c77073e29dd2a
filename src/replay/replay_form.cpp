/*
 * Turns a replay into a single normal form. A posted file is parsed, dropped unless its status is
 * ok and its checksum holds, thinned of neighbouring events that have no effect, and formatted
 * again. The filter compares an event with the last one kept, so a longer stretch of repeats
 * shrinks in one pass.
 */
#include "replay/replay_form.h"

#include <cstdint>
#include <cstring>

namespace zel {

namespace {

// Bit for bit: -0 and 0 are two numbers to a step that divides by them.
bool sameBits(double a, double b) {
  std::uint64_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Whether `e` happening again at once leaves everything as it was.
bool repeatChangesNothing(const InputEvent& before, const InputEvent& e) {
  using K = InputEvent::Kind;
  if (before.kind != e.kind) return false;
  switch (e.kind) {
    case K::down:
    case K::move:
      return sameBits(before.x, e.x) && sameBits(before.y, e.y);
    case K::up:
    case K::background:
    case K::foreground:
      return true;
    case K::resize:
      return before.width == e.width && before.height == e.height;
    case K::key:
    case K::text:
      return false;
  }
  return false;
}

}  // namespace

std::vector<ScriptEvent> withoutIdleRepeats(const std::vector<ScriptEvent>& events) {
  std::vector<ScriptEvent> out;
  out.reserve(events.size());
  for (const ScriptEvent& e : events) {
    // The same press in steps 7 and 8 stays twice: repeats count only within one step.
    if (!out.empty() && out.back().step == e.step) {
      const InputEvent& last = out.back().event;
      if (last.kind == InputEvent::Kind::move && e.event.kind == InputEvent::Kind::move) {
        // The later move takes the earlier one's place, so moves to 1, 2 and 3 leave only 3.
        out.back() = e;
        continue;
      }
      if (repeatChangesNothing(last, e.event)) continue;
    }
    out.push_back(e);
  }
  return out;
}

std::string writtenForm(const Replay& replay) {
  Replay r = replay;
  r.events = withoutIdleRepeats(replay.events);
  return formatReplay(r);
}

std::string keptForm(std::string_view posted) {
  const ReplayRead read = readReplay(posted);
  if (read.status != ReplayRead::Status::ok || !read.checksumOk) return {};
  return writtenForm(read.replay);
}

}  // namespace zel
