#pragma once
// The scenario disassembler: prints an SNR file as scenario-language source
// that the assembler turns back into the identical bytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace velka::snrasm {

// False with a reason in `error` when the file is not an SNR file (shorter
// than its header or than the sizes the header gives).
bool Disassemble(std::span<const uint8_t> snr, std::string& out, std::string& error);

// As above, with the source of some instructions replaced: `replace` is asked
// for each instruction's code offset and gives a line of source to write in
// its place, or nullopt to keep it. Labels stay on the instructions they name,
// so the assembler lays them out anew around replaced instructions.
using Replacement = std::function<std::optional<std::string>(size_t offset)>;
bool Disassemble(std::span<const uint8_t> snr, std::string& out, std::string& error,
                 const Replacement& replace);

}  // namespace velka::snrasm
