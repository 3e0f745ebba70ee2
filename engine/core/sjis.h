#pragma once
// Shift-JIS (code page 932) helpers. Engine strings are byte strings in CP932;
// they become UTF-8 only at the edges (message boxes, file names on disk, logs).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velka {

// True for a byte that starts a double-byte CP932 character.
constexpr bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Conversions through iconv "CP932". Invalid input yields std::nullopt.
std::optional<std::string> TryCp932ToUtf8(std::string_view cp932);
std::optional<std::string> TryUtf8ToCp932(std::string_view utf8);

// Lenient forms for display: undecodable bytes become U+FFFD / '?'.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// The last character of a CP932 string, walking it in multibyte steps, is the
// single byte `c` (a trail byte 0x5C of a double-byte character never counts).
bool EndsWithSingleByteChar(std::string_view cp932, char c);

}  // namespace velka
