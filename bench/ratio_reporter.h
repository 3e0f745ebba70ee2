#pragma once
// Benchmarks that print ratios of two measurements taken in the same run keep
// each benchmark's CPU time per iteration here (CPU time, because the machine
// may be shared and the ratio is about the work done). Repetitions add up, so
// a run that interleaves the repetitions of both sides compares them over the
// same stretch of time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velka::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Wall-clock time instead, for work that waits (on the disk, say).
  enum Clock { kCpu, kWall };
  explicit RatioReporter(Clock clock = kCpu) : clock_(clock) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();
      Total& t = totals[name.substr(0, name.find('/'))];
      t.seconds += clock_ == kWall ? r.real_accumulated_time : r.cpu_accumulated_time;
      t.iterations += static_cast<double>(r.iterations);
    }
  }
  // Seconds per iteration of `name` over all its repetitions, or 0 when it did not run.
  double Time(const std::string& name) const {
    auto it = totals.find(name);
    return it == totals.end() || it->second.iterations <= 0 ? 0 : it->second.seconds / it->second.iterations;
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
  struct Total {
    double seconds = 0, iterations = 0;
  };
  std::map<std::string, Total> totals;

 private:
  Clock clock_;
};

}  // namespace velka::bench
