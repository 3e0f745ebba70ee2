/*
 * Converts between raw B, G, R(, A) pixels and 8-bit truecolour PNG streams through libpng with
 * in-memory I/O. It also wraps a PNG in the GGP layout: header, scrambled PNG, then an optional
 * table of cell records. A libpng error is copied into an ErrorSink and longjmps back to the
 * setjmp in WriteRows or ReadRows. Those routines clean up and return a status that EncodePng and
 * DecodePng turn into messages. ParseGgp undoes BuildGgp with bounds checks, and FormatCellList
 * and ParseCellList convert cells to and from numbered text lines.
 */
#include "engine/image/ggp_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <sstream>

#include "engine/image/ggp_format.h"

namespace velka::ggp {

namespace {

// Handed to libpng as the I/O pointer; WriteFn appends every chunk to *out.
struct WriteState {
  std::vector<uint8_t>* out;
};

void WriteFn(png_structp png, png_bytep data, size_t n) {
  auto* st = static_cast<WriteState*>(png_get_io_ptr(png));
  st->out->insert(st->out->end(), data, data + n);
}
// Has nothing to flush, because the output already sits in the vector.
void FlushFn(png_structp) {}

struct ReadState {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// pos never exceeds size, so size - pos cannot wrap. A request past the end raises a libpng error
// instead of reading out of bounds.
void ReadFn(png_structp png, png_bytep out, size_t n) {
  auto* st = static_cast<ReadState*>(png_get_io_ptr(png));
  if (n > st->size - st->pos) png_error(png, "the PNG data ends early");
  std::memcpy(out, st->data + st->pos, n);
  st->pos += n;
}

// The last libpng message, kept in the structure's error pointer.
struct ErrorSink {
  // snprintf truncates the message to 255 characters and keeps the terminator.
  char text[256] = {};
};

// When the sink is null, the message is dropped. png_longjmp hands control to the setjmp of
// WriteRows or ReadRows, never back to the caller of ErrorFn.
[[noreturn]] void ErrorFn(png_structp png, png_const_charp msg) {
  if (auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png))) {
    std::snprintf(sink->text, sizeof sink->text, "%s", msg);
  }
  png_longjmp(png, 1);
}
// Warnings are ignored.
void WarnFn(png_structp, png_const_charp) {}

// Writes rows; only plain locals in this frame (the error handler jumps here).
bool WriteRows(png_bytep* rows, int32_t w, int32_t h, int colourType, std::vector<uint8_t>* out,
               ErrorSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, ErrorFn, WarnFn);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  WriteState st{out};
  // Reached again by a longjmp from ErrorFn. At that point `out` may hold part of a stream, which
  // EncodePng clears.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &st, WriteFn, FlushFn);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows arrive in B, G, R(, A) order; png_set_bgr makes libpng swap them into the PNG's R, G, B
  // order while writing.
  png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Reads an 8-bit truecolour PNG; 0 done, 1 libpng error (sink), 2 refused kind.
int ReadRows(const uint8_t* data, size_t size, PngPicture* out, png_bytep** rowsOut, ErrorSink* sink) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, sink, ErrorFn, WarnFn);
  if (png == nullptr) return 1;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 1;
  }
  ReadState st{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
  }
  png_set_read_fn(png, &st, ReadFn);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
  // The size test counts four bytes per pixel even for RGB, which caps the picture at 1 GiB. The
  // uint64 keeps w * h * 4 from wrapping.
  if (depth != 8 || (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA) ||
      uint64_t{w} * h * 4 > (1ull << 30)) {
    out->width = static_cast<int32_t>(w);
    out->height = static_cast<int32_t>(h);
    // Example: a 16-bit RGBA picture stores 1606, which DecodePng splits back into depth 16 and
    // colour type 6.
    out->kind = depth * 100 + colourType;  // for the message
    png_destroy_read_struct(&png, &info, nullptr);
    return 2;
  }
  // Decoded rows come out as B, G, R(, A), the order of PngPicture.
  png_set_bgr(png);
  out->width = static_cast<int32_t>(w);
  out->height = static_cast<int32_t>(h);
  out->kind = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? GT_ARGB : GT_RGB;
  size_t pitch = size_t{w} * static_cast<size_t>(BytesPerPixel(out->kind));
  out->pixels.assign(pitch * h, 0);
  *rowsOut = new png_bytep[h];
  for (png_uint_32 y = 0; y < h; ++y) (*rowsOut)[y] = out->pixels.data() + pitch * y;
  png_read_image(png, *rowsOut);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return 0;
}

const char* ColourTypeName(int t) {
  switch (t) {
    case PNG_COLOR_TYPE_GRAY:
      return "greyscale";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "greyscale with alpha";
    case PNG_COLOR_TYPE_PALETTE:
      return "palette";
    case PNG_COLOR_TYPE_RGB:
      return "truecolour";
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return "truecolour with alpha";
  }
  return "unknown";
}

}  // namespace

