#include "sim/input_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>

#include "engine/decimal.h"
#include "engine/errors.h"
#include "engine/excerpt.h"
#include "engine/text_entry.h"

namespace zel {

namespace {

// Numbers are read in place (no stream per number): a script of a long run
// has a line for nearly every step.
bool parseWhole(std::string_view s, long long& out) {
  if (s.empty() || s.size() > 12) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return std::from_chars(s.data(), s.data() + s.size(), out).ec == std::errc();
}

// A decimal number as a C++ stream reads one (an optional sign, digits with
// an optional point and exponent), finite and below 1e7 in size. Out of a
// double's range it is infinite or as good as zero, as for a stream.
bool parseReal(std::string_view s, double& out) {
  std::string_view digits = s;
  if (!digits.empty() && digits[0] == '+') {
    digits.remove_prefix(1);  // a stream takes a plus sign, the reader does not
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) return false;
  }
  double v = 0;
  if (!parseDecimal(digits, v) || !std::isfinite(v) || !(std::fabs(v) < 1e7)) return false;
  out = v;
  return true;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where a line's comment starts: the first '#' outside a quoted text.
std::size_t commentStart(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (quoted && line[i] == '\\')
      ++i;
    else if (line[i] == '"')
      quoted = !quoted;
    else if (!quoted && line[i] == '#')
      return i;
  }
  return std::string_view::npos;
}

}  // namespace

bool parseInputLine(std::string_view line, ScriptEvent& ev) {
  auto bad = [](const std::string& why) { return UsageError(why); };
  if (auto hash = commentStart(line); hash != std::string_view::npos) line = line.substr(0, hash);
  // The first words in place, and how many there are: no line but a text
  // takes more than four, and a text reads its own from the line.
  std::array<std::string_view, 4> w;
  std::size_t words = 0;
  for (std::size_t i = 0; i < line.size();) {
    while (i < line.size() && isSpace(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    if (i > start) {
      if (words < w.size()) w[words] = line.substr(start, i - start);
      ++words;
    }
  }
  if (words == 0) return false;

  ev = ScriptEvent{};
  if (!parseWhole(w[0], ev.step) || ev.step < 1)
    throw bad("expected a step number from 1, got '" + excerpt(w[0]) + "'");
  if (words < 2) throw bad("missing event after the step number");
  const std::string_view kind = w[1];
  auto expectArgs = [&](std::size_t n) {
    if (words != n + 2)
      throw bad("'" + excerpt(kind) + "' takes " + std::to_string(n) + " value" +
                (n == 1 ? "" : "s"));
  };
  if (kind == "down" || kind == "move") {
    expectArgs(2);
    ev.event.kind = kind == "down" ? InputEvent::Kind::down : InputEvent::Kind::move;
    if (!parseReal(w[2], ev.event.x) || !parseReal(w[3], ev.event.y))
      throw bad("expected two numbers for the point, got '" + excerpt(w[2]) + " " + excerpt(w[3]) +
                "'");
  } else if (kind == "up") {
    expectArgs(0);
    ev.event.kind = InputEvent::Kind::up;
  } else if (kind == "key") {
    expectArgs(1);
    auto key = keyFromName(w[2]);
    if (!key)
      throw bad("unknown key '" + excerpt(w[2]) + "' (R, Backspace, Escape, M, A, Space, Right)");
    ev.event.kind = InputEvent::Kind::key;
    ev.event.key = *key;
  } else if (kind == "resize") {
    expectArgs(2);
    long long width = 0, height = 0;
    if (!parseWhole(w[2], width) || !parseWhole(w[3], height) || width < 1 || height < 1 ||
        width > 16384 || height > 16384)
      throw bad("expected a size in pixels from 1 1 to 16384 16384, got '" + excerpt(w[2]) + " " +
                excerpt(w[3]) + "'");
    ev.event.kind = InputEvent::Kind::resize;
    ev.event.width = static_cast<int>(width);
    ev.event.height = static_cast<int>(height);
  } else if (kind == "background" || kind == "foreground") {
    expectArgs(0);
    ev.event.kind =
        kind == "background" ? InputEvent::Kind::background : InputEvent::Kind::foreground;
  } else if (kind == "text") {
    if (words < 3) throw bad("'text' takes one quoted text");
    // The quoted text may hold spaces: it is read from the line itself.
    const std::string_view literal =
        line.substr(static_cast<std::size_t>(w[2].data() - line.data()));
    std::size_t end = 0;
    const std::optional<std::string> typed = unquoteText(literal, end);
    if (!typed) throw bad("expected a text in double quotes, got " + excerpt(literal));
    for (std::size_t i = end; i < literal.size(); ++i)
      if (!isSpace(literal[i])) throw bad("'text' takes one quoted text");
    ev.event.kind = InputEvent::Kind::text;
    ev.event.text = *typed;
  } else if (kind == "text-key") {
    expectArgs(1);
    const auto edit = textKeyFromName(w[2]);
    if (!edit) throw bad("unknown text key '" + excerpt(w[2]) + "' (Backspace, Enter, Escape)");
    ev.event.kind = InputEvent::Kind::text;
    ev.event.edit = *edit;
  } else {
    throw bad("unknown event '" + excerpt(kind) +
              "' (down, move, up, key, background, foreground, resize, text, text-key)");
  }
  return true;
}

std::vector<ScriptEvent> parseInputScript(const std::string& text, const std::string& name) {
  std::vector<ScriptEvent> out;
  std::string_view rest = text;
  int number = 0;
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    ++number;
    ScriptEvent ev;
    try {
      if (!parseInputLine(line, ev)) continue;
    } catch (const UsageError& e) {
      throw UsageError(excerpt(name) + ":" + std::to_string(number) + ": " + e.what());
    }
    out.push_back(std::move(ev));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.step < b.step; });
  return out;
}

std::vector<ScriptEvent> loadInputScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read input script " + excerpt(path));
  std::ostringstream all;
  all << in.rdbuf();
  return parseInputScript(all.str(), path);
}

}  // namespace zel
