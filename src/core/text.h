#pragma once

#include <string>
#include <string_view>

namespace zel {

// A label followed by a whole number ("+250", "COMBO x3"). Built by appending:
// GCC 12 warns wrongly (-Wrestrict) about `"literal" + std::to_string(n)`.
inline std::string labelled(std::string_view label, long long n) {
  std::string s(label);
  s += std::to_string(n);
  return s;
}

}  // namespace zel
