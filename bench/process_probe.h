#pragma once
// Measuring a program run as a child process: the CPU time its threads have
// used, read from the scheduler's per-thread counters in /proc (nanoseconds;
// /proc/PID/stat counts ticks of 10 ms, too coarse for a process that sleeps
// nearly all the time).
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace velka::bench {

// CPU seconds the threads of process `pid` have run so far.
inline double CpuSeconds(pid_t pid) {
  unsigned long long ns = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long run = 0;
    if (in >> run) ns += run;
  }
  return static_cast<double>(ns) / 1e9;
}

}  // namespace velka::bench
