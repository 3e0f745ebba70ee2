/*
 * Builds MPX archives: a header with magic and member count, then one entry per member holding its
 * 12-byte name, offset and size, then the member data in order. Members come from memory or from
 * files, and each name is checked for length and for a case-insensitive clash. Build assembles the
 * archive in memory, while Write streams it through Output, which buffers 64 KiB, enciphers
 * 2048-byte blocks numbered by their absolute offset when keys are given, writes a temporary file
 * and renames it over the target. EncipherFile uses the same Output to encipher or decipher a
 * whole file.
 */
#include "engine/files/mpx_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/byte_io.h"
#include "engine/files/archive.h"

namespace velka {
namespace {

// Whole blocks per chunk mean every flush before the last starts on a block boundary, so block
// numbers derived from written_ line up.
constexpr size_t kChunk = 32 * kCipherBlockSize;  // 64 KiB, whole cipher blocks

std::string Errno() { return std::strerror(errno); }

// Retries interrupted and short writes; a return of 0 counts as failure.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Reads up to n bytes; returns the count (short only at the end), -1 on error.
ssize_t ReadFull(int fd, uint8_t* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += size_t(r);
  }
  return ssize_t(got);
}

// A file being written through a temporary name, renamed into place when
// complete; bytes pass in order and are enciphered block by block when keys
// are given.
class Output {
 public:
  Output(std::string path, KeySchedules* keys) : path_(std::move(path)), keys_(keys) { buf_.reserve(kChunk); }
  // An Output destroyed before Finish closes and deletes its temporary file; Finish sets fd_ to -1
  // first, so a completed file is kept.
  ~Output() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(tmp_.c_str());
    }
  }

  bool Open(std::string& error) {
    // mkstemp fills in the XXXXXX in place; the temporary name sits beside the target, so the
    // rename stays within one file system.
    tmp_ = path_ + ".tmp-XXXXXX";
    fd_ = ::mkstemp(tmp_.data());
    if (fd_ < 0) {
      error = path_ + ": cannot create: " + Errno();
      return false;
    }
    ::fchmod(fd_, 0644);
    return true;
  }

  bool Put(const uint8_t* p, size_t n, std::string& error) {
    while (n > 0) {
      // Fills the buffer to kChunk and flushes when full: 100000 bytes into an empty buffer flush
      // 65536 and leave 34464 buffered.
      const size_t take = std::min(n, kChunk - buf_.size());
      buf_.insert(buf_.end(), p, p + take);
      p += take;
      n -= take;
      if (buf_.size() == kChunk && !Flush(error)) return false;
    }
    return true;
  }

  bool Finish(std::string& error) {
    // When enciphering, the final partial buffer is zero-padded to a multiple of 8, so the file
    // can be up to 7 bytes longer than its data.
    if (keys_) buf_.resize((buf_.size() + 7) / 8 * 8, 0);
    if (!Flush(error)) return false;
    // fsync before the rename makes the renamed file's data reach the disk first.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
      fd_ = -1;
      ::unlink(tmp_.c_str());
      error = path_ + ": cannot write: " + Errno();
      return false;
    }
    fd_ = -1;
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
      error = path_ + ": cannot replace: " + Errno();
      ::unlink(tmp_.c_str());
      return false;
    }
    return true;
  }

 private:
  bool Flush(std::string& error) {
    if (keys_) {
      for (size_t pos = 0; pos < buf_.size(); pos += kCipherBlockSize) {
        const size_t n = std::min<size_t>(kCipherBlockSize, buf_.size() - pos);
        // Block numbers count from the start of the file: with written_ at 65536, pos 2048 is
        // block 33.
        const uint32_t block = uint32_t((written_ + pos) / kCipherBlockSize);
        // Enciphered in place; full blocks are 2048 bytes, and Finish pads the last one to a
        // multiple of 8.
        EncipherBlock(keys_->Get(block), buf_.data() + pos, buf_.data() + pos, n);
      }
    }
    if (!WriteAll(fd_, buf_.data(), buf_.size())) {
      error = path_ + ": write failed at offset " + std::to_string(written_) + ": " + Errno();
      return false;
    }
    written_ += buf_.size();
    buf_.clear();
    return true;
  }

  std::string path_, tmp_;
  KeySchedules* keys_;
  int fd_ = -1;
  std::vector<uint8_t> buf_;
  uint64_t written_ = 0;
};

}  // namespace

