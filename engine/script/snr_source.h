#pragma once
// Opens one scenario file of the SNR archive for the loader.
#include <cstdint>
#include <memory>
#include <string>

namespace velka {

class Engine;

class ISnrFile {
 public:
  virtual ~ISnrFile() = default;
  // Reads up to `count` bytes; returns the number delivered.
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  // Bytes not yet read.
  virtual uint32_t Remaining() = 0;
};

// nullptr when the archive has no such member.
std::unique_ptr<ISnrFile> OpenSnrFile(Engine& e, const std::string& name);

}  // namespace velka
