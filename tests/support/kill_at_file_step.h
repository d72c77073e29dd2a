#pragma once

// Ending a process as a kill would, at a chosen file step of the storage
// (open, write, fsync, rename, ...), to see what the data folder holds then.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>

#include "engine/services.h"

namespace zel::test {

inline constexpr int kKilledAtStep = 86;
inline constexpr int kRanThrough = 87;
inline constexpr int kChildFailed = 88;

inline int fileStepsLeft = 0;

// From now on, this process ends just before its k-th file step: no
// destructor runs, nothing more is written.
inline void killAtFileStep(int k) {
  fileStepsLeft = k;
  setFileStepHook([](std::string_view) {
    if (--fileStepsLeft == 0) ::_exit(kKilledAtStep);
  });
}

// Runs `work` in a child process and waits for it. True when the child was
// ended at its file step (killAtFileStep), false when `work` ran through. A
// child that fails (exits with kChildFailed, throws, or dies) fails the test.
inline bool killedInChild(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      work();
    } catch (const std::exception&) {
      ::_exit(kChildFailed);
    }
    ::_exit(kRanThrough);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_TRUE(code == kKilledAtStep || code == kRanThrough) << "the child ended with " << status;
  return code == kKilledAtStep;
}

}  // namespace zel::test
