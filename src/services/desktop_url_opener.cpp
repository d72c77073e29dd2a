/*
 * Starts a program on an address as a child process and finds out later how it ended. launch
 * records each spawned child in children_; reapFinished polls that list without blocking, while
 * waitAll blocks on it. Both pass an ended child to ended, which turns a bad result into an entry
 * of failures_. takeFailures polls once more and hands that list over, leaving it empty.
 */
#include "services/desktop_url_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <utility>

extern char** environ;

namespace zel {

DesktopUrlOpener::~DesktopUrlOpener() {
  reapFinished();
}

bool DesktopUrlOpener::launch(const std::string& address) {
  reapFinished();
  // One argument vector, no shell: whatever the address holds stays one word.
  std::string program = program_;
  std::string arg = address;
  char* argv[] = {program.data(), arg.data(), nullptr};
  posix_spawn_file_actions_t files;
  if (posix_spawn_file_actions_init(&files) != 0) return false;
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The result is the error number itself, not errno; a child is recorded only when it is 0.
  const int rc = posix_spawnp(&pid, program.c_str(), &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) return false;
  children_.push_back({pid, address});
  return true;
}

void DesktopUrlOpener::ended(const Child& child, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  std::string reason = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                           : "exit status " + std::to_string(WEXITSTATUS(status));
  failures_.push_back({child.address, std::move(reason)});
}

void DesktopUrlOpener::reapFinished() {
  std::erase_if(children_, [this](const Child& c) {
    int status = 0;
    const pid_t r = ::waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) ended(c, status);
    // A result of 0 means still running, so the child stays listed. ECHILD means there is nothing
    // left to wait for: the entry goes without a failure.
    return r == c.pid || (r < 0 && errno == ECHILD);
  });
}

std::vector<UrlOpener::Failure> DesktopUrlOpener::takeFailures() {
  reapFinished();
  return std::exchange(failures_, {});
}

void DesktopUrlOpener::waitAll() {
  for (const Child& c : children_) {
    int status = 0;
    pid_t r;
    // A signal can interrupt the wait; only then is it repeated.
    while ((r = ::waitpid(c.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r == c.pid) ended(c, status);
  }
  children_.clear();
}

}  // namespace zel
