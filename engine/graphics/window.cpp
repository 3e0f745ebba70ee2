// CWindow: layer windows made of texture tiles, their vertices, pixel
// operations, colour fades and corner moves.
#include "engine/graphics/window.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/byte_io.h"
#include "engine/core/log.h"
#include "engine/graphics/display.h"
#include "engine/image/image.h"

namespace velka {

namespace {

// Orders each pair of edges so that left <= right and top <= bottom. For example, {10, 0, 2, 5}
// becomes {2, 0, 10, 5}. Every rectangle passed on to Intersect is built the same way.
Rect Normalised(Rect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// For sides up to 128 this picks the smallest power of two from 16 that covers the larger side.
// Past that, `limit` caps the tile at 256 or 512, and 1024 is the largest tile. Example: a 300 x
// 100 layer with limit 256 gets 256 tiles, 2 across and 1 down. With limit 1024 it gets one 512
// tile.
int32_t ChooseTileSize(int32_t w, int32_t h, int32_t limit) {
  int32_t m = std::max(w, h);
  if (m <= 16) return 16;
  if (m <= 32) return 32;
  if (m <= 64) return 64;
  if (m <= 128) return 128;
  if (m <= 256 || limit <= 256) return 256;
  if (m <= 512 || limit <= 512) return 512;
  return 1024;
}

}  // namespace

// Example: rectSide {-5, 0, 10, 10} on a 20 x 20 surface and pointSide (0, 0) on an 8 x 8 surface.
// First c = {0, 0, 10, 10} and the point moves to (5, 0). The point side then cuts 7 columns and 2
// rows, leaving rectSide {0, 0, 3, 8} and pointSide (5, 0).
bool ClipTransfer(Rect& rectSide, int32_t rectSurfaceW, int32_t rectSurfaceH, Point& pointSide,
                  int32_t pointSurfaceW, int32_t pointSurfaceH) {
  Rect r = Normalised(rectSide);
  Rect c = Intersect(r, Rect{0, 0, rectSurfaceW, rectSurfaceH});
  if (c.IsEmpty()) return false;
  // The sums are done in 64 bits, so a point near the int32 limits plus the clip offset cannot
  // overflow.
  int64_t px = int64_t(pointSide.x) + (c.left - r.left);
  int64_t py = int64_t(pointSide.y) + (c.top - r.top);
  // The point side: a rectangle of the clipped size at the moved point.
  int64_t pl = px, pt = py, pr = px + c.Width(), pb = py + c.Height();
  int64_t ql = std::max<int64_t>(pl, 0), qt = std::max<int64_t>(pt, 0);
  int64_t qr = std::min<int64_t>(pr, pointSurfaceW), qb = std::min<int64_t>(pb, pointSurfaceH);
  // An empty result on the point side means nothing is transferred. Neither argument is written in
  // that case.
  if (qr <= ql || qb <= qt) return false;
  c.left += static_cast<int32_t>(ql - pl);
  c.top += static_cast<int32_t>(qt - pt);
  c.right -= static_cast<int32_t>(pr - qr);
  c.bottom -= static_cast<int32_t>(pb - qb);
  rectSide = c;
  pointSide = Point{static_cast<int32_t>(ql), static_cast<int32_t>(qt)};
  return true;
}

// --- creation ---

int CWindow::Create(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sizeLimit) {
  // Any earlier tiles and buffer are released first, so a failure below leaves the layer destroyed
  // rather than half built.
  Destroy();
  // A layer without area holds nothing to draw; it stays not created.
  if (w <= 0 || h <= 0) return 0;
  // Larger layers' tiles would not fit in memory: a tile failure.
  if (w > kMaxSize || h > kMaxSize || display_ == nullptr || !display_->device) return 1;
  width = w;
  height = h;
  tileSize = ChooseTileSize(w, h, sizeLimit);
  // This is ceiling division. A 300-wide layer with 256 tiles needs 2 columns.
  tilesAcross = (w - 1) / tileSize + 1;
  tilesDown = (h - 1) / tileSize + 1;
  tileCount = tilesAcross * tilesDown;

  tiles.resize(static_cast<size_t>(tileCount));
  for (CTexture& t : tiles) {
    // A single tile that fails to create throws away every tile made so far.
    if (render::Failed(t.Create(*display_, tileSize, tileSize))) {
      Destroy();
      return 1;
    }
    // Destroy does not reset backgroundColor, so new tiles take the colour that was current before
    // this call.
    t.Fill(backgroundColor, true, nullptr);
  }

  // Four vertices per tile, one triangle strip each.
  uint32_t bytes = static_cast<uint32_t>(tileCount) * 4 * sizeof(render::TransformedVertex);
  if (render::Failed(display_->device->CreateVertexBuffer(bytes, 0, render::kFvfTransformed,
                                                          render::Pool::Managed, vertexBuffer))) {
    Destroy();
    return 2;
  }
  void* p = nullptr;
  // The buffer is locked once right after creation. A failing lock makes Create return 3 here
  // instead of failing silently later in BuildVertices.
  if (render::Failed(vertexBuffer->Lock(0, 0, &p))) {
    Destroy();
    return 3;
  }
  vertexBuffer->Unlock();

  vertices_.assign(static_cast<size_t>(tileCount) * 4, render::TransformedVertex{});
  const float ts = static_cast<float>(tileSize);
  for (int32_t row = 0; row < tilesDown; ++row) {
    // The last row uses only part of its tile. With height 300 and tile 256, row 1 gets v = 44 /
    // 256 = 0.171875, so the unused texels below are never sampled.
    float v = row == tilesDown - 1 ? static_cast<float>(height - row * tileSize) / ts : 1.0f;
    for (int32_t col = 0; col < tilesAcross; ++col) {
      float u = col == tilesAcross - 1 ? static_cast<float>(width - col * tileSize) / ts : 1.0f;
      render::TransformedVertex* q = &vertices_[static_cast<size_t>(row * tilesAcross + col) * 4];
      // The vertex order is top-left, bottom-left, top-right, bottom-right. This matches the
      // corner numbering and the triangle-strip order Draw uses.
      const float us[4] = {0, 0, u, u}, vs[4] = {0, v, 0, v};
      for (int k = 0; k < 4; ++k) {
        // The vertices are already transformed: z is fixed at 0.5 and rhw at 1.
        q[k].z = 0.5f;
        q[k].rhw = 1.0f;
        q[k].u = us[k];
        q[k].v = vs[k];
      }
    }
  }

  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float fr = static_cast<float>(x + w), fb = static_cast<float>(y + h);
  cornerX = {fx, fx, fr, fr};
  cornerY = {fy, fb, fy, fb};
  // This rebuilds with white, so `color` becomes 0xFFFFFFFF on every successful Create.
  BuildVertices(0xFFFFFFFF);
  magFilter = minFilter = render::kTexfPoint;
  return 0;
}

int32_t CWindow::CreateScaled(const Rect& d, const Rect& c) {
  // The size limit is the larger content side. A 600 x 400 content gets one 1024 tile instead of a
  // grid. A zero-area content makes Create return 0 with no tiles, which also counts as failure
  // here.
  if (Create(c.left, c.top, c.Width(), c.Height(), std::max(c.Width(), c.Height())) != 0 || tileCount == 0) {
    return kCreateScaledFailed;
  }
  const float l = static_cast<float>(d.left), t = static_cast<float>(d.top);
  const float r = static_cast<float>(d.right), b = static_cast<float>(d.bottom);
  cornerX = {l, l, r, r};
  cornerY = {t, b, t, b};
  // `color` is still the white that Create set. Only the corners change, stretching the tiles over
  // `d`.
  BuildVertices(color);
  backgroundImage = -1;
  backgroundX = backgroundY = 0;
  // A black opaque background, then a full Clear, so the whole layer starts black.
  backgroundColor = 0xFF000000;
  Clear(nullptr, true);
  SetVisible(true);
  // Linear filtering is used only in the directions that need it. For example, 400 x 300 content
  // shown at 800 x 600 gets a linear mag filter and a point min filter.
  const bool larger = d.Width() > c.Width() || d.Height() > c.Height();
  const bool smaller = d.Width() < c.Width() || d.Height() < c.Height();
  magFilter = larger ? render::kTexfLinear : render::kTexfPoint;
  minFilter = smaller ? render::kTexfLinear : render::kTexfPoint;
  return 0;
}

// Corners, `color`, the background colour and offsets, and the filters are left as they were. Only
// the size, the resources, the flags and the animation states are reset.
void CWindow::Destroy() {
  tiles.clear();
  vertexBuffer.reset();
  vertices_.clear();
  visible = false;
  width = height = 0;
  tileCount = tilesAcross = tilesDown = 0;
  backgroundImage = -1;
  alphaBlend = hitTestable = true;
  fadeState = moveState = AnimationState::Idle;
  // `dirty` is set directly, because MarkChanged would skip a layer that is already hidden.
  dirty = true;
}

// --- corners and colour ---

void CWindow::BuildVertices(uint32_t k) {
  // The colour is stored even when there are no vertices to update.
  color = k;
  if (tileCount == 0 || vertices_.empty()) return;
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  const float* X = cornerX.data();
  const float* Y = cornerY.data();
  // The upper edge of the current row, from its left end to its right end.
  float ulx = X[0], uly = Y[0], urx = X[2], ury = Y[2];
  // Each row's lower edge lies at fraction f of the height along the left edge (corner 0 to 1) and
  // the right edge (corner 2 to 3). Each tile's sides then lie at fractions gPrev and g along its
  // upper and lower edges. The result is a bilinear split of any quadrilateral.
  for (int32_t r = 1; r <= tilesDown; ++r) {
    // min clamps the last row to the layer's height, so its lower edge lands exactly on corners 1
    // and 3. With height 300 and tile 256, f is 256 / 300 and then 1.
    float f = static_cast<float>(std::min(r * tileSize, height)) / fh;
    float llx = X[0] + f * (X[1] - X[0]), lly = Y[0] + f * (Y[1] - Y[0]);
    float lrx = X[2] + f * (X[3] - X[2]), lry = Y[2] + f * (Y[3] - Y[2]);
    float gPrev = 0.0f;
    for (int32_t c = 1; c <= tilesAcross; ++c) {
      float g = static_cast<float>(std::min(c * tileSize, width)) / fw;
      render::TransformedVertex* q = &vertices_[static_cast<size_t>((r - 1) * tilesAcross + (c - 1)) * 4];
      q[0].x = ulx + gPrev * (urx - ulx);
      q[0].y = uly + gPrev * (ury - uly);
      q[1].x = llx + gPrev * (lrx - llx);
      q[1].y = lly + gPrev * (lry - lly);
      q[2].x = ulx + g * (urx - ulx);
      q[2].y = uly + g * (ury - uly);
      q[3].x = llx + g * (lrx - llx);
      q[3].y = lly + g * (lry - lly);
      for (int i = 0; i < 4; ++i) {
        // Every vertex moves half a pixel up and left, so texel centres fall on pixel centres for
        // transformed vertices.
        q[i].x -= 0.5f;
        q[i].y -= 0.5f;
        q[i].diffuse = k;
      }
      gPrev = g;
    }
    // The lower edge becomes the next row's upper edge. Neighbouring rows therefore share
    // identical coordinates and leave no gaps.
    ulx = llx;
    uly = lly;
    urx = lrx;
    ury = lry;
  }
  if (vertexBuffer) {
    void* p = nullptr;
    // If the lock fails, the buffer keeps the old vertices while vertices_ already holds the new
    // ones.
    if (!render::Failed(vertexBuffer->Lock(0, 0, &p))) {
      std::memcpy(p, vertices_.data(), vertices_.size() * sizeof(render::TransformedVertex));
      vertexBuffer->Unlock();
    }
  }
}

// This resets the quad to an axis-aligned rectangle of the layer's size. Rebuilding with white
// also discards any colour set with SetColor or a fade.
void CWindow::SetPosition(int32_t x, int32_t y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float fr = static_cast<float>(x + width), fb = static_cast<float>(y + height);
  cornerX = {fx, fx, fr, fr};
  cornerY = {fy, fb, fy, fb};
  BuildVertices(0xFFFFFFFF);
  MarkChanged();
}

// Like SetPosition, this resets the vertex colour to white.
void CWindow::SetCorners(const std::array<PointF, 4>& p) {
  for (int i = 0; i < 4; ++i) {
    cornerX[size_t(i)] = p[size_t(i)].x;
    cornerY[size_t(i)] = p[size_t(i)].y;
  }
  BuildVertices(0xFFFFFFFF);
  MarkChanged();
}

void CWindow::SetCorners(const std::array<Point, 4>& p) {
  std::array<PointF, 4> f;
  for (size_t i = 0; i < 4; ++i) f[i] = PointF{static_cast<float>(p[i].x), static_cast<float>(p[i].y)};
  SetCorners(f);
}

// Reports corner 0 only, with each coordinate truncated toward zero.
Point CWindow::GetPosition() const {
  return Point{static_cast<int32_t>(cornerX[0]), static_cast<int32_t>(cornerY[0])};
}

int CWindow::SetColor(uint32_t colour) {
  // An equal colour rebuilds nothing and marks nothing.
  if (colour == color) return 1;
  BuildVertices(colour);
  MarkChanged();
  return 0;
}

void CWindow::SetVisible(bool on) {
  // Setting the same value does nothing. A change sets `dirty` directly, so that hiding a layer
  // still causes a redraw, which MarkChanged would skip.
  if (visible == on) return;
  visible = on;
  dirty = true;
}

void CWindow::SetBackgroundColor(uint32_t colour) {
  // Switches the background to a plain colour. Nothing is repainted until Clear.
  backgroundImage = -1;
  backgroundX = backgroundY = 0;
  backgroundColor = colour;
}

void CWindow::SetBackgroundImage(int32_t image, int32_t x, int32_t y) {
  // No range check happens here; ClearWith checks the index against the image table when it
  // paints.
  backgroundImage = image;
  backgroundX = x;
  backgroundY = y;
}

// --- pixels ---

Rect CWindow::TileRect(int32_t index) const {
  // Returns the whole tile square in layer coordinates. The last column or row may reach past
  // width or height. Example: 2 tiles across of size 256, index 3 gives {256, 256, 512, 512}.
  int32_t col = index % tilesAcross, row = index / tilesAcross;
  return Rect{col * tileSize, row * tileSize, (col + 1) * tileSize, (row + 1) * tileSize};
}

void CWindow::ClearWith(const Rect* rect, uint32_t colour, bool replaceAlpha, bool xorImage,
                        uint8_t xorValue) {
  if (tileCount == 0) return;
  const CImage* image = nullptr;
  if (backgroundImage >= 0) {
    // A missing table or an out-of-range image paints nothing and marks nothing changed.
    if (images_ == nullptr || backgroundImage >= images_->Count()) return;
    image = images_->Get(backgroundImage);
    // Image backgrounds only support replacing alpha. A request to keep alpha is reported and
    // ignored.
    if (!replaceAlpha) {
      if (display_ != nullptr) display_->ReportNotImplemented();
      LogDiag("CWindow::Clear NoAlpha Clear\n");
      return;
    }
  }
  for (int32_t i = 0; i < tileCount; ++i) {
    const Rect t = TileRect(i);
    // With a null rect the whole tile is filled, including texels outside the layer that are never
    // drawn.
    const Rect hit = rect != nullptr ? Intersect(t, Normalised(*rect)) : t;
    if (hit.IsEmpty()) continue;
    CTexture& tile = tiles[size_t(i)];
    if (image == nullptr) {
      Rect local{hit.left - t.left, hit.top - t.top, hit.right - t.left, hit.bottom - t.top};
      tile.Fill(colour, replaceAlpha, &local);
      continue;
    }
    // The image part that lies under this piece of the layer; offsets that
    // reach outside the picture leave the uncovered texels as they were.
    Rect dest = hit;
    // The background offset maps layer points into the image. Layer (10, 10) with offset (5, 5)
    // reads image (15, 15).
    Point src{hit.left + backgroundX, hit.top + backgroundY};
    // The tile's right and bottom bound the rectangle side. Since `hit` already lies inside the
    // tile, only the image's bounds can cut here.
    if (!ClipTransfer(dest, t.right, t.bottom, src, image->width, image->height)) {
      continue;
    }
    Rect srcRect{src.x, src.y, src.x + dest.Width(), src.y + dest.Height()};
    Point local{dest.left - t.left, dest.top - t.top};
    if (xorImage) {
      tile.CopyFromImageXor(*image, srcRect, local, xorValue);
    } else {
      tile.CopyFromImage(*image, srcRect, local);
    }
  }
  MarkChanged();
}

void CWindow::Clear(const Rect* rect, bool withAlpha) {
  ClearWith(rect, backgroundColor, withAlpha, false, 0);
}

void CWindow::ClearXor(const Rect* rect, uint8_t value) {
  // The XOR value is repeated into red, green and blue. For example, 0x20 XORs 0x202020 into the
  // background colour and leaves alpha alone. Image backgrounds get the same value per pixel.
  ClearWith(rect, backgroundColor ^ (uint32_t{value} * 0x010101u), true, true, value);
}

void CWindow::ClearWithColor(const Rect* rect, uint32_t colour) {
  // The background settings are saved and restored around the fill, so the layer's own background
  // is unchanged afterwards.
  const int32_t image = backgroundImage, bx = backgroundX, by = backgroundY;
  const uint32_t bc = backgroundColor;
  SetBackgroundColor(colour);
  Clear(rect, true);
  backgroundImage = image;
  backgroundX = bx;
  backgroundY = by;
  backgroundColor = bc;
}

void CWindow::BlitImage(const CImage& image, Point src, const Rect& destRect, Op op) {
  if (tileCount == 0) return;
  Rect dest = destRect;
  // The destination is clipped to the layer and the source to the image. Both move together,
  // keeping pixels paired.
  if (!ClipTransfer(dest, width, height, src, image.width, image.height)) return;
  for (int32_t i = 0; i < tileCount; ++i) {
    const Rect t = TileRect(i);
    const Rect hit = Intersect(t, dest);
    if (hit.IsEmpty()) continue;
    // The source moves by as much as this tile's piece starts past the clipped destination.
    int32_t sx = src.x + (hit.left - dest.left), sy = src.y + (hit.top - dest.top);
    Rect srcRect{sx, sy, sx + hit.Width(), sy + hit.Height()};
    Point local{hit.left - t.left, hit.top - t.top};
    if (op == Op::Copy) {
      tiles[size_t(i)].CopyFromImage(image, srcRect, local);
    } else {
      tiles[size_t(i)].BlendFromImage(image, srcRect, local);
    }
  }
  MarkChanged();
}

void CWindow::Blit(const CImage& image, Point src, const Rect& dest) {
  BlitImage(image, src, dest, Op::Copy);
}

void CWindow::BlitBlend(const CImage& image, Point src, const Rect& dest) {
  BlitImage(image, src, dest, Op::Blend);
}

// The raw frame copies share the clipping and the walk over the tiles; `copy`
// is the texture's copy for the frame's pixel size.
int CWindow::BlitRaw(RawCopy copy, const uint8_t* pixels, int32_t pitch, const Rect& srcRect,
                     const Rect& destRect) {
  // Returns 1 without marking anything when there are no tiles or no pixels.
  if (tileCount == 0 || pixels == nullptr) return 1;
  const Rect frame = Normalised(srcRect);
  // The frame's dimensions are taken from the source rectangle's size and passed to every tile
  // copy.
  const int32_t fw = frame.Width(), fh = frame.Height();
  Rect dest = destRect;
  Point src{frame.left, frame.top};
  if (!ClipTransfer(dest, width, height, src, fw, fh)) return 1;
  for (int32_t i = 0; i < tileCount; ++i) {
    const Rect t = TileRect(i);
    const Rect hit = Intersect(t, dest);
    if (hit.IsEmpty()) continue;
    int32_t sx = src.x + (hit.left - dest.left), sy = src.y + (hit.top - dest.top);
    (tiles[size_t(i)].*copy)(pixels, fw, fh, pitch, Rect{sx, sy, sx + hit.Width(), sy + hit.Height()},
                             Point{hit.left - t.left, hit.top - t.top});
  }
  MarkChanged();
  return 0;
}

int CWindow::BlitRaw24(const uint8_t* pixels, int32_t pitch, const Rect& src, const Rect& dest) {
  return BlitRaw(&CTexture::CopyFromRaw24, pixels, pitch, src, dest);
}

int CWindow::BlitRaw32(const uint8_t* pixels, int32_t pitch, const Rect& src, const Rect& dest) {
  return BlitRaw(&CTexture::CopyFromRaw32, pixels, pitch, src, dest);
}

int CWindow::WriteRaw32(int32_t w, int32_t h, const std::function<void(uint8_t*, int32_t)>& write) {
  if (tileCount == 0 || w <= 0 || h <= 0) return 1;
  // The fast path needs a single tile that holds the whole area. WriteRows32 returning false means
  // `write` was not called, so `write` runs exactly once either way.
  if (tileCount == 1 && w <= width && h <= height && tiles[0].WriteRows32(w, h, write)) {
    MarkChanged();
    return 0;
  }
  // The fallback is a tightly packed buffer, pitch w * 4. BlitRaw32 then clips it to the layer and
  // splits it across the tiles.
  std::vector<uint8_t> frame(size_t(w) * size_t(h) * 4);
  write(frame.data(), w * 4);
  return BlitRaw32(frame.data(), w * 4, Rect{0, 0, w, h}, Rect{0, 0, w, h});
}

void CWindow::FillAlpha(uint32_t colour, const CImage& coverage, const Rect& srcRect, Point destPoint,
                        int mode) {
  if (tileCount == 0) return;
  Rect src = srcRect;
  Point dp = destPoint;
  // The sides are the reverse of Blit: the coverage image is the rectangle side and the layer is
  // the point side.
  if (!ClipTransfer(src, coverage.width, coverage.height, dp, width, height)) return;
  const Rect dest{dp.x, dp.y, dp.x + src.Width(), dp.y + src.Height()};
  for (int32_t i = 0; i < tileCount; ++i) {
    const Rect t = TileRect(i);
    const Rect hit = Intersect(t, dest);
    if (hit.IsEmpty()) continue;
    Point sp{src.left + (hit.left - dest.left), src.top + (hit.top - dest.top)};
    tiles[size_t(i)].FillAlpha(colour, coverage, sp, Point{hit.left - t.left, hit.top - t.top}, hit.Width(),
                               hit.Height(), mode);
  }
  MarkChanged();
}

// --- animations ---

void CWindow::StartFade(uint32_t duration, uint32_t from, uint32_t to) {
  // Only records the request; the colour does not change until Start.
  fadeDuration = duration;
  fadeFrom = from;
  fadeTo = to;
  fadeState = AnimationState::Requested;
}

// The current colour is read now, at request time, not when Start runs.
void CWindow::FadeTo(uint32_t duration, uint32_t to) { StartFade(duration, color, to); }

void CWindow::MoveCorners(uint32_t duration, const std::array<Point, 4>& p) {
  moveDuration = duration;
  // The starting corners are captured now. Start snaps the layer back to them even if it moved in
  // between.
  moveFromX = cornerX;
  moveFromY = cornerY;
  for (size_t i = 0; i < 4; ++i) {
    moveToX[i] = static_cast<float>(p[i].x);
    moveToY[i] = static_cast<float>(p[i].y);
  }
  moveState = AnimationState::Requested;
}

void CWindow::MoveBy(uint32_t duration, int32_t dx, int32_t dy) {
  moveDuration = duration;
  moveFromX = cornerX;
  moveFromY = cornerY;
  for (size_t i = 0; i < 4; ++i) {
    moveToX[i] = cornerX[i] + static_cast<float>(dx);
    moveToY[i] = cornerY[i] + static_cast<float>(dy);
  }
  moveState = AnimationState::Requested;
}

void CWindow::MoveTo(uint32_t duration, int32_t x, int32_t y) {
  moveDuration = duration;
  moveFromX = cornerX;
  moveFromY = cornerY;
  // This is a translation that puts corner 0 at (x, y) and keeps the shape. Corner 0 at (10, 20)
  // moved to (100, 50) adds 90 and 30 to every corner.
  const float dx = static_cast<float>(x) - cornerX[0], dy = static_cast<float>(y) - cornerY[0];
  for (size_t i = 0; i < 4; ++i) {
    moveToX[i] = cornerX[i] + dx;
    moveToY[i] = cornerY[i] + dy;
  }
  moveState = AnimationState::Requested;
}

void CWindow::Start() {
  // Requests made before Create stay Requested until a later Start.
  if (width == 0) return;  // requests stay until the layer exists
  bool started = false;
  uint32_t colour = color;
  if (fadeState == AnimationState::Requested) {
    fadeElapsed = 0;
    fadeState = AnimationState::Running;
    // A fade starts from fadeFrom at once and makes the layer visible.
    colour = fadeFrom;
    SetVisible(true);
    started = true;
  }
  if (moveState == AnimationState::Requested) {
    moveElapsed = 0;
    moveState = AnimationState::Running;
    cornerX = moveFromX;
    cornerY = moveFromY;
    started = true;
  }
  if (started) {
    BuildVertices(colour);
    MarkChanged();
  }
}

void CWindow::Skip() {
  // Only the elapsed time jumps to the end. The next Update applies the final colour or corners
  // and returns to Idle.
  if (fadeState == AnimationState::Running) fadeElapsed = fadeDuration;
  if (moveState == AnimationState::Running) moveElapsed = moveDuration;
}

void CWindow::Update(uint32_t t) {
  bool rebuild = false;
  uint32_t colour = color;
  if (fadeState == AnimationState::Running) {
    // A saturating add in 64 bits, so a large step cannot wrap past the duration.
    fadeElapsed = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{fadeElapsed} + t, fadeDuration));
    // A zero duration fails this test right away and jumps straight to fadeTo, so the division
    // never sees zero.
    if (fadeElapsed < fadeDuration) {
      uint32_t out = 0;
      for (int shift = 24; shift >= 0; shift -= 8) {
        int64_t from = (fadeFrom >> shift) & 0xFF, to = (fadeTo >> shift) & 0xFF;
        // Each channel is interpolated linearly with integer truncation. From 0x00 to 0xFF at 250
        // of 1000 gives 255 * 250 / 1000 = 63.
        int64_t v = from + (to - from) * int64_t{fadeElapsed} / int64_t{fadeDuration};
        out |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << shift;
      }
      colour = out;
    } else {
      colour = fadeTo;
      fadeState = AnimationState::Idle;
    }
    // A fade step that rounds to the same colour rebuilds nothing.
    if (colour != color) rebuild = true;
  }
  if (moveState == AnimationState::Running) {
    moveElapsed = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{moveElapsed} + t, moveDuration));
    if (moveElapsed < moveDuration) {
      // As with the fade, a zero duration goes straight to the end corners and never divides.
      float s = static_cast<float>(moveElapsed) / static_cast<float>(moveDuration);
      for (size_t i = 0; i < 4; ++i) {
        cornerX[i] = (1.0f - s) * moveFromX[i] + s * moveToX[i];
        cornerY[i] = (1.0f - s) * moveFromY[i] + s * moveToY[i];
      }
    } else {
      cornerX = moveToX;
      cornerY = moveToY;
      moveState = AnimationState::Idle;
    }
    // A running move rebuilds on every Update, even for a zero step.
    rebuild = true;
  }
  if (rebuild) {
    BuildVertices(colour);
    MarkChanged();
  }
}

