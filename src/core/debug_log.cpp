/*
 * Formats numbers for the log's text lines.
 */
#include "core/debug_log.h"

#include "engine/decimal.h"

namespace zel {

std::string numberText(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
  // Below 1e15 the cast to long long cannot overflow; negative zero comes out as "0".
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    return std::string(buf, r.ptr);
  }
  return shortestDecimal(v);
}

}  // namespace zel
