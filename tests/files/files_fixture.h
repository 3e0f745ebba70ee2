#pragma once
// A scratch game folder for the file tests, removed afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/files/mpx_writer.h"

namespace velka::testing {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velka-files-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The base directory, ending in '/'.
  const std::string& Dir() const { return dir_; }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + name).parent_path());
    std::ofstream out(dir_ + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  void MakeDir(const std::string& name) { std::filesystem::create_directories(dir_ + name); }

 private:
  std::string dir_;
};

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// An MPX file's bytes from (name, contents) pairs; enciphered with `keys`.
inline std::vector<uint8_t> MakeMpx(const std::vector<std::pair<std::string, std::string>>& members,
                                    KeySchedules* keys = nullptr) {
  MpxWriter w;
  std::string error;
  for (const auto& [name, data] : members) {
    EXPECT_TRUE(w.AddBytes(name, Bytes(data), error)) << error;
  }
  return w.Build(keys);
}

// An MPX header claiming `count` entries followed by `rest`.
inline std::vector<uint8_t> RawMpx(int32_t count, const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> out(32, 0);
  std::memcpy(out.data(), "SM2MPX", 6);
  std::memcpy(out.data() + 8, &count, 4);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

inline std::vector<uint8_t> RawEntry(const char* name, uint32_t offset, uint32_t size) {
  std::vector<uint8_t> e(20, 0);
  std::memcpy(e.data(), name, strnlen(name, 12));
  std::memcpy(e.data() + 12, &offset, 4);
  std::memcpy(e.data() + 16, &size, 4);
  return e;
}

// An index of three members over 7 data bytes: "GOOD.TXT" whole, "CUT.TXT"
// claiming 100 bytes of which 3 exist, "GONE.TXT" starting past the end.
inline std::vector<uint8_t> MpxWithDamagedMembers() {
  std::vector<uint8_t> rest;
  for (const auto& e :
       {RawEntry("GOOD.TXT", 92, 4), RawEntry("CUT.TXT", 96, 100), RawEntry("GONE.TXT", 0xFFFFFFF0u, 0x20)})
    rest.insert(rest.end(), e.begin(), e.end());
  for (char c : std::string("goodcut")) rest.push_back(uint8_t(c));
  return RawMpx(3, rest);
}

}  // namespace velka::testing
