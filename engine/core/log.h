#pragma once
// Diagnostics on standard error (the debugger output of the old programs).
#include <cstdarg>

namespace velka {

void LogDiag(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velka
