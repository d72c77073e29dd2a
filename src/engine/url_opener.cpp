#include "engine/url_opener.h"

#include <algorithm>
#include <array>
#include <string>

namespace zel {

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool openableAddress(std::string_view address) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "market",
                                                               "itms-apps"};
  // Spaces and control characters have no place in an address; refusing them
  // also keeps a line break out of the log.
  for (char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(address.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), lower);
  if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end()) return false;
  const std::string_view rest = address.substr(colon + 1);
  return rest.size() > 2 && rest.substr(0, 2) == "//";
}

}  // namespace zel