// --- drawing ---

void CWindow::Draw() {
  // `dirty` is cleared even when nothing can be drawn.
  dirty = false;
  if (!visible || tileCount == 0 || display_ == nullptr || !display_->device || !vertexBuffer) return;
  render::Device& d = *display_->device;
  d.SetRenderState(render::RS::AlphaBlendEnable, alphaBlend ? 1 : 0);
  d.SetFVF(render::kFvfTransformed);
  d.SetStreamSource(0, vertexBuffer, 0, sizeof(render::TransformedVertex));
  // Only linear filters are set, and they are reset to point afterwards. Other drawing can
  // therefore assume point sampling.
  if (magFilter != render::kTexfPoint) {
    display_->SetFilteredSamplerState(render::SampState::MagFilter, magFilter);
  }
  if (minFilter != render::kTexfPoint) {
    display_->SetFilteredSamplerState(render::SampState::MinFilter, minFilter);
  }
  for (int32_t i = 0; i < tileCount; ++i) {
    d.SetTexture(0, tiles[size_t(i)].texture);
    // Tile i uses its four vertices starting at 4 * i as a two-triangle strip.
    d.DrawPrimitive(render::Primitive::TriangleStrip, static_cast<uint32_t>(4 * i), 2);
  }
  if (magFilter != render::kTexfPoint) {
    display_->SetFilteredSamplerState(render::SampState::MagFilter, render::kTexfPoint);
  }
  if (minFilter != render::kTexfPoint) {
    display_->SetFilteredSamplerState(render::SampState::MinFilter, render::kTexfPoint);
  }
}

