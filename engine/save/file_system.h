#pragma once
// The save container's only way to the disk: whole-file reads and the
// replace-by-rename that every change goes through. Tests put a file system
// in front of it that fails a chosen write, flush, close, rename or folder
// sync.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velka {

// A file opened for writing ("wb").
class IWriteFile {
 public:
  virtual ~IWriteFile() = default;
  // False when not every byte was written.
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  // Pushes the written bytes to the disk; false on failure.
  virtual bool Flush() = 0;
  // Closes the file; false when the close reports an error (the bytes may
  // not be on the disk). A file not closed is closed when destroyed.
  virtual bool Close() = 0;
};

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  virtual bool Exists(const std::string& path) = 0;
  // The whole file; false when it cannot be opened or read.
  virtual bool ReadAll(const std::string& path, std::vector<uint8_t>& out) = 0;
  // Creates or truncates `path`; null on failure.
  virtual std::unique_ptr<IWriteFile> Create(const std::string& path) = 0;
  // Replaces `to` with `from` in one step.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual void Remove(const std::string& path) = 0;
  // Makes the folder holding `path` durable (a rename into it survives a
  // power cut); false on failure.
  virtual bool SyncFolder(const std::string& path) = 0;
};

// The real disk (stdio, fsync before the rename).
IFileSystem& DiskFileSystem();

// Writes `bytes` to `path` + "_", flushes and closes it, renames it over
// `path` and syncs the folder, so `path` holds either its old bytes or all of
// the new ones, and a success survives a power cut. 0, or the failed step:
// 1 create, 2 write, 3 flush or close, 4 rename or folder sync. A failure
// before the rename removes the temporary file and leaves `path` as it was;
// a failed folder sync leaves the new bytes in place, not known to be durable.
int ReplaceFile(IFileSystem& fs, const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace velka
