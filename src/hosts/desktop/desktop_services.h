#pragma once

// What the window and the headless runner give the game alike: the debug log
// the command line names, HTTP on curl, the bold font of the system.

#include <memory>
#include <string>

#include "engine/http.h"
#include "engine/services.h"

namespace zel {

// "" no log, "-" stderr, else a file (UsageError when it cannot be opened).
std::unique_ptr<Log> openLogTarget(const std::string& target);

// Real HTTP, pictures decoded on its worker; offline (with a log line) when
// curl cannot start. With `waitForAnswers` each answer is handed over before
// the step after its request, so a seed and a script replay the same
// whatever the network's speed; the window never waits.
std::unique_ptr<HttpService> makeDesktopHttp(bool waitForAnswers, Log* log);

// ZELVORO_FONT_FILE, else the system's DejaVu Sans Bold, else the one the
// build found; AssetError when the chosen file cannot be read.
std::string desktopFont();

}  // namespace zel
