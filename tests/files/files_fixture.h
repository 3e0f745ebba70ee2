#pragma once
// A scratch game folder for the file tests, removed afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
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

}  // namespace velka::testing
