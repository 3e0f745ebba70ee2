// Command group 0x01: the numbered images of the image table, copied into
// layer windows or into each other.
#include <cstdint>
#include <string>

#include "engine/core/profile.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/layer_operands.h"
#include "engine/script/script.h"

namespace velka {
namespace {

using layer_operands::CellFor;

// 0100 u16 n: SetCount(n).
bool ImageCount(Engine& e, CScript& s) {
  // A nonzero result r from SetCount becomes the error 0x01010000|r.
  uint16_t n = s.ReadU16();
  if (s.stop()) return true;
  if (int r = e.images.SetCount(n); r != 0) return s.CommandErrorHere(uint32_t(r));
  return true;
}

// 0101 u16 image, file name (".GGP"): load the picture.
bool ImageLoad(Engine& e, CScript& s) {
  uint16_t n = s.ReadU16();
  std::string name = s.ReadFileName();
  if (s.stop()) return true;
  // An image number outside the table gives a null pointer and code 0 (0x01010100). A failed load
  // gives code 1.
  CImage* img = e.images.Get(n);
  if (img == nullptr) return s.CommandErrorHere(0);
  // The file is read through the image table's Source(), the same source ImageLoadVar uses.
  if (!img->LoadGgp(name, e.images.Source())) return s.CommandErrorHere(1);
  return true;
}

// 0102 u16 image: empty it.
bool ImageClear(Engine& e, CScript& s) {
  uint16_t n = s.ReadU16();
  if (s.stop()) return true;
  CImage* img = e.images.Get(n);
  if (img == nullptr) return s.CommandErrorHere(0);
  img->Clear();
  return true;
}

// Holds the eight operands shared by 0103 to 0106, in script order. a is the source image; b is a
// layer for the blits, or a destination image for the image-to-image copies.
struct CopyOperands {
  int32_t a, b, sx, sy, x, y, w, h;
};

// Reads the eight values in the order of the operand string "vvvvvvvv". Callers test stop() before
// using any of them.
CopyOperands ReadCopy(CScript& s) {
  CopyOperands o;
  o.a = s.ReadValue();
  o.b = s.ReadValue();
  o.sx = s.ReadValue();
  o.sy = s.ReadValue();
  o.x = s.ReadValue();
  o.y = s.ReadValue();
  o.w = s.ReadValue();
  o.h = s.ReadValue();
  return o;
}

// Turns position and size into edges: x 10 with width 20 gives left 10 and right 30. The sums are
// done in 64 bits, so a large width cannot overflow int32 arithmetic before the cast narrows the
// result.
Rect DestRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  return Rect{x, y, static_cast<int32_t>(int64_t{x} + w), static_cast<int32_t>(int64_t{y} + h)};
}

// 0103 value image, value layer, values source x, y, values x, y, width, height.
bool ImageBlit(Engine& e, CScript& s) {
  CopyOperands o = ReadCopy(s);
  if (s.stop()) return true;
  CImage* img = e.images.Get(o.a);
  if (img == nullptr) return s.CommandErrorHere(0);
  CWindow* w = e.windows.GetWindow(o.b);
  // The profile fact blitNamesMissingLayer decides whether a missing layer reports code 1 or
  // shares code 0 with a missing image.
  if (w == nullptr) return s.CommandErrorHere(e.profile.facts.blitNamesMissingLayer ? 1 : 0);
  w->Blit(*img, Point{o.sx, o.sy}, DestRect(o.x, o.y, o.w, o.h));
  return true;
}

// 0104 as 0103, alpha-blended.
bool ImageBlitBlend(Engine& e, CScript& s) {
  CopyOperands o = ReadCopy(s);
  if (s.stop()) return true;
  CImage* img = e.images.Get(o.a);
  // Both objects are looked up before either is tested, so a missing image and a missing layer
  // report the same code 0.
  CWindow* w = e.windows.GetWindow(o.b);
  if (img == nullptr || w == nullptr) return s.CommandErrorHere(0);
  w->BlitBlend(*img, Point{o.sx, o.sy}, DestRect(o.x, o.y, o.w, o.h));
  return true;
}

// 0105 value source image, value destination image, values source x, y,
// values x, y, width, height: blend onto the destination image.
bool ImageBlendOnto(Engine& e, CScript& s) {
  CopyOperands o = ReadCopy(s);
  if (s.stop()) return true;
  CImage* src = e.images.Get(o.a);
  // The source is tested first, so when both images are missing the error is 0, not 1.
  if (src == nullptr) return s.CommandErrorHere(0);
  CImage* dst = e.images.Get(o.b);
  if (dst == nullptr) return s.CommandErrorHere(1);
  src->BlendOnto(*dst, Point{o.sx, o.sy}, DestRect(o.x, o.y, o.w, o.h));
  return true;
}

// 0106 as 0105, copying.
bool ImageCopyRect(Engine& e, CScript& s) {
  CopyOperands o = ReadCopy(s);
  if (s.stop()) return true;
  CImage* src = e.images.Get(o.a);
  if (src == nullptr) return s.CommandErrorHere(0);
  CImage* dst = e.images.Get(o.b);
  if (dst == nullptr) return s.CommandErrorHere(1);
  src->CopyRect(*dst, Point{o.sx, o.sy}, DestRect(o.x, o.y, o.w, o.h));
  return true;
}

// 0107 value image, value width, value height, value kind: a blank image.
bool ImageBlank(Engine& e, CScript& s) {
  int32_t n = s.ReadValue();
  int32_t w = s.ReadValue();
  int32_t h = s.ReadValue();
  int32_t kind = s.ReadValue();
  if (s.stop()) return true;
  // No result is checked here, so this command raises no error of its own. The table gives kind 0
  // as ARGB, 1 as RGB and 2 as 8-bit.
  e.images.CreateBlank(n, w, h, kind);
  return true;
}

// 0108 value image, value string-variable index: load the named picture.
bool ImageLoadVar(Engine& e, CScript& s) {
  int32_t n = s.ReadValue();
  int32_t var = s.ReadValue();
  if (s.stop()) return true;
  // The image number is checked before the name is fetched. The second operand indexes the string
  // variables.
  CImage* img = e.images.Get(n);
  if (img == nullptr) return s.CommandErrorHere(0);
  std::string name = s.strs.Get(var);
  // An empty name becomes ".GGP", and a name without a dot gets the extension: "bg" becomes
  // "bg.GGP", while "bg.ggp" stays as it is.
  if (name.empty() || name.find('.') == std::string::npos) name += ".GGP";
  if (!img->LoadGgp(name, e.images.Source())) return s.CommandErrorHere(1);
  return true;
}

// 0109 value first, value last: empty images first..last.
bool ImageClearRange(Engine& e, CScript& s) {
  int32_t first = s.ReadValue();
  int32_t last = s.ReadValue();
  if (s.stop()) return true;
  // The counter is 64-bit, so last = INT32_MAX ends the loop instead of wrapping. First greater
  // than last clears nothing; 3 to 5 clears images 3, 4 and 5.
  for (int64_t i = first; i <= last; ++i) {
    CImage* img = e.images.Get(static_cast<int32_t>(i));
    // A missing image stops the loop with code 0, and the images before it stay cleared.
    if (img == nullptr) return s.CommandErrorHere(0);
    img->Clear();
  }
  return true;
}

// 010A / 010B value image, value cell, value layer, values x, y: blit a cell.
bool BlitCell(Engine& e, CScript& s, bool blend) {
  int32_t n = s.ReadValue();
  int32_t c = s.ReadValue();
  int32_t layer = s.ReadValue();
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  if (s.stop()) return true;
  CImage* img = e.images.Get(n);
  if (img == nullptr) return s.CommandErrorHere(0);
  CellRecord cell;
  // A cell that CellFor cannot resolve gives code 1. Per the table, a negative cell places the
  // blit at the cell's own position instead of at (x, y).
  if (!CellFor(*img, c, x, y, cell)) return s.CommandErrorHere(1);
  CWindow* w = e.windows.GetWindow(layer);
  // The layer is checked after the cell, so its code is 2, unlike 0103, where the layer is checked
  // right after the image.
  if (w == nullptr) return s.CommandErrorHere(2);
  // The destination takes its size from the cell and its origin from x and y as they stand after
  // CellFor.
  Rect dest = DestRect(x, y, cell.width, cell.height);
  // The blend flag only chooses between BlitBlend and Blit; the reading, lookups and error codes
  // are the same for 010A and 010B.
  if (blend) {
    w->BlitBlend(*img, Point{cell.srcX, cell.srcY}, dest);
  } else {
    w->Blit(*img, Point{cell.srcX, cell.srcY}, dest);
  }
  return true;
}
bool ImageBlitCell(Engine& e, CScript& s) { return BlitCell(e, s, false); }
bool ImageBlitCellBlend(Engine& e, CScript& s) { return BlitCell(e, s, true); }

// 010C / 010D value source image, value cell, value destination image,
// values x, y: blend or copy a cell onto another image.
bool CellOnto(Engine& e, CScript& s, bool blend) {
  int32_t a = s.ReadValue();
  int32_t c = s.ReadValue();
  int32_t b = s.ReadValue();
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  if (s.stop()) return true;
  CImage* src = e.images.Get(a);
  if (src == nullptr) return s.CommandErrorHere(0);
  CImage* dst = e.images.Get(b);
  if (dst == nullptr) return s.CommandErrorHere(1);
  CellRecord cell;
  // Here the cell is resolved after both images, so "no such cell" is code 2, where BlitCell
  // reports it as 1.
  if (!CellFor(*src, c, x, y, cell)) return s.CommandErrorHere(2);
  Rect dest = DestRect(x, y, cell.width, cell.height);
  // As in BlitCell, the flag only picks BlendOnto (010C) or CopyRect (010D).
  if (blend) {
    src->BlendOnto(*dst, Point{cell.srcX, cell.srcY}, dest);
  } else {
    src->CopyRect(*dst, Point{cell.srcX, cell.srcY}, dest);
  }
  return true;
}
bool ImageBlendCell(Engine& e, CScript& s) { return CellOnto(e, s, true); }
bool ImageCopyCell(Engine& e, CScript& s) { return CellOnto(e, s, false); }

}  // namespace

