#include "engine/script/snr_source.h"

#include <cstdio>

#include "engine/engine.h"

namespace velka {
namespace {

// Reads the member from the loose-file folder "SNR" of the base directory.
class FolderSnrFile final : public ISnrFile {
 public:
  explicit FolderSnrFile(std::FILE* f) : f_(f) {
    std::fseek(f_, 0, SEEK_END);
    long size = std::ftell(f_);
    std::fseek(f_, 0, SEEK_SET);
    remaining_ = size > 0 ? static_cast<uint32_t>(size) : 0;
  }
  ~FolderSnrFile() override { std::fclose(f_); }
  uint32_t Read(void* buffer, uint32_t count) override {
    size_t n = std::fread(buffer, 1, count, f_);
    remaining_ -= static_cast<uint32_t>(n) < remaining_ ? static_cast<uint32_t>(n) : remaining_;
    return static_cast<uint32_t>(n);
  }
  uint32_t Remaining() override { return remaining_; }

 private:
  std::FILE* f_;
  uint32_t remaining_ = 0;
};

bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace

std::unique_ptr<ISnrFile> OpenSnrFile(Engine& e, const std::string& name) {
  if (!IsPlainName(name)) return nullptr;
  std::string path = e.baseDir + "SNR/" + name;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  return std::make_unique<FolderSnrFile>(f);
}

}  // namespace velka