bool EncodePng(const uint8_t* pixels, int32_t width, int32_t height, int32_t kind, std::vector<uint8_t>& out,
               std::string* error) {
  // Cleared first, so every failure leaves `out` empty.
  out.clear();
  if (kind != GT_ARGB && kind != GT_RGB) {
    if (error) *error = "only GT_ARGB and GT_RGB pictures can be written as PNG";
    return false;
  }
  if (width <= 0 || height <= 0 || pixels == nullptr) {
    if (error) *error = "the picture is empty";
    return false;
  }
  size_t pitch = size_t(width) * size_t(BytesPerPixel(kind));
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // Rows point into the caller's buffer with no padding between them. The const_cast is needed
  // because libpng's row type is not const.
  for (int32_t y = 0; y < height; ++y) rows[size_t(y)] = const_cast<uint8_t*>(pixels) + pitch * size_t(y);
  ErrorSink sink;
  if (!WriteRows(rows.data(), width, height, kind == GT_ARGB ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 &out, &sink)) {
    if (error) *error = std::string("PNG encoding failed: ") + sink.text;
    out.clear();
    return false;
  }
  return true;
}

bool DecodePng(std::span<const uint8_t> png, PngPicture& out, std::string& error) {
  out = PngPicture{};
  // Checked here so that a non-PNG gets its own message before libpng is involved.
  if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) {
    error = "not a PNG file (no PNG signature at offset 0)";
    return false;
  }
  ErrorSink sink;
  png_bytep* rows = nullptr;
  int r = ReadRows(png.data(), png.size(), &out, &rows, &sink);
  // Frees whatever ReadRows handed back; rows stays null when ReadRows failed before allocating.
  delete[] rows;
  if (r == 1) {
    error = std::string("the PNG data is damaged: ") + sink.text;
    out = PngPicture{};
    return false;
  }
  if (r == 2) {
    // Status 2 has two causes, and the packed kind tells them apart: a supported depth and type
    // means the size limit was hit.
    int depth = out.kind / 100, type = out.kind % 100;
    std::ostringstream msg;
    if (depth == 8 && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA)) {
      msg << "the picture is too large (" << out.width << " x " << out.height << ")";
    } else {
      msg << "only 8-bit truecolour PNG pictures (RGB or RGBA) can become GGP images; this one is " << depth
          << "-bit " << ColourTypeName(type);
    }
    error = msg.str();
    out = PngPicture{};
    return false;
  }
  return true;
}

std::vector<uint8_t> BuildGgp(std::span<const uint8_t> png, int32_t width, int32_t height,
                              const std::vector<CellRecord>* cells, const std::array<uint8_t, 8>& key) {
  std::vector<CellRecord> table;
  if (cells != nullptr) {
    // Record 0 spans the whole image and a zero record closes the table, so n cells give n + 2
    // records; 3 cells, for example, make 60 bytes of table. Width and height are cut to 16 bits.
    table.push_back(CellRecord{0, 0, 0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)});
    table.insert(table.end(), cells->begin(), cells->end());
    table.push_back(CellRecord{});
  }
  Header header;
  header.flags = cells != nullptr ? kFlagCells : 0;
  header.key = key;
  // The PNG follows the header directly, and the cell table follows the PNG. Without cells, the
  // cell offset and length are 0 and the flag is clear.
  header.pngOffset = kHeaderSize;
  header.pngLength = static_cast<uint32_t>(png.size());
  header.cellOffset = cells != nullptr ? header.pngOffset + header.pngLength : 0;
  header.cellLength = static_cast<uint32_t>(table.size() * kCellRecordSize);

  std::vector<uint8_t> file;
  file.reserve(kHeaderSize + png.size() + header.cellLength);
  ByteWriter w(file);
  WriteHeader(w, header);
  w.Bytes(png);
  // Scrambles in place after appending, starting at kHeaderSize, which assumes WriteHeader wrote
  // exactly that many bytes. The cell table written next stays plain.
  Scramble(file.data() + kHeaderSize, png.size(), key.data());
  for (const CellRecord& c : table) WriteCellRecord(w, c);
  return file;
}

std::vector<uint8_t> MakeGgp(const uint8_t* pixels, int32_t width, int32_t height, int32_t kind,
                             const std::vector<CellRecord>* cells) {
  std::vector<uint8_t> png;
  // EncodePng's error text is dropped, so callers see only an empty vector.
  if (!EncodePng(pixels, width, height, kind, png)) return {};
  return BuildGgp(png, width, height, cells);
}

