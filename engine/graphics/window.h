#pragma once
// CWindow: a layer window. Its pixels live in a grid of square texture tiles;
// it is shown as one textured quadrilateral whose four corners may lie
// anywhere on the screen, tinted and made translucent by one vertex colour,
// and animated by colour fades and corner moves.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/graphics/texture.h"
#include "engine/image/geometry.h"
#include "platform/render/device.h"

namespace velka {

class ByteReader;
class ByteWriter;
class CDisplay;
class CImage;
class CImageTable;

// Result of CreateScaled when the layer cannot be created.
constexpr int32_t kCreateScaledFailed = static_cast<int32_t>(0x80004005);

struct PointF {
  float x = 0;
  float y = 0;
};

// A fade or a move: requested animations wait for Start, then run.
enum class AnimationState : int32_t { Idle = 0, Requested = 1, Running = 2 };

// One layer's part of the layer block of a saved game: 16 u32 values.
struct LayerRecord {
  static constexpr uint32_t kSize = 64;
  // Bits of `flags`.
  static constexpr uint32_t kVisible = 1, kAlphaBlend = 2, kHitTestable = 4;

  uint32_t flags = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::array<float, 4> cornerX{};
  std::array<float, 4> cornerY{};
  uint32_t color = 0;
  int32_t backgroundImage = -1;
  int32_t backgroundX = 0;
  int32_t backgroundY = 0;
  uint32_t backgroundColor = 0;

  void Write(ByteWriter& w) const;
  // Reads one record; false (and `r` failed) when it is cut short or out of
  // range: unknown flag bits, a size that is neither 0 x 0 nor one a layer
  // can have, or a corner that is not a finite number.
  bool Read(ByteReader& r);
};

class CWindow {
 public:
  CWindow() = default;
  ~CWindow() = default;
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // Layers larger than this in either direction cannot be made.
  static constexpr int32_t kMaxSize = 16384;

  // The display whose device holds the tiles, and the image table that
  // backgrounds come from. Both may be null (nothing can be created then).
  void Bind(CDisplay* display, CImageTable* images) {
    display_ = display;
    images_ = images;
  }

  // --- fields ---
  bool visible = false;
  bool alphaBlend = true;
  bool hitTestable = true;
  int32_t width = 0;
  int32_t height = 0;
  // Corners: 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
  std::array<float, 4> cornerX{};
  std::array<float, 4> cornerY{};
  uint32_t color = 0xFFFFFFFF;
  bool dirty = false;
  int32_t tileCount = 0;
  int32_t tileSize = 0;
  int32_t tilesAcross = 0;
  int32_t tilesDown = 0;
  std::vector<CTexture> tiles;  // row-major
  std::shared_ptr<render::VertexBuffer> vertexBuffer;
  uint32_t magFilter = render::kTexfPoint;  // kTexfPoint or kTexfLinear
  uint32_t minFilter = render::kTexfPoint;
  int32_t backgroundImage = -1;
  int32_t backgroundX = 0;
  int32_t backgroundY = 0;
  uint32_t backgroundColor = 0;
  AnimationState fadeState = AnimationState::Idle;
  uint32_t fadeElapsed = 0;
  uint32_t fadeDuration = 0;
  uint32_t fadeFrom = 0;  // 0xAARRGGBB
  uint32_t fadeTo = 0;
  AnimationState moveState = AnimationState::Idle;
  uint32_t moveElapsed = 0;
  uint32_t moveDuration = 0;
  std::array<float, 4> moveFromX{};
  std::array<float, 4> moveFromY{};
  std::array<float, 4> moveToX{};
  std::array<float, 4> moveToY{};

  // 0; 1 a tile, 2 the vertex buffer could not be created, 3 it could not be
  // locked (the layer is destroyed then).
  int Create(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sizeLimit = 256);
  // Creates the layer at the content size and shows it stretched over
  // `displayRect`, black and visible. 0 or kCreateScaledFailed.
  int32_t CreateScaled(const Rect& displayRect, const Rect& contentRect);
  void Destroy();