std::span<const CommandInfo> Group01Commands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0100, "img.count", "w", "", kInBoth, ImageCount,
       "count", "Size the image table to this many images.",
       "0x01010000|r the table cannot be sized"},
      {0x0101, "img.load", "wf", ".GGP", kInBoth, ImageLoad,
       "image, file", "Load a GGP picture into an image.",
       "0x01010100 image outside the table; 0x01010101 the picture cannot be loaded"},
      {0x0102, "img.clear", "w", "", kInBoth, ImageClear,
       "image", "Empty an image.",
       "0x01010200 image outside the table"},
      {0x0103, "img.blit", "vvvvvvvv", "", kInBoth, ImageBlit,
       "image, layer, srcx, srcy, x, y, width, height", "Copy a rectangle of an image into a layer.",
       "0x01010300 bad image (VelkaSys: or bad layer); 0x01010301 bad layer"},
      {0x0104, "img.blitblend", "vvvvvvvv", "", kInBoth, ImageBlitBlend,
       "image, layer, srcx, srcy, x, y, width, height", "Draw a rectangle of an image into a layer, blended by its alpha.",
       "0x01010400 bad image or layer"},
      {0x0105, "img.blendonto", "vvvvvvvv", "", kInBoth, ImageBlendOnto,
       "source, dest, srcx, srcy, x, y, width, height", "Blend a rectangle of one image onto another image.",
       "0x01010500 bad source image; 0x01010501 bad destination image"},
      {0x0106, "img.copyrect", "vvvvvvvv", "", kInBoth, ImageCopyRect,
       "source, dest, srcx, srcy, x, y, width, height", "Copy a rectangle of one image into another image.",
       "0x01010600 bad source image; 0x01010601 bad destination image"},
      {0x0107, "img.blank", "vvvv", "", kInBoth, ImageBlank,
       "image, width, height, kind", "Make an empty image of this size (kind 0 ARGB, 1 RGB, 2 8-bit).",
       ""},
      {0x0108, "img.loadvar", "vv", "", kInBoth, ImageLoadVar,
       "image, string", "Load the GGP picture named by a string variable into an image.",
       "0x01010800 image outside the table; 0x01010801 the picture cannot be loaded"},
      {0x0109, "img.clearrange", "vv", "", kInVelka2, ImageClearRange,
       "first, last", "Empty images first to last.",
       "0x01010900 an image outside the table (the earlier ones stay emptied)"},
      {0x010A, "img.blitcell", "vvvvv", "", kInVelka2, ImageBlitCell,
       "image, cell, layer, x, y", "Copy a cell of an image into a layer at (x, y), or at the cell's own place when the cell is negative.",
       "0x01010A00 bad image; 0x01010A01 no such cell; 0x01010A02 bad layer"},
      {0x010B, "img.blitcellblend", "vvvvv", "", kInVelka2, ImageBlitCellBlend,
       "image, cell, layer, x, y", "As img.blitcell, blended by the image's alpha.",
       "0x01010B00 bad image; 0x01010B01 no such cell; 0x01010B02 bad layer"},
      {0x010C, "img.blendcell", "vvvvv", "", kInVelka2, ImageBlendCell,
       "source, cell, dest, x, y", "Blend a cell of one image onto another image.",
       "0x01010C00 bad source image; 0x01010C01 bad destination image; 0x01010C02 no such cell"},
      {0x010D, "img.copycell", "vvvvv", "", kInVelka2, ImageCopyCell,
       "source, cell, dest, x, y", "Copy a cell of one image into another image.",
       "0x01010D00 bad source image; 0x01010D01 bad destination image; 0x01010D02 no such cell"},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
