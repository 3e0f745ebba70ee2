#include "engine/script/snr_source.h"

#include "engine/engine.h"
#include "engine/files/archive.h"

namespace velka {
namespace {

// One member of the SNR archive, bounded by the member's size (the archive's
// own reads do not stop at the member's end). Closes the member when done.
class ArchiveSnrFile final : public ISnrFile {
 public:
  explicit ArchiveSnrFile(CArchive& a) : a_(a), remaining_(a.GetSize()) {}
  ~ArchiveSnrFile() override { a_.CloseMember(); }
  uint32_t Read(void* buffer, uint32_t count) override {
    if (count > remaining_) count = remaining_;
    uint32_t n = count ? a_.Read(buffer, count) : 0;
    remaining_ -= n < remaining_ ? n : remaining_;
    return n;
  }
  uint32_t Remaining() override { return remaining_; }

 private:
  CArchive& a_;
  uint32_t remaining_;
};

}  // namespace

std::unique_ptr<ISnrFile> OpenSnrFile(Engine& e, const std::string& name) {
  CArchive& a = e.archives[kArchiveSnr];
  // The scenario loader is not quiet: a missing script shows the archive's
  // "cannot open" message before the interpreter stops.
  if (!a.OpenMember(name, false)) return nullptr;
  return std::make_unique<ArchiveSnrFile>(a);
}

}  // namespace velka
