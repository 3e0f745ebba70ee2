// CImageTable: the numbered images the scenario addresses, and their save
// record (names of loaded images, sizes of blank ones).
#include <algorithm>
#include <cstring>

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

uint32_t CImageTable::SerializedSize() const { return static_cast<uint32_t>(Count()) * 12 + 4; }

void CImageTable::Serialize(std::vector<uint8_t>& out, int32_t leaveOut) const {
  auto put16 = [&out](int32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  int32_t n = Count();
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i)));
  for (int32_t i = 0; i < n; ++i) {
    const CImage& img = *images_[static_cast<size_t>(i)];
    uint8_t rec[12] = {};
    if (i == leaveOut || img.width == 0) {
      out.insert(out.end(), rec, rec + 12);
    } else if (!img.name.empty()) {
      std::memcpy(rec, img.name.data(), std::min<size_t>(img.name.size(), 12));
      out.insert(out.end(), rec, rec + 12);
    } else {
      put16(0);
      put16(img.width);
      put16(img.height);
      put16(img.kind);
      put16(0);
      put16(0);
    }
  }
}

bool CImageTable::Restore(const uint8_t* data, size_t size) {
  if (size < 4) {
    SetCount(0);
    return false;
  }
  int32_t n = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24);
  // A count the record cannot hold is damage, not a request for a huge table.
  if (n < 0 || uint64_t(n) * 12 > size - 4) {
    SetCount(0);
    return false;
  }
  SetCount(n);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* rec = data + 4 + size_t(i) * 12;
    CImage& img = *images_[static_cast<size_t>(i)];
    if (rec[0] != 0) {
      size_t len = 0;
      while (len < 12 && rec[len] != 0) ++len;
      img.LoadGgp(std::string(reinterpret_cast<const char*>(rec), len), source_);
      continue;
    }
    auto v = [rec](int k) { return static_cast<int32_t>(rec[2 * k] | rec[2 * k + 1] << 8); };
    if (v(1) != 0) img.CreateBlank(v(1), v(2), v(3));
  }
  return true;
}

}  // namespace velka
