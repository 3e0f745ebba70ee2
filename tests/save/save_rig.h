#pragma once
// Shared pieces of the save tests: an engine over a game folder with the
// fixed scripts a load needs, and a file system in memory that can fail its
// n-th write, flush or rename.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/save/file_system.h"
#include "engine/save/snapshot_records.h"
#include "tests/support/scenario.h"

namespace velka::test {

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t Field(const std::vector<uint8_t>& bytes, size_t i) { return LoadLe32(bytes.data() + 4 * i); }

// Every record of the running game, as a saved slot would hold them.
inline std::vector<uint8_t> RecordBytes(const Engine& e) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  WriteRecords(e, w, -1);
  return out;
}

// START.SNR (labels 0 and 1, then end) and Load.SNR (return), started.
class SaveRig : public ScriptRig {
 public:
  explicit SaveRig(const Profile& p = Velka2Profile()) : ScriptRig(p) {
    folder.AddScript("START.SNR", "#0:\n  end\n#1:\n  end\n");
    folder.AddScript("Load.SNR", "  return\n");
    EXPECT_EQ(Start(), 0);
    save().clock = [] { return SaveTime{2007, 3, 4, 11, 6, 47}; };
  }
  CSaveState& save() { return engine.save; }
  std::filesystem::path File(const std::string& name) const { return folder.path() / name; }
};

// A file system in memory; operation `failAt` (counting writes, flushes,
// closes, renames and folder syncs from 1) fails.
class MemoryFileSystem : public IFileSystem {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  int failAt = 0;
  int operations = 0;

  bool Exists(const std::string& path) override { return files.count(path) != 0; }
  bool ReadAll(const std::string& path, std::vector<uint8_t>& out) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  }
  std::unique_ptr<IWriteFile> Create(const std::string& path) override {
    files[path].clear();
    return std::make_unique<File>(*this, files[path]);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    if (Fails() || !files.count(from)) return false;
    files[to] = files[from];
    files.erase(from);
    return true;
  }
  void Remove(const std::string& path) override { files.erase(path); }
  bool SyncFolder(const std::string&) override { return !Fails(); }

 private:
  bool Fails() { return ++operations == failAt; }
  class File : public IWriteFile {
   public:
    File(MemoryFileSystem& fs, std::vector<uint8_t>& bytes) : fs_(fs), bytes_(bytes) {}
    bool Write(const uint8_t* data, size_t size) override {
      if (fs_.Fails()) return false;
      bytes_.insert(bytes_.end(), data, data + size);
      return true;
    }
    bool Flush() override { return !fs_.Fails(); }
    bool Close() override { return !fs_.Fails(); }

   private:
    MemoryFileSystem& fs_;
    std::vector<uint8_t>& bytes_;
  };
};

}  // namespace velka::test
