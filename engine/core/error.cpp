/*
 * Hands each report to the shell reporter attached at the moment of the call, or logs it when none
 * is attached, and builds the code line appended to box texts.
 */
#include "engine/core/error.h"

#include <cstdio>

#include "engine/core/log.h"

namespace velka {

std::string ErrorCodeLine(uint32_t code) {
  char buf[32];
  // Code 0x00010201 gives "\nErrorCode 00010201", well inside the 32-byte buffer.
  std::snprintf(buf, sizeof buf, "\nErrorCode %08X", code);
  return buf;
}

void ErrorReporterSlot::ReportError(std::string_view text, uint32_t code) {
  if (IErrorReporter* t = target_.load()) return t->ReportError(text, code);
  LogDiag("error without a window (code %08X)", code);
}

void ErrorReporterSlot::ReportErrorId(int stringId, uint32_t code) {
  if (IErrorReporter* t = target_.load()) return t->ReportErrorId(stringId, code);
  LogDiag("error %d without a window (code %08X)", stringId, code);
}

void ErrorReporterSlot::ReportNotImplemented() {
  if (IErrorReporter* t = target_.load()) return t->ReportNotImplemented();
  LogDiag("unsupported pixel work without a window");
}

}  // namespace velka