bool CheckMemberName(std::string_view name, std::string& error) {
  // 12 bytes is the entry's name field; a 12-byte name fills it with no terminator.
  if (name.empty() || name.size() > 12) {
    error = "member name \"" + std::string(name) +
            "\" must be 1 to 12 bytes long with its extension (it is " + std::to_string(name.size()) + ")";
    return false;
  }
  if (name.find('\0') != std::string_view::npos) {
    error = "member name contains a zero byte";
    return false;
  }
  return true;
}

bool MpxWriter::CheckName(const std::string& name, std::string& error) const {
  if (!CheckMemberName(name, error)) return false;
  for (const Member& m : members_) {
    // Rebuilding the zero-padded 12-byte field as the archive stores it lets MpxNameMatches
    // compare names as readers will.
    char stored[12] = {};
    std::memcpy(stored, m.name.data(), m.name.size());
    if (MpxNameMatches(name, stored)) {
      error = "member name \"" + name + "\" is already used by \"" + m.name +
              "\" (names are compared ignoring case)";
      return false;
    }
  }
  return true;
}

bool MpxWriter::AddBytes(std::string name, std::vector<uint8_t> data, std::string& error) {
  if (!CheckName(name, error)) return false;
  const uint64_t size = data.size();
  // An empty path marks a member held in memory.
  members_.push_back(Member{std::move(name), std::move(data), {}, size});
  dataSize_ += size;
  return true;
}

bool MpxWriter::AddFile(std::string name, const std::string& nativePath, std::string& error) {
  if (!CheckName(name, error)) return false;
  struct stat st;
  if (::stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a readable regular file";
    return false;
  }
  // The size is taken now; at Write, a file that has shrunk fails and one that has grown
  // contributes only this many bytes.
  members_.push_back(Member{std::move(name), {}, nativePath, uint64_t(st.st_size)});
  dataSize_ += uint64_t(st.st_size);
  return true;
}

std::vector<uint8_t> MpxWriter::Header() const {
  std::vector<uint8_t> out(kMpxHeaderSize + members_.size() * kMpxEntrySize, 0);
  std::memcpy(out.data(), kMpxMagic, sizeof kMpxMagic);
  StoreLe32(out.data() + 8, uint32_t(members_.size()));
  // The first member starts right after the header and entry table, and each later offset adds the
  // previous sizes: members of 100 and 50 bytes sit at H and H + 100.
  uint64_t offset = out.size();
  for (size_t i = 0; i < members_.size(); ++i) {
    uint8_t* e = out.data() + kMpxHeaderSize + i * kMpxEntrySize;
    std::memcpy(e, members_[i].name.data(), members_[i].name.size());
    StoreLe32(e + 12, uint32_t(offset));
    StoreLe32(e + 16, uint32_t(members_[i].size));
    offset += members_[i].size;
  }
  return out;
}

std::vector<uint8_t> MpxWriter::Build(KeySchedules* keys) const {
  std::vector<uint8_t> out = Header();
  for (const Member& m : members_) {
    if (m.path.empty()) {
      out.insert(out.end(), m.data.begin(), m.data.end());
    } else {
      const int fd = ::open(m.path.c_str(), O_RDONLY | O_CLOEXEC);
      std::vector<uint8_t> data(m.size);
      const ssize_t got = fd >= 0 ? ReadFull(fd, data.data(), data.size()) : -1;
      if (fd >= 0) ::close(fd);
      // An unopenable or short file is zero-filled to its recorded size, so the offsets in the
      // header stay correct.
      data.resize(got > 0 ? size_t(got) : 0);
      data.resize(m.size, 0);
      out.insert(out.end(), data.begin(), data.end());
    }
  }
  return keys ? EncipherBytes(*keys, out) : out;
}

