#pragma once
// Readers of one file on disk. The plain reader reads the bytes as stored; the
// enciphered reader (cipher_reader.h) deciphers whole archive files. Archives
// pick the reader per file, so callers above them never see the difference.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velka {

class CFileReader {
 public:
  virtual ~CFileReader() = default;
  // Opens `path` (CP932, '/' separators) for reading; any file already open on
  // this reader is closed first. Only existing regular files open.
  virtual bool Open(const std::string& path) = 0;
  virtual void Close() = 0;
  // Reads up to `count` bytes; returns the number delivered (0 at the end or
  // when closed).
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  // Moves the position: origin 0 from the start, 1 from the current position,
  // 2 from the end. Returns the new position.
  virtual uint32_t Seek(int32_t offset, int origin) = 0;
  // The file size in bytes (low 32 bits); 0 when closed.
  virtual uint32_t GetSize() = 0;
};

// Returned by a plain reader's Seek when the new position would be negative
// (the position does not move).
constexpr uint32_t kInvalidSeek = 0xFFFFFFFFu;

class CPlainFileReader final : public CFileReader {
 public:
  CPlainFileReader() = default;
  ~CPlainFileReader() override;
  CPlainFileReader(const CPlainFileReader&) = delete;
  CPlainFileReader& operator=(const CPlainFileReader&) = delete;

  bool Open(const std::string& path) override;
  void Close() override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Seek(int32_t offset, int origin) override;
  uint32_t GetSize() override;

 private:
  int fd_ = -1;
};

// Finds `path` (CP932, '/' separators) on disk the way a game folder made on
// Windows expects: a component that does not exist as written is matched
// ASCII-case-insensitively, and a Shift-JIS name is also tried as UTF-8 (the
// encoding of Linux file names). Returns the native path of an existing entry,
// or nullopt.
std::optional<std::string> FindOnDisk(std::string_view path);

// Opens a regular file for reading by native path; -1 on failure (missing, a
// folder or another kind of entry).
int OpenRegularFile(const std::string& nativePath);

// The path inside an archive folder of the loose member `name` (CP932): the
// name as UTF-8 (converted before it is split, so a trail byte 0x5C stays in
// its character), with '\\' and '/' both separating subfolders and '/' joining
// them. nullopt for a name that could leave the folder: an absolute one (a
// leading separator or a drive such as "C:"), or one with an empty, "." or
// ".." component. FindOnDisk then matches each component ignoring case.
std::optional<std::string> LooseMemberPath(std::string_view name);

// True when a member name can be looked up inside a folder without leaving it:
// not empty, no '/' or '\\' as a single-byte character (a Shift-JIS trail byte
// 0x5C is part of its character), and not "." or "..".
bool IsPlainMemberName(std::string_view name);

}  // namespace velka
