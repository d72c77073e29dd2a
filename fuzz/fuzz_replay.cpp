// The replay reader, its look at the header alone, and the verifier for the
// short runs it accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "replay/replay_file.h"
#include "replay/replay_verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const zel::ReplayRead read = zel::readReplay(bytes);
  const zel::ReplayRead head = zel::readReplayHeader(bytes);
  // What the whole read takes, the header's look takes, the same.
  if (read.status == zel::ReplayRead::Status::ok &&
      (head.status != zel::ReplayRead::Status::ok ||
       head.replay.header.run_seed != read.replay.header.run_seed ||
       head.replay.header.nonce != read.replay.header.nonce))
    __builtin_trap();
  if (read.status == zel::ReplayRead::Status::ok && read.replay.result.steps <= 300)
    (void)zel::verifyReplay(bytes);
  return 0;
}
