/*
 * Implements the disk file system with stdio and POSIX calls, and builds the replace-by-rename
 * write on top of it. DiskFileSystem returns one static DiskFileSystemImpl. Its Create wraps the
 * opened FILE in a DiskWriteFile. ReplaceFile writes, flushes and closes that file, then renames
 * the temporary file over the target and syncs the folder.
 */
#include "engine/save/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace velka {
namespace {

class DiskWriteFile : public IWriteFile {
 public:
  explicit DiskWriteFile(std::FILE* f) : f_(f) {}
  ~DiskWriteFile() override { Close(); }
  bool Write(const uint8_t* data, size_t size) override {
    return size == 0 || std::fwrite(data, 1, size, f_) == size;
  }
  // fflush only moves stdio's buffer into the kernel, and fsync then pushes it to the disk; the &&
  // skips fsync when the flush has already failed.
  bool Flush() override { return std::fflush(f_) == 0 && fsync(fileno(f_)) == 0; }
  bool Close() override {
    // Close sets f_ to null, so the destructor's later call returns true without closing the
    // stream a second time.
    if (f_ == nullptr) return true;
    const bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

 private:
  std::FILE* f_;
};

class DiskFileSystemImpl : public IFileSystem {
 public:
  bool Exists(const std::string& path) override {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  bool ReadAll(const std::string& path, std::vector<uint8_t>& out) override {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    // The file is read in 64 KiB chunks because its size is never asked for. A read error ends the
    // loop just like end of file does, so ferror afterwards tells the two apart.
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
  }
  std::unique_ptr<IWriteFile> Create(const std::string& path) override {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    return std::make_unique<DiskWriteFile>(f);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str()) == 0;
  }
  void Remove(const std::string& path) override { std::remove(path.c_str()); }
  bool SyncFolder(const std::string& path) override {
    const size_t slash = path.find_last_of('/');
    // The folder is the text before the last slash: "save.dat" gives ".", "/save.dat" gives "/",
    // and "a/b/save.dat" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    // The descriptor is closed even when fsync fails, and either failure makes the result false.
    return close(fd) == 0 && ok;
  }
};

}  // namespace

IFileSystem& DiskFileSystem() {
  static DiskFileSystemImpl fs;
  return fs;
}

int ReplaceFile(IFileSystem& fs, const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + "_";
  int step = 0;
  {
    std::unique_ptr<IWriteFile> f = fs.Create(temp);
    if (!f)
      step = 1;
    else if (!f->Write(bytes.data(), bytes.size()))
      step = 2;
    else if (!f->Flush() || !f->Close())
      step = 3;
  }
  if (step == 0 && !fs.Rename(temp, path)) step = 4;
  if (step != 0) {
    fs.Remove(temp);
    return step;
  }
  // The rename has already put the new bytes in place, so a failed folder sync returns 4 and
  // removes nothing.
  return fs.SyncFolder(path) ? 0 : 4;
}

}  // namespace velka
