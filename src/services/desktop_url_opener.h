#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "engine/url_opener.h"

namespace zel {

// The desktop: runs `program` (xdg-open) with the address as its only
// argument, straight through posix_spawnp, never through a shell, with its
// input and output on /dev/null (the browser it starts prints to the
// terminal otherwise). The child is not waited for: finished children are
// reaped without blocking at every takeFailures and open, and when the
// opener ends; one that exits with a non-zero status or is killed counts as
// a failure.
class DesktopUrlOpener : public UrlOpener {
 public:
  explicit DesktopUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  ~DesktopUrlOpener() override;
  DesktopUrlOpener(const DesktopUrlOpener&) = delete;
  DesktopUrlOpener& operator=(const DesktopUrlOpener&) = delete;

  std::vector<Failure> takeFailures() override;
  // Blocks until every started child has ended (tests, and hosts that can
  // wait); their failures are kept for takeFailures.
  void waitAll();

 protected:
  bool launch(const std::string& address) override;

 private:
  struct Child {
    pid_t pid;
    std::string address;
  };
  void reapFinished();
  void ended(const Child& child, int status);
  std::string program_;
  std::vector<Child> children_;
  std::vector<Failure> failures_;
};

}  // namespace zel
