// The achievement file's reader, whole and line by line, and what it makes
// of a damaged file with the catalogue.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "achievements/AS_catalogue.h"
#include "achievements/AS_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const zel::as_file::Decoded d = zel::as_file::decodeFile(bytes);
  for (const auto& r : d.records) (void)zel::as_file::encodeRecord(r);
  (void)zel::as_file::decodeRecord(bytes);
  (void)zel::as_file::salvageRecord(bytes);
  const zel::as_file::Restored r = zel::as_file::restore(bytes, zel::AS_catalogue_records());
  for (const auto& rec : r.records) (void)zel::as_file::encodeRecord(rec);
  return 0;
}
