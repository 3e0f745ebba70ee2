#pragma once
// The scenario disassembler: prints an SNR file as scenario-language source
// that the assembler turns back into the identical bytes.
#include <cstdint>
#include <span>
#include <string>

namespace velka::snrasm {

// False with a reason in `error` when the file is not an SNR file (shorter
// than its header or than the sizes the header gives).
bool Disassemble(std::span<const uint8_t> snr, std::string& out, std::string& error);

}  // namespace velka::snrasm
