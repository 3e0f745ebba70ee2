#pragma once
// printf-style formatting of formats that come from game data. Only "%%" and
// the integer conversions d, i, u, x, X, o and c are converted, with the flags
// "-+ #0", a width and a precision of at most kMaxWidth digits each, and the
// length modifiers h, hh, l, ll (which change nothing: every argument is a
// 32-bit integer). Any other "%" sequence is copied literally, so no format
// can read memory it was not given. A conversion with no argument left uses 0.
// Like a C string, the result ends at a NUL character written by "%c".
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velka {

inline constexpr int kMaxFormatWidth = 256;

std::string SafeFormat(std::string_view format, std::span<const int32_t> args);

}  // namespace velka
