// The replay verifier on its own: `zelvoro-verify FILE` does what
// `zelvoro --headless --replay FILE --verify` does, with the simulation core
// alone. Natively it loads no window, sound, network or database library, so
// a short check is not spent on the loader; built for node it is
// zelvoro-verify.mjs, which checks a run on another machine's arithmetic.
#include <iostream>
#include <string>
#include <string_view>

#include "engine/excerpt.h"
#include "replay/replay_verdict.h"

namespace {

constexpr const char* kUsage =
    "usage: zelvoro-verify FILE   (one JSON line; exit 0 ok, 1 differs, 2 refused)\n";

constexpr const char* kHelp =
    "Usage: zelvoro-verify FILE\n"
    "Re-simulates the replay FILE without drawing, with the simulation alone, and\n"
    "prints its verdict as one line of JSON, as the game's own check does. Exit\n"
    "status: 0 when every checkpoint and the result agree, 1 when one differs, 2\n"
    "for a file it refuses (or a bad option).\n"
    "\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "The pictures (for their collision boxes) are read from ZELVORO_ASSETS when\n"
    "it is set, else from ../share/zelvoro beside the program.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    const std::string_view a = argv[1];
    if (a == "--version") {
      std::cout << "zelvoro-verify " << ZELVORO_VERSION << "\n";
      return 0;
    }
    if (a == "--help") {
      std::cout << kHelp;
      return 0;
    }
    // An option it does not know is a mistake of the command, not a file
    // to refuse (name such a file ./-x).
    if (a.size() > 1 && a[0] == '-') {
      std::cerr << "zelvoro-verify: unknown option " << zel::excerpt(a) << "\n" << kUsage;
      return 2;
    }
  }
  if (argc != 2 || argv[1][0] == '\0') {
    std::cerr << kUsage;
    return 2;
  }
  return zel::verifyReplayFile(argv[1], std::cout);
}
