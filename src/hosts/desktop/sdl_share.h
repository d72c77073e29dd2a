#pragma once

#include "engine/share_sheet.h"

namespace zel {

// The desktop share sheet: the address goes to the clipboard, and the game
// shows "Link copied". Needs SDL's video subsystem (the window) to be up;
// without it the share fails and nothing is shown.
class SdlShareSheet : public ShareSheet {
 public:
  bool share(const std::string& address) override;
  std::string notice() const override { return "Link copied"; }
};

}  // namespace zel
