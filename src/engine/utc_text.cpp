/*
 * Formats Unix seconds through gmtime_r and strftime, so the local time zone plays no part.
 */
#include "engine/utc_text.h"

#include <ctime>

namespace zel {

std::string utcText(std::int64_t unixSeconds) {
  const std::time_t when = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&when, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace zel
