/*
 * Calls the inner service first and records an address only once that succeeds, so a refusal
 * leaves the record unchanged.
 */
#include "engine/platform_record.h"

namespace zel {

bool RecordedUrlOpener::launch(const std::string& address) {
  if (inner_.open(address) != Result::opened) return false;
  record_.opened.push_back(address);
  return true;
}

bool RecordedShareSheet::share(const std::string& address) {
  if (!inner_.share(address)) return false;
  record_.clipboard = address;
  return true;
}

}  // namespace zel
