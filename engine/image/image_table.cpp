// CImageTable: the numbered images the scenario addresses, and their save
// record (names of loaded images, sizes of blank ones).
#include "engine/core/byte_io.h"
#include "engine/image/image.h"

namespace velka {

int CImageTable::SetCount(int32_t n) {
  images_.clear();
  if (n < 0) n = 0;
  images_.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) images_.push_back(std::make_unique<CImage>());
  return 0;
}

void CImageTable::CreateBlank(int32_t number, int32_t w, int32_t h, int32_t kind) {
  if (CImage* img = Get(number)) img->CreateBlank(w, h, kind);
}

CImage* CImageTable::Get(int32_t number) {
  if (number < 0 || number >= Count()) return nullptr;
  return images_[static_cast<size_t>(number)].get();
}

const CImage* CImageTable::Get(int32_t number) const {
  if (number < 0 || number >= Count()) return nullptr;
  return images_[static_cast<size_t>(number)].get();
}

namespace {

constexpr size_t kSavedImageSize = 12;

// What one record of the save record asks for.
struct SavedImage {
  std::string name;   // a member to load, or empty
  int32_t width = 0;  // a blank image when nonzero and there is no name
  int32_t height = 0;
  int32_t kind = GT_ARGB;
};

}  // namespace

uint32_t CImageTable::SerializedSize() const { return static_cast<uint32_t>(Count()) * kSavedImageSize + 4; }

void CImageTable::Serialize(ByteWriter& w, int32_t leaveOut) const {
  w.U32(static_cast<uint32_t>(Count()));
  for (int32_t i = 0; i < Count(); ++i) {
    const CImage& img = *images_[static_cast<size_t>(i)];
    if (i == leaveOut || img.width == 0) {
      w.Zeros(kSavedImageSize);
    } else if (!img.name.empty()) {
      w.FixedString(img.name, kSavedImageSize);
    } else {
      for (int32_t v : {0, img.width, img.height, img.kind, 0, 0}) w.U16(static_cast<uint16_t>(v));
    }
  }
}

bool CImageTable::Restore(ByteReader& r) {
  const uint32_t count = r.U32();
  // A count the record cannot hold is damage, not a request for a huge table.
  if (!r.ok() || uint64_t{count} * kSavedImageSize > r.remaining()) {
    r.Fail();
    return false;
  }
  std::vector<SavedImage> saved(count);
  uint64_t blankBytes = 0;
  for (SavedImage& s : saved) {
    const std::span<const uint8_t> bytes = r.Bytes(kSavedImageSize);
    if (!r.ok()) return false;  // the count was checked; this cannot happen
    ByteReader rec(bytes);
    if (bytes[0] != 0) {
      s.name = rec.FixedString(kSavedImageSize);
      continue;
    }
    rec.U16();
    s.width = rec.U16();
    s.height = rec.U16();
    s.kind = rec.U16();
    if (s.width == 0) continue;
    const int32_t bpp = BytesPerPixel(s.kind);
    blankBytes += uint64_t(s.width) * uint64_t(s.height) * uint64_t(bpp);
    if (bpp == 0 || blankBytes > CImage::kMaxPixelBytes) {
      r.Fail();
      return false;
    }
  }

  // Build the new table aside; blanks first, so nothing is shown for a
  // record that then fails, and swap it in whole.
  std::vector<std::unique_ptr<CImage>> images(count);
  for (size_t i = 0; i < count; ++i) {
    images[i] = std::make_unique<CImage>();
    const SavedImage& s = saved[i];
    if (s.name.empty() && s.width != 0 && !images[i]->CreateBlank(s.width, s.height, s.kind)) return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!saved[i].name.empty()) images[i]->LoadGgp(saved[i].name, source_);
  }
  images_.swap(images);
  return true;
}

}  // namespace velka
