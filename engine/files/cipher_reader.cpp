/*
 * Opens the file through FindOnDisk, records its size once at Open, keeps the position itself and
 * passes each read to the shared block cache under the path given to Open.
 */
#include "engine/files/cipher_reader.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velka {

CCipherFileReader::~CCipherFileReader() { Close(); }

bool CCipherFileReader::Open(const std::string& path) {
  Close();
  auto native = FindOnDisk(path);
  if (!native) return false;
  fd_ = OpenRegularFile(*native);
  if (fd_ < 0) return false;
  struct stat st;
  // The size is fixed at Open, keeps its low 32 bits, and is 0 if fstat fails.
  size_ = ::fstat(fd_, &st) == 0 ? uint32_t(st.st_size) : 0;
  path_ = path;
  position_ = 0;
  return true;
}

void CCipherFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

uint32_t CCipherFileReader::Read(void* buffer, uint32_t count) {
  if (fd_ < 0 || count == 0) return 0;
  return cache_.Read(fd_, path_, position_, buffer, count);
}

uint32_t CCipherFileReader::Seek(int32_t offset, int origin) {
  if (fd_ < 0) return 0;
  switch (origin) {
    case 0:
      position_ = offset < 0 ? 0 : uint32_t(offset);
      break;
    case 1:
      position_ += uint32_t(offset);
      break;
    case 2:
      // Unsigned arithmetic: a negative offset subtracts from size_ and wraps if it goes below 0.
      position_ = size_ + uint32_t(offset);
      break;
    default:
      break;
  }
  return position_;
}

}  // namespace velka