// --- the save record ---

void LayerRecord::Write(ByteWriter& w) const {
  // Sixteen 32-bit values, 64 bytes (kSize). Read takes them in exactly this order.
  w.U32(flags);
  w.I32(width);
  w.I32(height);
  // Floats are stored as their bit patterns, so corners come back unchanged.
  for (float x : cornerX) w.U32(std::bit_cast<uint32_t>(x));
  for (float y : cornerY) w.U32(std::bit_cast<uint32_t>(y));
  w.U32(color);
  w.I32(backgroundImage);
  w.I32(backgroundX);
  w.I32(backgroundY);
  w.U32(backgroundColor);
}

bool LayerRecord::Read(ByteReader& r) {
  // The record is read into a temporary, so a failed read leaves *this untouched.
  LayerRecord rec;
  rec.flags = r.U32();
  rec.width = r.I32();
  rec.height = r.I32();
  for (float& x : rec.cornerX) x = std::bit_cast<float>(r.U32());
  for (float& y : rec.cornerY) y = std::bit_cast<float>(r.U32());
  rec.color = r.U32();
  rec.backgroundImage = r.I32();
  rec.backgroundX = r.I32();
  rec.backgroundY = r.I32();
  rec.backgroundColor = r.U32();
  if (!r.ok()) return false;
  // A destroyed layer is 0 x 0; a created one has a size Create accepts.
  const bool empty = rec.width == 0 && rec.height == 0;
  const bool sized =
      rec.width > 0 && rec.width <= CWindow::kMaxSize && rec.height > 0 && rec.height <= CWindow::kMaxSize;
  bool finite = true;
  for (size_t i = 0; i < 4; ++i)
    finite = finite && std::isfinite(rec.cornerX[i]) && std::isfinite(rec.cornerY[i]);
  // The values are checked together after reading. Any failure marks the reader failed as well as
  // returning false.
  if ((rec.flags & ~(kVisible | kAlphaBlend | kHitTestable)) != 0 || !(empty || sized) || !finite) {
    r.Fail();
    return false;
  }
  *this = rec;
  return true;
}

