/*
 * Writes each distinct start-up milestone once to standard error with a wall-clock timestamp, only
 * when the environment turns tracing on.
 */
#include "engine/core/start_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace velka {

bool StartTraceOn() {
  // Read once, so setting the variable after the first call changes nothing.
  static const bool on = std::getenv("VELKA_START_TRACE") != nullptr;
  return on;
}

void MarkStart(const char* milestone) {
  if (!StartTraceOn()) return;
  static std::mutex lock;
  static std::set<std::string> marked;
  std::lock_guard g(lock);
  if (!marked.insert(milestone).second) return;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  long long us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  // 1234567 microseconds prints as "1.234567".
  std::fprintf(stderr, "velka: start: %lld.%06lld %s\n", us / 1000000, us % 1000000, milestone);
}

}  // namespace velka
