#pragma once

namespace zel {

// CPU time used so far, in seconds: the figure the frame log's summary and
// the benchmarks divide by what they did. Only differences between two
// readings mean anything; 0 where the system keeps no such clock.
//
// The whole process's, every thread's (a renderer's own threads included).
double processCpuSeconds();
// The calling thread's alone, so work on other threads does not count.
double threadCpuSeconds();

}  // namespace zel
