// The replay verifier on its own, for node (zelvoro-verify.mjs): the same
// command as `zelvoro --headless --replay FILE --verify`, given only FILE, so
// a run can be checked on another machine's arithmetic without a browser.
#include <iostream>
#include <string>

#include "replay/replay_verdict.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "zelvoro-verify " << ZELVORO_VERSION << "\n";
    return 0;
  }
  if (argc != 2 || argv[1][0] == '\0') {
    std::cerr << "usage: zelvoro-verify FILE   (one JSON line; exit 0 ok, 1 differs, 2 refused)\n";
    return 2;
  }
  return zel::verifyReplayFile(argv[1], std::cout);
}
