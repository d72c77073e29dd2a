// Both clocks read the same way: the system's CPU-time clocks, to the
// nanosecond where it keeps them (std::clock reads the process's clock too,
// cut to microseconds).
#include "engine/cpu_time.h"

#include <time.h>

namespace zel {

namespace {

double cpuSeconds(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

double processCpuSeconds() {
  return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

double threadCpuSeconds() {
  return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

}  // namespace zel
