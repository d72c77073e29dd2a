// The input-script reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/errors.h"
#include "sim/input_script.h"

// Parses the raw bytes as a script; UsageError is an accepted rejection, any other exception
// escapes to the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)zel::parseInputScript(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
  } catch (const zel::UsageError&) {
  }
  return 0;
}
