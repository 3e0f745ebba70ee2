#pragma once
// Opens one scenario file of the SNR archive for the loader.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A script held in memory (the bytes must outlive the file).
class MemorySnrFile final : public ISnrFile {
 public:
  MemorySnrFile(const uint8_t* data, size_t size)
      : p_(data), left_(size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size)) {}
  uint32_t Read(void* buffer, uint32_t count) override {
    if (count > left_) count = left_;
    if (count) std::memcpy(buffer, p_, count);
    p_ += count;
    left_ -= count;
    return count;
  }
  uint32_t Remaining() override { return left_; }

 private:
  const uint8_t* p_;
  uint32_t left_;
};

}  // namespace velka
