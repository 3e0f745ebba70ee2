/*
 * Locates files on disk for paths written with Windows conventions, opens only regular files, and
 * turns archive member names into relative paths. FindOnDisk resolves the folder first, recursing
 * one component at a time, then tries the name as written and its UTF-8 form, and finally scans
 * the folder ignoring ASCII case. CPlainFileReader reads, seeks and sizes directly through its
 * descriptor.
 */
#include "engine/files/file_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "engine/core/sjis.h"

namespace velka {
namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    // Only ASCII letters are folded; bytes from 0x80 up, as in Shift-JIS or UTF-8 names, must
    // match exactly.
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> FindOnDisk(std::string_view path) {
  if (path.empty()) return std::nullopt;
  const size_t slash = path.rfind('/');
  // dir keeps its trailing slash so dir + name needs no separator; a path ending in '/' gives an
  // empty name and nullopt.
  std::string dir = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty()) return std::nullopt;

  // The directory as it is, as UTF-8, or found the same way as a name.
  if (!dir.empty() && !IsDirectory(dir)) {
    auto utf8 = TryCp932ToUtf8(dir);
    if (utf8 && IsDirectory(*utf8)) {
      dir = *utf8;
    } else {
      // Recursing on the folder without its trailing slash resolves it as a name in its parent.
      // For example, if "Data/" is missing but "data" exists, FindOnDisk("Data") scans "." and dir
      // becomes "data/".
      auto parent = FindOnDisk(std::string_view(dir).substr(0, dir.size() - 1));
      if (!parent || !IsDirectory(*parent)) return std::nullopt;
      dir = *parent + "/";
    }
  }
  std::vector<std::string> names{std::string(name)};
  // The UTF-8 form is added only when it differs, so no name is tried twice.
  if (auto utf8 = TryCp932ToUtf8(name); utf8 && *utf8 != name) names.push_back(*utf8);
  for (const auto& n : names) {
    if (Exists(dir + n)) return dir + n;
  }
  // The first entry matching any candidate wins; if several differ only in case, the one found
  // depends on readdir order.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* ent = ::readdir(d)) {
    const std::string_view entry(ent->d_name);
    for (const auto& n : names) {
      if (EqualsIgnoreAsciiCase(entry, n)) {
        found = dir + std::string(entry);
        break;
      }
    }
    if (found) break;
  }
  ::closedir(d);
  return found;
}

int OpenRegularFile(const std::string& nativePath) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is then refused below.
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::optional<std::string> LooseMemberPath(std::string_view name) {
  // A name that is no valid CP932 is split as it stands.
  const std::string text = TryCp932ToUtf8(name).value_or(std::string(name));
  std::string path;
  size_t start = 0;
  while (true) {
    // Each part ends at the next separator of either kind; when neither remains, end is npos and
    // substr takes the rest. For example, "bgm\\a.ogg" becomes "bgm/a.ogg".
    const size_t end = std::min(text.find('/', start), text.find('\\', start));
    const std::string_view part = std::string_view(text).substr(start, end - start);
    // A first component of two bytes ending in ':', such as "C:", counts as a drive.
    const bool drive = start == 0 && part.size() == 2 && part[1] == ':';
    if (part.empty() || part == "." || part == ".." || drive) return std::nullopt;
    path.append(part);
    if (end == std::string::npos) return path;
    path += '/';
    start = end + 1;
  }
}

bool IsPlainMemberName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t c = uint8_t(name[i]);
    // A lead byte at the very end has no trail byte, so it is checked as a single byte.
    if (IsSjisLeadByte(c) && i + 1 < name.size()) {
      ++i;  // the trail byte belongs to the character, whatever its value
      continue;
    }
    if (c == '/' || c == '\\' || c == 0) return false;
  }
  return true;
}

CPlainFileReader::~CPlainFileReader() { Close(); }

bool CPlainFileReader::Open(const std::string& path) {
  Close();
  auto native = FindOnDisk(path);
  if (!native) return false;
  fd_ = OpenRegularFile(*native);
  return fd_ >= 0;
}

void CPlainFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

uint32_t CPlainFileReader::Read(void* buffer, uint32_t count) {
  if (fd_ < 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    // Asks for at most 1 GiB per call and loops until count is reached, the end or an error.
    const size_t want = std::min<size_t>(count - total, size_t(1) << 30);
    const ssize_t got = ::read(fd_, out + total, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += uint32_t(got);
  }
  return total;
}

uint32_t CPlainFileReader::Seek(int32_t offset, int origin) {
  if (fd_ < 0) return 0;
  // Maps origins 0, 1 and 2 to SEEK_SET, SEEK_CUR and SEEK_END; another origin returns
  // kInvalidSeek without moving.
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return kInvalidSeek;
  // The signed offset lets origin 1 or 2 move backwards; lseek fails rather than go below 0.
  const off_t pos = ::lseek(fd_, off_t(offset), whence);
  if (pos < 0) return kInvalidSeek;
  return uint32_t(pos);
}

uint32_t CPlainFileReader::GetSize() {
  if (fd_ < 0) return 0;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  // Returns the low 32 bits of the size; 0 if fstat fails.
  return uint32_t(st.st_size);
}

}  // namespace velka
