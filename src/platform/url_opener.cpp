/*
 * Filters addresses by scheme and shape, and starts a child process for each one launched. A
 * started child's pid stays in children_ until it is collected: reapFinished polls without
 * blocking, waitAll blocks. launch relies on its caller, open, having checked the address.
 */
#include "platform/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>

extern char** environ;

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

DesktopUrlOpener::~DesktopUrlOpener() {
  reapFinished();
}

bool DesktopUrlOpener::launch(const std::string& address) {
  reapFinished();
  // One argument vector, no shell: whatever the address holds stays one word.
  std::string program = program_;
  std::string arg = address;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  // A nonzero return is the error itself; success means the child started, not that the address
  // opened.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  children_.push_back(pid);
  return true;
}

void DesktopUrlOpener::reapFinished() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // 0 means still running, so the pid stays; ECHILD means nothing is left to wait for, so it
    // goes.
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

void DesktopUrlOpener::waitAll() {
  for (pid_t pid : children_) {
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would be forgotten unreaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  children_.clear();
}

}  // namespace zel
