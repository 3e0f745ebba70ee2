#include "engine/core/error.h"

#include <cstdio>

namespace velka {

std::string ErrorCodeLine(uint32_t code) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\nErrorCode %08X", code);
  return buf;
}

}  // namespace velka