bool ParseGgp(std::span<const uint8_t> file, GgpParts& out, std::string& error) {
  out = GgpParts{};
  // Prefixes the byte offset of the problem and returns false, so each check can simply return
  // fail(...).
  auto fail = [&error](size_t offset, const std::string& what) {
    error = "offset " + std::to_string(offset) + ": " + what;
    return false;
  };
  if (file.size() < kHeaderSize) return fail(file.size(), "the 36-byte GGP header is cut short");
  Header h;
  if (!ReadHeader(file.first<kHeaderSize>(), h))
    return fail(0, "not a GGP file (magic \"GGPFAIKE\" missing)");
  out.flags = h.flags;
  out.key = h.key;
  // Written as a subtraction so that offset + length cannot wrap around 32 bits.
  if (h.pngOffset > file.size() || h.pngLength > file.size() - h.pngOffset) {
    return fail(kOffPngLength, "the PNG data (" + std::to_string(h.pngLength) + " bytes at offset " +
                                   std::to_string(h.pngOffset) + ") lies beyond the end of the file");
  }
  auto png = file.subspan(h.pngOffset, h.pngLength);
  out.png.assign(png.begin(), png.end());
  // Scramble is its own inverse, so the same call unscrambles.
  Scramble(out.png.data(), out.png.size(), out.key.data());
  if (out.png.size() < 8 || png_sig_cmp(out.png.data(), 0, 8) != 0) {
    return fail(h.pngOffset, "the unscrambled data is not a PNG stream");
  }
  if (out.flags & kFlagCells) {
    // A length that is not a multiple of 12 drops its leftover bytes. The table read here holds
    // every record, including record 0 and the closing zero record.
    uint32_t records = h.cellLength / kCellRecordSize;
    // The uint64 keeps records * 12 from wrapping.
    if (h.cellOffset > file.size() || uint64_t{records} * kCellRecordSize > file.size() - h.cellOffset) {
      return fail(kOffCellLength, "the cell table lies beyond the end of the file");
    }
    out.hasCellTable = true;
    ByteReader r(file.subspan(h.cellOffset, records * kCellRecordSize));
    for (uint32_t i = 0; i < records; ++i) out.table.push_back(ReadCellRecord(r));
  }
  return true;
}

std::string FormatCellList(const std::vector<CellRecord>& cells) {
  std::ostringstream s;
  // The heading line starts with '#', so ParseCellList skips it.
  s << "# cell x y srcX srcY width height\n";
  for (size_t i = 0; i < cells.size(); ++i) {
    const CellRecord& c = cells[i];
    s << (i + 1) << ' ' << c.x << ' ' << c.y << ' ' << c.srcX << ' ' << c.srcY << ' ' << c.width << ' '
      << c.height << '\n';
  }
  return s.str();
}

bool ParseCellList(std::string_view text, std::vector<CellRecord>& cells, std::string& error) {
  // On failure, cells keeps the lines parsed before the bad one.
  cells.clear();
  size_t lineNo = 0;
  size_t pos = 0;
  // Lines are split on '\n' only. A trailing '\r' stays in the line, and both the blank test and
  // the number reader treat it as whitespace.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    // Every line is counted, blank and comment lines too, so reported numbers match the text's own
    // lines.
    ++lineNo;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream in(line);
    long long v[7];
    int n = 0;
    while (n < 7 && in >> v[n]) ++n;
    std::string rest;
    // The line is rejected if it has fewer than seven numbers (because of a word, or a value too
    // large for long long) or any text after the seventh.
    if (n != 7 || (in >> rest)) {
      error = "line " + std::to_string(lineNo) +
              ": expected \"cell x y srcX srcY width height\" (7 whole numbers)";
      return false;
    }
    // Cells must be numbered 1, 2, 3 ... in order; the number itself is not stored.
    if (v[0] != static_cast<long long>(cells.size()) + 1) {
      error = "line " + std::to_string(lineNo) + ": cell " + std::to_string(v[0]) +
              " out of order (expected " + std::to_string(cells.size() + 1) + ")";
      return false;
    }
    for (int k = 1; k < 7; ++k) {
      // Fields 1 to 4 may be negative, but 5 and 6 (width and height) may not. Example: "1 0 0 10
      // 10 32 32" gives x 0, y 0, srcX 10, srcY 10, width 32 and height 32.
      if (v[k] < -32768 || v[k] > 32767 || (k >= 5 && v[k] < 0)) {
        error = "line " + std::to_string(lineNo) + ": value " + std::to_string(v[k]) +
                " does not fit a cell field (-32768 to 32767, sizes not negative)";
        return false;
      }
    }
    cells.push_back(CellRecord{static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
                               static_cast<int16_t>(v[3]), static_cast<int16_t>(v[4]),
                               static_cast<int16_t>(v[5]), static_cast<int16_t>(v[6])});
  }
  return true;
}

}  // namespace velka::ggp
