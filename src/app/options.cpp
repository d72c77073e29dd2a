/*
 * Reads the command line into Options and holds the usage text. parseOptions works in two passes:
 * a loop that checks each flag and its value alone, then checks on which flags may appear
 * together, which therefore do not depend on their order. Numbers go through parseNumber, and
 * problems leave as UsageError. The code that starts the game relies on these combination checks
 * instead of repeating them.
 */
#include "app/options.h"

#include <charconv>
#include <limits>

#include "core/modes.h"
#include "engine/errors.h"
#include "engine/excerpt.h"

namespace zel {

namespace {

// Accepts only text that is a number from start to end, within lo to hi inclusive. from_chars
// skips no spaces and takes no plus sign, so " 5" and "+5" are refused. For "12x" it stops at the
// x, short of end, and a number too large for T sets r.ec; both are refused as well.
template <class T>
T parseNumber(const std::string& flag, const std::string& text, T lo, T hi) {
  T v{};
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, v);
  if (text.empty() || r.ec != std::errc() || r.ptr != end || v < lo || v > hi)
    throw UsageError(flag + ": expected a whole number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", got '" + excerpt(text) + "'");
  return v;
}

// "0 Classic, 1 Kamikaze, 2 Rush": the modes by number.
std::string modeList() {
  std::string out;
  for (int n = 0; n < kModeCount; ++n)
    out += (n ? ", " : "") + std::to_string(n) + " " + modeNumbered(n)->name;
  return out;
}

}  // namespace

// Written by hand apart from the mode list, so a flag added to parseOptions has to be added here
// too.
std::string usageText() {
  return "usage:\n"
         "  zelvoro [--data-dir DIR] [--settings FILE] [--log FILE|-] [--seed N]\n"
         "          [--window WxH] [--fullscreen] [--frame-stats FILE]\n"
         "  zelvoro --headless --steps N [--seed N] [--input FILE] [--dump-state FILE]\n"
         "          [--screenshot FILE] [--window WxH] [--data-dir DIR] [--log FILE|-]\n"
         "  zelvoro ... --start-screen NAME [--mode N]   (NAME: yrt, menu, game, balls;\n"
         "          N: " +
         modeList() +
         ")\n"
         "  zelvoro --replay FILE [--data-dir DIR] [--window WxH] [--fullscreen]\n"
         "          (watch a run again; Right arrow: 4x / 1x, Back: the menu)\n"
         "  zelvoro --headless --replay FILE --verify   (one JSON line; exit 0 ok,\n"
         "          1 it differs, 2 a file it refuses)\n"
         "  zelvoro --help | --version\n"
         "\n"
         "Input script for --input, one event per line, '#' starts a comment:\n"
         "  STEP down X Y | STEP move X Y | STEP up | STEP key R|Backspace|Escape|M|A|Space\n"
         "  STEP background | STEP foreground      (steps count from 1, canvas units)\n"
         "  STEP resize W H                        (the window now has W x H pixels)\n"
         "\n"
         "In the window, F3 shows frames per second, steps per second and the slowest\n"
         "frame of the last second; --frame-stats FILE writes every frame's time there.\n";
}

// A flag given twice keeps its last value, as each branch simply assigns.
Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so the loop does not read it as a flag. It is
    // taken whatever it looks like: "--log --headless" sets the log target to "--headless". The
    // reference a still names the flag afterwards.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--steps") {
      // Zero steps is a valid request; the optional is what tells it apart from no --steps at all.
      o.steps = parseNumber<long long>(a, value(), 0, 1'000'000'000LL);
    } else if (a == "--seed") {
      o.seed = parseNumber<std::uint64_t>(a, value(), 0, std::numeric_limits<std::uint64_t>::max());
    } else if (a == "--input") {
      o.inputFile = value();
    } else if (a == "--dump-state") {
      o.dumpFile = value();
    } else if (a == "--screenshot") {
      o.screenshotFile = value();
    } else if (a == "--data-dir") {
      o.dataDir = value();
    } else if (a == "--settings") {
      o.settingsFile = value();
    } else if (a == "--log") {
      o.logTarget = value();
    } else if (a == "--window") {
      const std::string& v = value();
      // Splits at the first x: "540x900" gives 540 and 900, while "540x900x2" leaves "900x2" for
      // the height, which parseNumber refuses.
      const auto x = v.find('x');
      if (x == std::string::npos)
        throw UsageError("--window: expected WxH, got '" + excerpt(v) + "'");
      o.windowWidth = parseNumber<int>(a, v.substr(0, x), 1, 16384);
      o.windowHeight = parseNumber<int>(a, v.substr(x + 1), 1, 16384);
      o.windowGiven = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--frame-stats") {
      o.frameStatsFile = value();
      // An empty name would look the same as the flag not being given, since the checks below test
      // for empty strings.
      if (o.frameStatsFile.empty()) throw UsageError("--frame-stats needs a file name");
    } else if (a == "--start-screen") {
      o.startScreen = value();
      if (o.startScreen != "yrt" && o.startScreen != "menu" && o.startScreen != "game" &&
          o.startScreen != "balls")
        throw UsageError("--start-screen: unknown screen '" + excerpt(o.startScreen) +
                         "' (yrt, menu, game, balls)");
    } else if (a == "--replay") {
      o.replayFile = value();
    } else if (a == "--verify") {
      o.verify = true;
    } else if (a == "--mode") {
      o.mode = parseNumber<int>(a, value(), 0, kModeCount - 1);
    } else {
      throw UsageError("unknown option '" + excerpt(a) + "' (see --help)");
    }
  }
  // Leaves before the combination checks, so "--steps 5 --help" still shows the help. A bad flag
  // or value has already thrown by then.
  if (o.help || o.version) return o;
  if (o.verify) {
    if (!o.headless || o.replayFile.empty())
      throw UsageError("--verify needs --headless --replay FILE");
    if (o.steps || !o.inputFile.empty() || !o.dumpFile.empty() || !o.screenshotFile.empty() ||
        !o.startScreen.empty())
      throw UsageError("--verify takes only --replay FILE (and --log)");
    // Returns early because the checks below would demand --steps, which a verify run may not
    // have.
    return o;
  }
  if (!o.replayFile.empty()) {
    if (o.headless) throw UsageError("--replay with --headless needs --verify");
    if (!o.startScreen.empty()) throw UsageError("--replay cannot take --start-screen");
  }
  // hostFor reads the step count without testing it and depends on this check.
  if (o.headless && !o.steps) throw UsageError("--headless needs --steps N");
  // From here each run kind refuses the other's flags: script, dump, screenshot and steps belong
  // to headless runs, fullscreen and frame times to the window.
  if (!o.headless) {
    if (o.steps) throw UsageError("--steps needs --headless");
    if (!o.inputFile.empty()) throw UsageError("--input needs --headless");
    if (!o.dumpFile.empty()) throw UsageError("--dump-state needs --headless");
    if (!o.screenshotFile.empty()) throw UsageError("--screenshot needs --headless");
  } else if (o.fullscreen) {
    throw UsageError("--fullscreen has no meaning with --headless");
  } else if (!o.frameStatsFile.empty()) {
    throw UsageError("--frame-stats needs a window (no --headless)");
  }
  // Tests whether a mode was given, not its value, so mode 0 needs the game screen too. As
  // --replay refuses --start-screen, this also keeps --mode away from replays.
  if (o.mode && o.startScreen != "game") throw UsageError("--mode needs --start-screen game");
  return o;
}

}  // namespace zel
