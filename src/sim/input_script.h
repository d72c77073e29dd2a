#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"

namespace zel {

struct ScriptEvent {
  long long step = 0;  // from 1
  InputEvent event;
};

// Parses an input script. Events come back ordered by step (stable within a
// step). Throws UsageError "FILE:LINE: what is wrong" on the first bad line.
std::vector<ScriptEvent> parseInputScript(const std::string& text, const std::string& name);
std::vector<ScriptEvent> loadInputScript(const std::string& path);
// One line of a script on its own, read in place: false for a blank or
// comment-only line. Throws UsageError saying what is wrong (without the
// file and line) on a bad one.
bool parseInputLine(std::string_view line, ScriptEvent& out);

}  // namespace zel
