/*
 * Writes one diagnostic line to standard error; the static mutex keeps lines from different
 * threads apart.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

namespace velka {

void LogDiag(const char* fmt, ...) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

}  // namespace velka