  void SetPosition(int32_t x, int32_t y);
  void SetCorners(const std::array<PointF, 4>& points);
  void SetCorners(const std::array<Point, 4>& points);
  Point GetPosition() const;
  // 1 when the colour was already set, else 0.
  int SetColor(uint32_t colour);
  void SetVisible(bool on);
  void SetHitTestable(bool on) { hitTestable = on; }
  void SetBackgroundColor(uint32_t colour);
  void SetBackgroundImage(int32_t image, int32_t x, int32_t y);

  // Repaints `rect` (null = everything) from the background.
  void Clear(const Rect* rect, bool withAlpha);
  void ClearXor(const Rect* rect, uint8_t value);
  void ClearWithColor(const Rect* rect, uint32_t colour);

  void Blit(const CImage& image, Point src, const Rect& dest);
  void BlitBlend(const CImage& image, Point src, const Rect& dest);
  // 1 when nothing was drawn, else 0. `src`'s size is the frame's size.
  int BlitRaw24(const uint8_t* pixels, int32_t pitch, const Rect& src, const Rect& dest);
  // As BlitRaw24 from 32-bit B, G, R, X pixels.
  int BlitRaw32(const uint8_t* pixels, int32_t pitch, const Rect& src, const Rect& dest);
  // Has `write` make a w x h frame of 32-bit B, G, R, 255 pixels at the
  // layer's origin: straight into the texels when one A8R8G8B8 tile holds it,
  // else into a buffer copied with BlitRaw32. As BlitRaw24 returns.
  int WriteRaw32(int32_t w, int32_t h, const std::function<void(uint8_t* rows, int32_t pitch)>& write);
  void FillAlpha(uint32_t colour, const CImage& coverage, const Rect& src, Point dest, int mode);

  // Animation requests; they wait for Start.
  void StartFade(uint32_t duration, uint32_t from, uint32_t to);
  void FadeTo(uint32_t duration, uint32_t to);
  void MoveTo(uint32_t duration, int32_t x, int32_t y);
  void MoveBy(uint32_t duration, int32_t dx, int32_t dy);
  void MoveCorners(uint32_t duration, const std::array<Point, 4>& points);
  void Start();
  void Skip();
  void Update(uint32_t elapsed);
  bool Busy() const { return fadeState == AnimationState::Running || moveState == AnimationState::Running; }

  void Draw();

  // The layer's part of the save block, and making a constructed layer from
  // it: created at the stored size, corners, colour, background and flags
  // set, repainted from the background. A record of width 0 leaves the layer
  // as it is.
  LayerRecord SaveRecord() const;
  void LoadRecord(const LayerRecord& rec);
  // Rebuilds the vertices from the corners with vertex colour `colour`.
  void RebuildVertices(uint32_t colour) { BuildVertices(colour); }

  // The vertices as last built (four per tile, triangle-strip order).
  const std::vector<render::TransformedVertex>& Vertices() const { return vertices_; }

 private:
  enum class Op { Copy, Blend };
  void BuildVertices(uint32_t colour);
  void MarkChanged() {
    if (visible) dirty = true;
  }
  Rect TileRect(int32_t index) const;
  using RawCopy = void (CTexture::*)(const uint8_t*, int32_t, int32_t, int32_t, const Rect&, Point);
  int BlitRaw(RawCopy copy, const uint8_t* pixels, int32_t pitch, const Rect& src, const Rect& dest);
  void ClearWith(const Rect* rect, uint32_t colour, bool replaceAlpha, bool xorImage, uint8_t xorValue);
  void BlitImage(const CImage& image, Point src, const Rect& dest, Op op);

  CDisplay* display_ = nullptr;
  CImageTable* images_ = nullptr;
  std::vector<render::TransformedVertex> vertices_;
};

// Clips a transfer between two surfaces, one side named by a rectangle, the
// other by a point (the top-left of a rectangle of the same size). Cuts on one
// side move the other along. False when nothing is left.
bool ClipTransfer(Rect& rectSide, int32_t rectSurfaceW, int32_t rectSurfaceH, Point& pointSide,
                  int32_t pointSurfaceW, int32_t pointSurfaceH);

}  // namespace velka
