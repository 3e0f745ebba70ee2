#pragma once
// Processor-side images: decoded GGP pictures, blank canvases, attached
// buffers and screen captures, plus the numbered image table the scenario
// addresses. Textures and layer windows copy from these.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/geometry.h"

namespace velka {

namespace render {
class Device;
}
class ByteReader;
class ByteWriter;
class CArchive;
class IErrorReporter;
class StringTable;

// Pixel kinds. Rows run top to bottom without padding.
enum GraphicType : int32_t {
  GT_ARGB = 0,   // 4 bytes: blue, green, red, alpha (little-endian word 0xAARRGGBB)
  GT_RGB = 1,    // 3 bytes: blue, green, red
  GT_ALPHA = 2,  // 1 byte of coverage
};

// Bytes per pixel of a kind; 0 for an unknown kind.
inline int32_t BytesPerPixel(int32_t kind) {
  return kind == GT_ARGB ? 4 : kind == GT_RGB ? 3 : kind == GT_ALPHA ? 1 : 0;
}

// One record of a cell table: where the cell is normally placed, where it lies
// inside the image and its size.
struct CellRecord {
  int16_t x = 0;
  int16_t y = 0;
  int16_t srcX = 0;
  int16_t srcY = 0;
  int16_t width = 0;
  int16_t height = 0;
  friend bool operator==(const CellRecord&, const CellRecord&) = default;
};

// Sequential reading with absolute seeks; LoadGgp reads archive members
// through it, the fuzz target and tests read memory.
class IByteSource {
 public:
  virtual ~IByteSource() = default;
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  // Moves to `offset` from the start; returns the new position.
  virtual uint32_t SeekTo(uint32_t offset) = 0;
};

// Bytes in memory as a source (the caller keeps them alive).
class MemoryByteSource final : public IByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Read(void* buffer, uint32_t count) override {
    size_t left = pos_ < size_ ? size_ - pos_ : 0;
    size_t n = count < left ? count : left;
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<uint32_t>(n);
  }
  uint32_t SeekTo(uint32_t offset) override {
    pos_ = offset;
    return offset;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Where LoadGgp reads members from and whom it tells about failures.
struct ImageSource {
  CArchive* archive = nullptr;  // the "GRP" archive
  bool cellTables = true;       // false in VelkaSys: cell tables are ignored
  // The reporter that shows error 30005; null shows nothing.
  IErrorReporter* reporter = nullptr;
  const StringTable* strings = nullptr;  // text 30005
};

class CImage {
 public:
  CImage() = default;
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // The largest pixel block an image may ask for; larger sizes are damage.
  static constexpr uint64_t kMaxPixelBytes = 1ull << 30;

  // --- fields (read by textures and layer windows) ---
  std::string name;  // member name it was loaded from; empty otherwise
  int32_t width = 0;
  int32_t height = 0;
  int32_t kind = GT_ARGB;
  int32_t pitch = 0;          // width * bytes per pixel
  uint8_t* pixels = nullptr;  // height * pitch bytes, or null
  bool ownsPixels = false;
  int32_t cellCount = 0;
  std::vector<CellRecord> cells;  // the whole table (records 0 .. count-1); empty = none
  bool hasCellTable = false;

  // Replaces the contents with the decoded member `memberName` of the source's
  // archive. On failure the image is empty, error 30005 with code
  // 0x00040000 + stage has been shown, and false is returned.
  bool LoadGgp(const std::string& memberName, const ImageSource& source);
  // The decoding steps over an already opened stream; returns 0 or the failure
  // stage: 2 short header, 3 magic, 4 PNG block too large, 5 PNG data cut
  // short, 6 no PNG signature, 7/8 libpng structures, 9 palette image,
  // 10 cell table too large, 11 not an 8-bit truecolour image (or too large
  // for its data), 12 a damaged PNG stream. On failure the image is left empty.
  int DecodeGgp(IByteSource& in, bool cellTables);

  bool CreateBlank(int32_t w, int32_t h, int32_t k);
  bool Attach(uint8_t* buffer, int32_t w, int32_t h, int32_t k);
  void Clear();

  // Cell n: 0 is the whole image, 1 .. cellCount the table's records.
  bool GetCell(int32_t n, CellRecord& out) const;

  // Pixel operations; 0 when done, 1 when the kinds do not fit.
  int BlendOnto(CImage& dest, Point src, const Rect& destRect) const;
  int CopyRect(CImage& dest, Point src, const Rect& destRect) const;
  void TintWithMask(uint32_t colour, const CImage& mask, const Rect& maskRect, Point dest);

  // Makes this image a GT_RGB w x h blank holding a box-filtered copy of the
  // visible 800 x 600 game screen (the device's copy of the presented frame).
  // 0, or the failed step: 1 the blank, 2 the display mode, 3 the copy
  // buffer, 4 the front-buffer copy, 5 the copy does not hold the screen.
  int CaptureScreen(render::Device* device, int32_t w, int32_t h);
  // Fills this image (made GT_RGB w x h) with a box-filtered copy of the
  // front-buffer copy `frame` (800 x 600 or larger, 0xAARRGGBB words, `stride`
  // words a row) whose game area starts at (left, top). 0 or the failed step.
  int CaptureFrom(const uint32_t* frame, int32_t frameWidth, int32_t frameHeight, int32_t stride,
                  int32_t left, int32_t top, int32_t w, int32_t h);

 private:
  std::unique_ptr<uint8_t[]> owned_;
};

class CImageTable {
 public:
  CImageTable() = default;
  explicit CImageTable(const ImageSource& source) : source_(source) {}
  void SetSource(const ImageSource& source) { source_ = source; }
  const ImageSource& Source() const { return source_; }

  // Empties every image and makes n empty ones; 0 (the result of the
  // scenario command).
  int SetCount(int32_t n);
  int32_t Count() const { return static_cast<int32_t>(images_.size()); }
  void CreateBlank(int32_t number, int32_t w, int32_t h, int32_t kind);
  // Null when the number is outside the table.
  CImage* Get(int32_t number);
  const CImage* Get(int32_t number) const;

  // The save record: the count (u32), then 12 bytes per image: a loaded
  // image's member name, zero-padded; a blank image's six u16 values 0,
  // width, height, kind, 0, 0; zeros for an empty image and for `leaveOut`.
  uint32_t SerializedSize() const;
  void Serialize(ByteWriter& w, int32_t leaveOut = -1) const;
  // Replaces the table with the one in the record: named images are loaded
  // (a failing load shows its error and leaves that image empty), blank ones
  // are made zero-filled. False, and the table unchanged, when the record is
  // cut short, a blank has an unknown kind, or the blanks together would
  // exceed kMaxPixelBytes.
  bool Restore(ByteReader& r);

 private:
  std::vector<std::unique_ptr<CImage>> images_;
  ImageSource source_;
};

}  // namespace velka
