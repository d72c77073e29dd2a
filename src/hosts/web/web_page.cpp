#include "hosts/web/web_page.h"

#include <cctype>
#include <string_view>

#include "engine/http.h"
#include "hosts/web/web_imports.h"

namespace zel {

bool WebUrlOpener::launch(const std::string& address) {
  // openableAddress has already refused anything but the four schemes.
  if (!fetchableUrl(address)) return false;
  return zel_page_open(address.c_str()) != 0;
}

bool WebShareSheet::share(const std::string& address) {
  return zel_page_share(address.c_str()) != 0;
}

}  // namespace zel
