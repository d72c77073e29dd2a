// The CPU-time clocks the frame log and the benchmarks divide by: the
// process's counts every thread, a thread's only its own work.
#include "engine/cpu_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zel {
namespace {

// Works until the calling thread's clock has moved on by `seconds` (or two
// seconds have passed on the wall, should that clock stand still); how far
// it moved.
double spin(double seconds) {
  const double start = threadCpuSeconds();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  volatile unsigned sink = 0;
  while (threadCpuSeconds() - start < seconds && std::chrono::steady_clock::now() < giveUp)
    for (int i = 0; i < 1000; ++i) sink = sink + static_cast<unsigned>(i);
  return threadCpuSeconds() - start;
}

TEST(CpuTimeTest, TheProcessCountsEveryThreadAThreadItsOwnWork) {
  const double process0 = processCpuSeconds();
  const double thread0 = threadCpuSeconds();
  double worked = 0;
  std::thread other([&] { worked = spin(0.05); });
  other.join();
  const double process = processCpuSeconds() - process0;
  const double thread = threadCpuSeconds() - thread0;
  ASSERT_GE(worked, 0.05);
  EXPECT_GE(process, worked);
  EXPECT_LT(thread, worked / 2);  // this thread only waited for the other

  const double mine = spin(0.02);
  ASSERT_GE(mine, 0.02);
  EXPECT_GE(processCpuSeconds() - process0, worked + mine);
}

}  // namespace
}  // namespace zel
