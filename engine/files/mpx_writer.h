#pragma once
// Writing MPX archive files (plain or enciphered): used by the toolkit, the
// demo-game build and the tests.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/cipher.h"

namespace velka {

// Progress of a long job: bytes done of bytes in all.
using ProgressFn = std::function<void(uint64_t done, uint64_t total)>;

// An archive member name: CP932, 1 to 12 bytes with its extension, without
// zero bytes. False with a message in `error` otherwise.
bool CheckMemberName(std::string_view name, std::string& error);

class MpxWriter {
 public:
  // Adds a member from bytes in memory or from a file on disk (read when the
  // archive is written). `name` is CP932, 1 to 12 bytes, without zero bytes,
  // and unique ignoring ASCII case (the engine would never find a second one).
  // False with a message in `error` otherwise.
  bool AddBytes(std::string name, std::vector<uint8_t> data, std::string& error);
  bool AddFile(std::string name, const std::string& nativePath, std::string& error);

  size_t MemberCount() const { return members_.size(); }
  uint64_t DataSize() const { return dataSize_; }

  // Writes the archive to `nativePath` (through a temporary file renamed over
  // it, so a failure leaves any old file whole). With `keys` the file is
  // enciphered as a whole and padded with zero bytes to a multiple of 8.
  bool Write(const std::string& nativePath, KeySchedules* keys, std::string& error,
             const ProgressFn& progress = {}) const;

  // The archive's bytes in memory (small archives, tests).
  std::vector<uint8_t> Build(KeySchedules* keys) const;

 private:
  struct Member {
    std::string name;
    std::vector<uint8_t> data;
    std::string path;  // read from disk when not empty
    uint64_t size = 0;
  };
  bool CheckName(const std::string& name, std::string& error) const;
  std::vector<uint8_t> Header() const;

  std::vector<Member> members_;
  uint64_t dataSize_ = 0;
};

// Enciphers or deciphers a whole file with `keys`, streaming in blocks.
// Enciphered output is padded with zero bytes to a multiple of 8.
bool EncipherFile(const std::string& inPath, const std::string& outPath, KeySchedules& keys, bool encipher,
                  std::string& error, const ProgressFn& progress = {});

}  // namespace velka
