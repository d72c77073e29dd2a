#pragma once

#include <stdexcept>
#include <string>

namespace zel {

// A picture, font or other shipped file that is missing or cannot be read.
// The program reports it in one line naming the file and exits with code 1.
struct AssetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bad input from the user: a flag, an input script, a settings file.
// Reported in one line, exit code 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Another process holds the data folder. The program says so in one line
// (and, in the window, in a message box) and exits with code 1.
struct DataFolderBusy : std::runtime_error {
  DataFolderBusy() : std::runtime_error("Zelvoro is already running with this data folder") {}
};

}  // namespace zel
