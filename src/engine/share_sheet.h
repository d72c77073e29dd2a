#pragma once

#include <string>
#include <vector>

namespace zel {

// The system share sheet: hands one address to whatever the player picks.
// Fire-and-forget: a cancelled or failed share changes nothing in the game.
class ShareSheet {
 public:
  virtual ~ShareSheet() = default;

  // Once per launch, before the first share.
  virtual void prepare() {}
  // Where a sheet shown as a popover points; only tablets use it.
  virtual void setPopoverOrigin(double /*x*/, double /*y*/) {}
  // Shares one address; false when the system could not take it.
  virtual bool share(const std::string& address) = 0;
  // A sheet without a window of its own (the desktop clipboard) has the game
  // show this short notice after a share that worked; empty for none.
  virtual std::string notice() const { return {}; }
};

// Tests and headless runs: remembers the shared addresses and behaves like
// the desktop sheet (which shows "Link copied"), without the clipboard.
class RecordingShareSheet : public ShareSheet {
 public:
  void prepare() override { ++prepared; }
  bool share(const std::string& address) override {
    shared.push_back(address);
    return true;
  }
  std::string notice() const override { return "Link copied"; }

  int prepared = 0;
  std::vector<std::string> shared;
};

}  // namespace zel