LayerRecord CWindow::SaveRecord() const {
  LayerRecord rec;
  rec.flags = (visible ? LayerRecord::kVisible : 0) | (alphaBlend ? LayerRecord::kAlphaBlend : 0) |
              (hitTestable ? LayerRecord::kHitTestable : 0);
  rec.width = width;
  rec.height = height;
  rec.cornerX = cornerX;
  rec.cornerY = cornerY;
  rec.color = color;
  rec.backgroundImage = backgroundImage;
  rec.backgroundX = backgroundX;
  rec.backgroundY = backgroundY;
  rec.backgroundColor = backgroundColor;
  return rec;
}

void CWindow::LoadRecord(const LayerRecord& rec) {
  // A record of width 0 or less leaves the layer as it is.
  if (rec.width <= 0) return;
  // The layer is created at the origin with the default tile limit; the stored corners then place
  // it. A failing Create leaves the layer destroyed.
  if (Create(0, 0, rec.width, rec.height, 256) != 0 || width == 0) return;
  cornerX = rec.cornerX;
  cornerY = rec.cornerY;
  // Rebuilding with the stored colour sets `color` as well as the vertices.
  BuildVertices(rec.color);
  backgroundImage = rec.backgroundImage;
  backgroundX = rec.backgroundX;
  backgroundY = rec.backgroundY;
  backgroundColor = rec.backgroundColor;
  alphaBlend = (rec.flags & LayerRecord::kAlphaBlend) != 0;
  hitTestable = (rec.flags & LayerRecord::kHitTestable) != 0;
  // The record holds no pixels, so the layer is repainted from the restored background. An image
  // background is looked up only at this point.
  Clear(nullptr, true);
  SetVisible((rec.flags & LayerRecord::kVisible) != 0);
}

}  // namespace velka
