// The achievement file's reader, whole and line by line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "achievements/AS_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const zel::as_file::Decoded d = zel::as_file::decodeFile(bytes);
  for (const auto& r : d.records) (void)zel::as_file::encodeRecord(r);
  (void)zel::as_file::decodeRecord(bytes);
  return 0;
}
