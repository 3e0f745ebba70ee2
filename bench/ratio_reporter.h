#pragma once
// Benchmarks that print ratios of two measurements taken in the same run keep
// each benchmark's CPU time per iteration here (CPU time, because the machine
// may be shared and the ratio is about the work done).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velka::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();
      times[name.substr(0, name.find('/'))] = r.cpu_accumulated_time / static_cast<double>(r.iterations);
    }
  }
  // CPU seconds per iteration of `name`, or 0 when it did not run.
  double Time(const std::string& name) const {
    auto it = times.find(name);
    return it == times.end() ? 0 : it->second;
  }
  // Prints "what  a / b (goal <= goal)" when both ran; without a goal when
  // `goal` is 0 (a figure to watch rather than to reach).
  void PrintRatio(const char* a, const char* b, const char* what, double goal = 0) const {
    double ta = Time(a), tb = Time(b);
    if (ta <= 0 || tb <= 0) return;
    if (goal > 0)
      std::printf("%-58s %.3f (goal <= %.2f)\n", what, ta / tb, goal);
    else
      std::printf("%-58s %.3f\n", what, ta / tb);
  }
  std::map<std::string, double> times;
};

}  // namespace velka::bench
