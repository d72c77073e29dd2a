#pragma once

#include <chrono>

#include "app/options.h"

namespace zel {

// Runs the program as the options say: headless for N steps, or in a window.
// Returns the exit code: 0 done, 1 a missing or broken asset or a data folder
// that another process holds ("Zelvoro is already running with this data
// folder", also in a message box when a window was asked for) or that cannot
// be locked, 2 bad input (a flag, the input script, the settings file, an
// unwritable output). Errors are one line on stderr. `launched` is when the
// process started, for the --frame-stats times.
int runApp(const Options& options,
           std::chrono::steady_clock::time_point launched = std::chrono::steady_clock::now());

}  // namespace zel
