/*
 * Joins the mode numbers into one phrase, with " or " before the last.
 */
#include "core/modes.h"

namespace zel {

std::string modeNumbersText() {
  std::string out;
  for (int n = 0; n < kModeCount; ++n) {
    if (n > 0) out += n + 1 == kModeCount ? " or " : ", ";
    out += std::to_string(n);
  }
  return out;
}

}  // namespace zel
