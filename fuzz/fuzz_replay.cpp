// The replay reader, and the verifier for the short runs it accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "replay/replay_file.h"
#include "replay/replay_verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const zel::ReplayRead read = zel::readReplay(bytes);
  if (read.status == zel::ReplayRead::Status::ok && read.replay.result.steps <= 300)
    (void)zel::verifyReplay(bytes);
  return 0;
}
