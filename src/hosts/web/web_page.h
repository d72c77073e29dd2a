#pragma once

#include <string>

#include "engine/share_sheet.h"
#include "engine/url_opener.h"

namespace zel {

// Opens web pages in a new tab of the browser. The store links of phones
// (market://, itms-apps://) mean nothing to a browser and are not handed on.
class WebUrlOpener : public UrlOpener {
 protected:
  bool launch(const std::string& address) override;
};

// The browser's share: the address goes on the clipboard, as on the desktop,
// with the same notice.
class WebShareSheet : public ShareSheet {
 public:
  bool share(const std::string& address) override;
  std::string notice() const override { return "Link copied"; }
};

}  // namespace zel
