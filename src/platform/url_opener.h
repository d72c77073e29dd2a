#pragma once

#include <sys/types.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Whether an address may be handed to the system: only web pages (http,
// https) and the two app stores (market, itms-apps), written as
// "scheme://rest" with something after the "//" and no spaces or control
// characters anywhere. Schemes compare without regard to case.
bool openableAddress(std::string_view address);

// Opens an address in the system browser or store, fire-and-forget.
class UrlOpener {
 public:
  enum class Result { opened, refused, failed };
  virtual ~UrlOpener() = default;

  // Refuses every address that openableAddress rejects before anything runs.
  Result open(const std::string& address) {
    if (!openableAddress(address)) return Result::refused;
    return launch(address) ? Result::opened : Result::failed;
  }

 protected:
  // Hands an address that passed the check to the system.
  virtual bool launch(const std::string& address) = 0;
};

// The desktop: runs `program` (xdg-open) with the address as its only
// argument, straight through posix_spawnp, never through a shell. The child
// is not waited for; finished children are reaped at the next open and when
// the opener ends.
class DesktopUrlOpener : public UrlOpener {
 public:
  explicit DesktopUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  ~DesktopUrlOpener() override;
  DesktopUrlOpener(const DesktopUrlOpener&) = delete;
  DesktopUrlOpener& operator=(const DesktopUrlOpener&) = delete;

  // Blocks until every started child has ended (tests, and hosts that can wait).
  void waitAll();

 protected:
  bool launch(const std::string& address) override;

 private:
  void reapFinished();
  std::string program_;
  std::vector<pid_t> children_;
};

// Tests and headless runs: remembers what it was asked to open.
class RecordingUrlOpener : public UrlOpener {
 public:
  std::vector<std::string> opened;
  // Runs as an address is opened, so a test can look at the world just then.
  std::function<void(const std::string&)> onLaunch;

 protected:
  bool launch(const std::string& address) override {
    if (onLaunch) onLaunch(address);
    opened.push_back(address);
    return true;
  }
};

}  // namespace zel
