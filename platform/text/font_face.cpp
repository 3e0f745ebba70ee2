/*
 * Finds a scalable font that covers Japanese through fontconfig, opens it with FreeType at a pixel
 * em size, and draws CP932 text into a caller's 8-bit bitmap as monochrome glyphs. Open resolves
 * the family (the requested one, then a fixed fallback family, then any Japanese face), sets the
 * pixel size and derives ascent and cell height from the typographic metrics. Lookup turns each
 * CP932 code into a Unicode code point and caches its glyph index and rounded advance in chars_.
 * Measure and Draw both walk the text through NextSjisChar and Lookup, so their widths agree.
 */
#include "platform/text/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/sjis.h"
#include "engine/core/start_trace.h"

namespace velka::platform {

// Owns the FreeType library and face. The destructor releases the face before the library it came
// from, and either may still be null when Open stopped partway.
struct FontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

// fontconfig's default configuration is loaded once and shared.
std::mutex& FontconfigLock() {
  // A function-local static, so the mutex exists before the first match whatever the order of
  // static initialisation.
  static std::mutex m;
  return m;
}

// The file and face index FreeType opens, and the family name kept for Family(); index stays 0
// when the match reports none.
struct MatchedFont {
  std::string file;
  int index = 0;
  std::string family;
};

// Matches `familyUtf8` with Japanese as the language. Only a font that covers
// Japanese is accepted: fontconfig always answers with something, and a Latin
// default would show boxes for every kana.
bool MatchJapanese(const std::string& familyUtf8, MatchedFont& out) {
  // The lock is held across the one-time initialisation and the whole match, because every call
  // here passes nullptr and so uses fontconfig's current default configuration.
  std::lock_guard guard(FontconfigLock());
  // Runs once. A failed FcInit is remembered, and every later call returns false without retrying.
  static const bool initialised = [] {
    if (!FcInit()) return false;
    // Frees fontconfig's configuration at exit; nothing here keeps a pattern
    // alive past a match, and fonts stay open through FreeType alone.
    std::atexit(FcFini);
    return true;
  }();
  if (!initialised) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  // An empty family leaves the family unset, so the match is by language and scalability alone;
  // Open uses this as its last fallback.
  if (!familyUtf8.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  // FcPatternAddLangSet stores its own copy of the set, so the local one can be destroyed right
  // away.
  FcLangSetDestroy(langs);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Config and default substitution fill in the fields FcFontMatch compares, so they must come
  // before the match.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  FcLangSet* matchLangs = nullptr;
  // A match is accepted only when its language set has "ja" exactly. An answer of a different
  // territory counts as a rejection, and so does a missing file or language set. On rejection, out
  // is left untouched.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetLangSet(match, FC_LANG, 0, &matchLangs) == FcResultMatch &&
      FcLangSetHasLang(matchLangs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual) {
    // These strings point into match, so they are copied into out before match is destroyed below.
    out.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
      out.family = reinterpret_cast<const char*>(family);
    ok = true;
  }
  FcPatternDestroy(match);
  return ok;
}

// Decodes the first code point of a UTF-8 text; 0 when there is none.
uint32_t FirstCodePoint(const std::string& s) {
  // The sequence length comes from the lead byte's top bits. A truncated sequence or a lone
  // continuation byte yields 0. Example: E3 81 82 gives (3<<12)|(1<<6)|2 = 0x3042.
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t c = b(0);
  if (c < 0x80) return c;
  if ((c & 0xE0) == 0xC0 && s.size() >= 2) return ((c & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  if ((c & 0xF0) == 0xE0 && s.size() >= 3)
    return ((c & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  if ((c & 0xF8) == 0xF0 && s.size() >= 4)
    return ((c & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
  return 0;
}

// Rebuilds the CP932 bytes from the packed code, low byte first as NextSjisChar packs it; a code
// whose high byte is 0 is a single byte. A code that fails conversion gives 0, which Lookup turns
// into glyph 0.
uint32_t CodePointOf(uint16_t code) {
  char bytes[2] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  std::string_view text(bytes, (code >> 8) ? 2 : 1);
  auto utf8 = TryCp932ToUtf8(text);
  return utf8 ? FirstCodePoint(*utf8) : 0;
}

// Example with den 2048: num 3072 gives (3072+1024)/2048 = 2, and num -3072 gives -2.
int32_t RoundDiv(int64_t num, int64_t den) {
  // Rounds num / den to the nearest integer, halves away from zero (den > 0).
  return static_cast<int32_t>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

}  // namespace

// The lead byte goes in the low byte and the trail byte in the high, so 0x82 0xA0 gives 0xA082. A
// single byte keeps its value with length 1.
SjisChar NextSjisChar(std::string_view s) {
  if (s.empty()) return {};
  uint8_t first = static_cast<uint8_t>(s[0]);
  if (IsSjisLeadByte(first) && s.size() >= 2)
    return {static_cast<uint16_t>(first | (static_cast<uint8_t>(s[1]) << 8)), 2};
  return {first, 1};
}

std::unique_ptr<FontFace> FontFace::Open(std::string_view faceNameCp932, int32_t pixelSize, bool bold,
                                         bool italic) {
  // The range is checked before any font work; 0, negative sizes and sizes above kMaxPixelSize
  // give nullptr.
  if (pixelSize < 1 || pixelSize > kMaxPixelSize) return nullptr;
  MatchedFont font;
  std::string family = Cp932ToUtf8(faceNameCp932);
  // Tried in order: the requested family, a fixed fallback family, then any Japanese face. A
  // failed try leaves font untouched.
  if (!MatchJapanese(family, font) && !MatchJapanese("IPAGothic", font) && !MatchJapanese("", font)) {
    LogDiag("font: no Japanese font matches \"%s\"", family.c_str());
    return nullptr;
  }
  MarkStart("font matched");

  // Built with new because the constructor is private. impl_ is set before any FreeType call, so
  // every early return below frees whatever was opened.
  std::unique_ptr<FontFace> self(new FontFace);
  self->impl_ = std::make_unique<Impl>();
  Impl& impl = *self->impl_;
  if (FT_Init_FreeType(&impl.library) != 0) return nullptr;
  if (FT_New_Face(impl.library, font.file.c_str(), font.index, &impl.face) != 0) {
    LogDiag("font: cannot open %s", font.file.c_str());
    return nullptr;
  }
  FT_Face face = impl.face;
  // Only scalable faces are used. Width 0 asks for the same value as the height, so the em is
  // pixelSize square.
  if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
    return nullptr;
  // Lookup queries by Unicode code point, so the Unicode charmap is selected here.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);

  // Cell metrics from the typographic ascender and descender (OS/2 typo, else
  // hhea): for the Japanese fonts they add up to exactly one em, as the cells
  // of the old service did.
  int64_t asc = face->ascender;
  int64_t desc = -static_cast<int64_t>(face->descender);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The OS/2 typo metrics replace the face's own only when the table exists, its version is not
  // 0xFFFF and ascender minus descender is positive. Descenders are negative in both sources, so
  // desc becomes a positive depth.
  if (os2 && os2->version != 0xFFFF && os2->sTypoAscender - os2->sTypoDescender > 0) {
    asc = os2->sTypoAscender;
    desc = -static_cast<int64_t>(os2->sTypoDescender);
  }
  // A face that reports 0 units per em is scaled as if it had 2048.
  int64_t upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  self->size_ = pixelSize;
  // Example: asc 880, desc 120, upem 1000, size 16 give ascent RoundDiv(14080, 1000) = 14 and cell
  // RoundDiv(16000, 1000) = 16. The cell height is never below 1.
  self->ascent_ = RoundDiv(asc * pixelSize, upem);
  self->cellHeight_ = std::max(1, RoundDiv((asc + desc) * pixelSize, upem));
  self->bold_ = bold;
  self->italic_ = italic;
  self->family_ = font.family;
  return self;
}

FontFace::~FontFace() = default;

// Each code is loaded once and then served from chars_. The returned reference stays valid across
// later inserts, because unordered_map never moves its elements. A code that does not convert uses
// glyph 0, and so does a code with no glyph. The advance stays 0 (plus one for bold) if loading
// fails.
const FontFace::CharInfo& FontFace::Lookup(uint16_t code) {
  auto it = chars_.find(code);
  if (it != chars_.end()) return it->second;
  CharInfo info;
  uint32_t cp = CodePointOf(code);
  info.glyphIndex = cp ? FT_Get_Char_Index(impl_->face, cp) : 0;
  // advance.x is 26.6 fixed point, so adding 32 before the shift rounds to the nearest pixel: 650
  // (10.16 px) gives 682 >> 6 = 10. Loading with mono hinting makes it match the glyphs DrawChar
  // renders.
  if (FT_Load_Glyph(impl_->face, info.glyphIndex, FT_LOAD_TARGET_MONO) == 0)
    info.advance = static_cast<int32_t>((impl_->face->glyph->advance.x + 32) >> 6);
  // A synthesised bold glyph is one pixel wider, as it was with the old service.
  if (bold_) info.advance += 1;
  return chars_.emplace(code, info).first->second;
}

TextExtent FontFace::Measure(std::string_view cp932) {
  TextExtent e{0, cellHeight_};
  while (!cp932.empty()) {
    SjisChar c = NextSjisChar(cp932);
    e.cx += Lookup(c.code).advance;
    cp932.remove_prefix(c.length);
  }
  return e;
}

void FontFace::DrawChar(GreyBitmap& dst, int32_t x, int32_t y, const CharInfo& info, const ClipRect& clip) {
  // Opaque background over the character cell.
  int32_t l = std::max(x, clip.left), r = std::min(x + info.advance, clip.right);
  int32_t t = std::max(y, clip.top), b = std::min(y + cellHeight_, clip.bottom);
  for (int32_t row = t; row < b && l < r; ++row)
    std::fill(dst.bits + static_cast<ptrdiff_t>(row) * dst.pitch + l,
              dst.bits + static_cast<ptrdiff_t>(row) * dst.pitch + r, 0);

  FT_Face face = impl_->face;
  // The glyph is loaded again on every draw, so the italic shear acts on a fresh outline and never
  // builds up.
  if (FT_Load_Glyph(face, info.glyphIndex, FT_LOAD_TARGET_MONO) != 0) return;
  FT_GlyphSlot slot = face->glyph;
  if (italic_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // The usual synthetic oblique: about 12 degrees, leaning right above the baseline.
    FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  // An embedded bitmap glyph is drawn as loaded and gets no shear; an outline is rendered to 1 bit
  // per pixel.
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
  const FT_Bitmap& bm = slot->bitmap;
  int32_t ox = x + slot->bitmap_left;
  // bitmap_top is the height of the bitmap's top row above the baseline, and the baseline sits at
  // y + ascent_.
  int32_t oy = y + ascent_ - slot->bitmap_top;
  // Bold sets each glyph pixel twice, the second one pixel to the right, which matches the extra
  // pixel Lookup adds to the advance.
  int passes = bold_ ? 2 : 1;
  for (uint32_t row = 0; row < bm.rows; ++row) {
    int32_t dy = oy + static_cast<int32_t>(row);
    if (dy < clip.top || dy >= clip.bottom) continue;
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
    uint8_t* line = dst.bits + static_cast<ptrdiff_t>(dy) * dst.pitch;
    for (uint32_t col = 0; col < bm.width; ++col) {
      // Mono bitmaps pack 8 pixels per byte, most significant bit first. Any other pixel mode
      // counts a byte of 128 or more as set.
      bool on =
          bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[col >> 3] & (0x80 >> (col & 7))) != 0 : src[col] >= 128;
      if (!on) continue;
      for (int p = 0; p < passes; ++p) {
        int32_t dx = ox + static_cast<int32_t>(col) + p;
        if (dx >= clip.left && dx < clip.right) line[dx] = 255;
      }
    }
  }
}

TextExtent FontFace::Draw(GreyBitmap& dst, int32_t x, int32_t y, std::string_view cp932,
                          const ClipRect& clipIn) {
  // The caller's clip is limited to the bitmap here, so DrawChar can index rows and columns within
  // the clip directly.
  ClipRect clip{std::max(clipIn.left, 0), std::max(clipIn.top, 0), std::min(clipIn.right, dst.width),
                std::min(clipIn.bottom, dst.height)};
  TextExtent e{0, cellHeight_};
  // A null bitmap or an empty clip still walks the text, so the returned extent equals what
  // Measure gives.
  bool visible = dst.bits && clip.left < clip.right && clip.top < clip.bottom;
  while (!cp932.empty()) {
    SjisChar c = NextSjisChar(cp932);
    const CharInfo& info = Lookup(c.code);
    if (visible) DrawChar(dst, x + e.cx, y, info, clip);
    e.cx += info.advance;
    cp932.remove_prefix(c.length);
  }
  return e;
}

}  // namespace velka::platform
