#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/share_sheet.h"
#include "engine/url_opener.h"

namespace zel {

// What the platform did on the game's behalf during this run, for the state
// dump: the same in the window and headless, whichever opener and sheet are
// behind it.
struct PlatformRecord {
  std::vector<std::string> opened;       // every address handed to the system, in order
  std::optional<std::string> clipboard;  // the last address the share sheet took
};

// Passes each address on to `inner` and records those it opened.
class RecordedUrlOpener : public UrlOpener {
 public:
  RecordedUrlOpener(UrlOpener& inner, PlatformRecord& record) : inner_(inner), record_(record) {}

 protected:
  bool launch(const std::string& address) override;

 private:
  UrlOpener& inner_;
  PlatformRecord& record_;
};

// Passes everything on to `inner` and records each address it took.
class RecordedShareSheet : public ShareSheet {
 public:
  RecordedShareSheet(ShareSheet& inner, PlatformRecord& record) : inner_(inner), record_(record) {}
  void prepare() override { inner_.prepare(); }
  void setPopoverOrigin(double x, double y) override { inner_.setPopoverOrigin(x, y); }
  bool share(const std::string& address) override;
  std::string notice() const override { return inner_.notice(); }

 private:
  ShareSheet& inner_;
  PlatformRecord& record_;
};

}  // namespace zel
