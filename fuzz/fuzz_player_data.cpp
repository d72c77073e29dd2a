// The player data file's reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/protected_store.h"

// Gives both readers the same bytes and catches nothing, so an exception from either ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Not a copy, and no terminating zero is promised.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  (void)zel::ProtectedStore::decode(bytes, &why);
  (void)zel::ProtectedStore::readableJson(bytes);
  return 0;
}
