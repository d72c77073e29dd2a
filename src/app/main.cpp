/*
 * Parses the command line, answers --help and --version itself, with help first if both are given,
 * and leaves the rest to runApp, whose result becomes the exit code.
 */
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/options.h"
#include "engine/errors.h"
#include "engine/excerpt.h"

int main(int argc, char** argv) {
  // Taken before parsing, so that time counts too.
  const auto launched = std::chrono::steady_clock::now();
  std::vector<std::string> args(argv + 1, argv + argc);
  zel::Options options;
  try {
    options = zel::parseOptions(args);
  } catch (const zel::UsageError& e) {
    std::cerr << "zelvoro: " << zel::lineSafe(e.what()) << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << zel::usageText();
    return 0;
  }
  if (options.version) {
    std::cout << "zelvoro " << ZELVORO_VERSION << "\n";
    return 0;
  }
  return zel::runApp(options, launched);
}
