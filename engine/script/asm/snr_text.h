#pragma once
// Scenario-language string literals: UTF-8 text with escapes, stored as
// Shift-JIS (CP932) bytes. Shared by the assembler and the disassembler.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velka::snrasm {

// Encodes the body of a literal (between the quotes, escapes not yet
// resolved) to CP932 bytes. Escapes: \" \\ \n \t \r \0 and \xHH (a raw byte,
// not converted). On failure returns nullopt with `error` and the byte
// position in the body where it failed.
std::optional<std::string> EncodeLiteral(std::string_view body, std::string& error, size_t& errorPos);

// Writes CP932 bytes as a quoted literal that EncodeLiteral turns back into
// the same bytes: characters that convert to UTF-8 and back unchanged are
// written as text, everything else as \xHH.
std::string QuoteBytes(std::string_view bytes);

}  // namespace velka::snrasm