bool MpxWriter::Write(const std::string& nativePath, KeySchedules* keys, std::string& error,
                      const ProgressFn& progress) const {
  const std::vector<uint8_t> header = Header();
  // Write refuses a total above 0x7FFFFFFF, so the 32-bit offsets and sizes in the header hold
  // exact values.
  const uint64_t total = header.size() + dataSize_;
  // Readers seek to a member with a signed 32-bit offset from the start.
  if (total > 0x7FFFFFFFull) {
    error = nativePath + ": the archive would be " + std::to_string(total) +
            " bytes; an archive holds at most 2147483647";
    return false;
  }
  // KeySchedules::Get requires a key, so enciphering without one is refused before any file is
  // created.
  if (keys && !keys->HasKey()) {
    error = nativePath + ": no archive key to encipher with";
    return false;
  }
  Output out(nativePath, keys);
  if (!out.Open(error) || !out.Put(header.data(), header.size(), error)) return false;
  uint64_t done = header.size();
  std::vector<uint8_t> chunk(kChunk);
  for (const Member& m : members_) {
    if (m.path.empty()) {
      if (!out.Put(m.data.data(), m.data.size(), error)) return false;
      done += m.data.size();
      if (progress) progress(done, total);
      continue;
    }
    const int fd = ::open(m.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = m.path + ": cannot open: " + Errno();
      return false;
    }
    uint64_t left = m.size;
    while (left > 0) {
      // Reads at most the bytes still owed, so a grown file adds nothing extra; a return of 0
      // means the file shrank.
      const ssize_t got = ReadFull(fd, chunk.data(), std::min<uint64_t>(left, kChunk));
      if (got <= 0) {
        error = m.path + ": " + (got < 0 ? "read failed" : "file shrank") + " at offset " +
                std::to_string(m.size - left) + (got < 0 ? ": " + Errno() : "");
        ::close(fd);
        return false;
      }
      if (!out.Put(chunk.data(), size_t(got), error)) {
        ::close(fd);
        return false;
      }
      left -= uint64_t(got);
      done += uint64_t(got);
      if (progress) progress(done, total);
    }
    ::close(fd);
  }
  return out.Finish(error);
}

// Enciphering lets Output encipher and pad to a multiple of 8; deciphering hands Output the plain
// bytes with null keys, so nothing is padded and the output matches the input length.
bool EncipherFile(const std::string& inPath, const std::string& outPath, KeySchedules& keys, bool encipher,
                  std::string& error, const ProgressFn& progress) {
  if (!keys.HasKey()) {
    error = inPath + ": no archive key";
    return false;
  }
  const int fd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = inPath + ": cannot open: " + (fd < 0 ? Errno() : std::string("not a regular file"));
    if (fd >= 0) ::close(fd);
    return false;
  }
  const uint64_t total = uint64_t(st.st_size);
  // Enciphering goes through the Output's own block cipher; deciphering is done
  // here block by block and the Output writes the plain bytes.
  Output out(outPath, encipher ? &keys : nullptr);
  if (!out.Open(error)) {
    ::close(fd);
    return false;
  }
  std::vector<uint8_t> chunk(kChunk), plain(kChunk);
  uint64_t done = 0;
  bool ok = true;
  for (;;) {
    const ssize_t got = ReadFull(fd, chunk.data(), kChunk);
    if (got < 0) {
      error = inPath + ": read failed at offset " + std::to_string(done) + ": " + Errno();
      ok = false;
      break;
    }
    if (got == 0) break;
    const size_t n = size_t(got);
    const uint8_t* data = chunk.data();
    if (!encipher) {
      // Zeroing past n gives a partial last group readable zero bytes, as DecipherBlock requires;
      // block numbers come from done because every chunk before the last is whole blocks.
      std::memset(chunk.data() + n, 0, kChunk - n);
      for (size_t pos = 0; pos < n; pos += kCipherBlockSize) {
        const uint32_t block = uint32_t((done + pos) / kCipherBlockSize);
        const size_t len = std::min<size_t>(kCipherBlockSize, n - pos);
        DecipherBlock(keys.Get(block), chunk.data() + pos, plain.data() + pos, len);
      }
      data = plain.data();
    }
    if (!out.Put(data, n, error)) {
      ok = false;
      break;
    }
    done += n;
    if (progress) progress(done, total);
    // ReadFull is short only at the end of the file, so a short chunk ends the loop without
    // another read.
    if (n < kChunk) break;
  }
  ::close(fd);
  return ok && out.Finish(error);
}

}  // namespace velka
