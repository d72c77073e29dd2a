#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "replay/replay_file.h"

namespace zel {

// The one written form of a run: what the score server keeps of a replay,
// whatever bytes it came in.

// The events with the repeats that change nothing left out. Within one
// step, and only between neighbours:
// - a move followed by another move: the world (and the yes/no box, which
//   takes a step's events first while it shows) only sets the pointer's
//   place from a move, and reads it at a press, a release or after the
//   step's events, so the second move overwrites the first unread;
// - the same event twice in a row (bit for bit) of a kind that only sets
//   state: a press, a move, a release, going to the background or the
//   foreground, a resize. Setting the same state again changes nothing,
//   and a release after a release finds nothing held, in the world and in
//   the box alike.
// Keys and typing are kept every time: each is heard once by every
// listener.
std::vector<ScriptEvent> withoutIdleRepeats(const std::vector<ScriptEvent>& events);

// The file of `replay` as the game writes it (formatReplay: one form for
// every number, the header's keys in one order), its events without the
// repeats above, and a checksum of its own.
std::string writtenForm(const Replay& replay);

// What the server keeps of a posted file: its written form, when the file
// reads whole and its checksum holds; "" otherwise, so that the posted
// bytes themselves are checked and refused for what they are.
std::string keptForm(std::string_view posted);

}  // namespace zel
