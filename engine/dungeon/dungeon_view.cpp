// The dungeon view: the shared unit-square mesh at three detail levels, the
// textures, and the per-frame drawing of walls, floor and ceiling of the 7 x 7
// cells around the camera with a point light on the eye and black linear fog.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/dungeon/dungeon.h"
#include "engine/dungeon/flat_stitches.h"
#include "engine/graphics/display.h"
#include "engine/image/image.h"

namespace velka {
namespace {

using render::Matrix;

constexpr uint32_t kFvf = render::kFvfLit;  // position, normal, one texture pair
// Two sets of 9 x 9 vertices, 81 each, with the same positions: set 0 has normals up (+Y), set 1
// down, and DrawMesh picks a set by its base vertex.
constexpr uint32_t kVertexCount = 162;
constexpr uint32_t kSetVertices = 81;
// The strips hold 20 indices a row for 8 rows (160), 12 a row for 4 rows (48) and 8 a row for 2
// rows (16), 224 in all, matching kLevels.
constexpr uint32_t kIndexCount = 224;
constexpr float kNear = 0.01f;
constexpr float kFar = 8.0f;
constexpr float kFogStart = 2.0f;
constexpr float kFogEnd = 3.0f;
constexpr uint32_t kAmbient = 0x00101010;

void WriteVertices(render::LitVertex* v) {
  for (int set = 0; set < 2; ++set) {
    for (int r = 0; r <= 8; ++r) {
      for (int c = 0; c <= 8; ++c) {
        // Vertex (set, r, c) sits at set * 81 + 9r + c; for example, set 1, r 2, c 3 is index 102
        // at (0.375, 0, 0.25).
        render::LitVertex& o = v[set * kSetVertices + 9 * r + c];
        o = {};
        o.x = float(c) / 8;
        o.y = 0;
        o.z = float(r) / 8;
        o.nx = 0;
        o.ny = set == 0 ? 1.0f : -1.0f;
        o.nz = 0;
        o.u = float(c) / 8;
        o.v = 1.0f - float(r) / 8;
      }
    }
  }
}

// One strip per detail level: rows of `step`-spaced vertices joined by
// repeated indices.
void WriteIndices(uint16_t* out) {
  // Step 1 uses every vertex (level 0), step 2 every second and step 4 every fourth. Each row
  // opens with its first index twice and closes by repeating its last, and those degenerate
  // triangles join the rows into one strip.
  for (int step : {1, 2, 4}) {
    int rowStride = 9 * step;
    for (int r = 0; r < 8 / step; ++r) {
      int base = rowStride * r;
      *out++ = uint16_t(base);
      *out++ = uint16_t(base);
      for (int i = 0; i <= 8; i += step) {
        *out++ = uint16_t(base + rowStride + i);
        if (i < 8) *out++ = uint16_t(base + i + step);
      }
      *out++ = uint16_t(base + rowStride + 8);
    }
  }
}

Matrix Translated(Matrix m, float x, float y, float z) {
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// Wall matrix A: (u, 0, v) -> (u along Z, v up); set 0 faces +X.
Matrix WallMatrixA() {
  Matrix m;
  // The rows send x to world Z, y to world X and z to world Y, so the normal (0, 1, 0) of set 0
  // becomes +X and that of set 1 becomes -X.
  m.m[0][0] = 0, m.m[0][1] = 0, m.m[0][2] = 1;
  m.m[1][0] = 1, m.m[1][1] = 0, m.m[1][2] = 0;
  m.m[2][0] = 0, m.m[2][1] = 1, m.m[2][2] = 0;
  return m;
}

// Wall matrix B: (u, 0, v) -> (u along X, v up); set 0 faces -Z.
Matrix WallMatrixB() {
  Matrix m;
  // Row 1 sends the normal (0, 1, 0) to (0, 0, -1), so set 0 faces -Z and set 1 faces +Z.
  m.m[1][0] = 0, m.m[1][1] = 0, m.m[1][2] = -1;
  m.m[2][0] = 0, m.m[2][1] = 1, m.m[2][2] = 0;
  return m;
}

// The cells of the 7 x 7 block, nearest first.
constexpr int kNearToFar[49][2] = {
    {0, 0},   {0, -1}, {0, 1},   {-1, 0}, {1, 0},   {1, -1}, {1, 1},   {-1, -1}, {-1, 1}, {0, 2},
    {0, -2},  {2, 0},  {-2, 0},  {1, 2},  {-1, 2},  {1, -2}, {-1, -2}, {2, 1},   {2, -1}, {-2, 1},
    {-2, -1}, {2, 2},  {2, -2},  {-2, 2}, {-2, -2}, {0, 3},  {0, -3},  {3, 0},   {-3, 0}, {1, 3},
    {-1, 3},  {1, -3}, {-1, -3}, {3, 1},  {3, -1},  {-3, 1}, {-3, -1}, {2, 3},   {-2, 3}, {2, -3},
    {-2, -3}, {3, 2},  {3, -2},  {-3, 2}, {-3, -2}, {3, 3},  {3, -3},  {-3, 3},  {-3, -3}};

}  // namespace

// Scales of 1 on x and y give a 90-degree view each way; depth maps z = 0.01 to 0 and z = 8 to 1
// after the divide by w = z, since (64 - 0.08) / 7.99 equals 8.
Matrix CDungeon::Projection() {
  Matrix m;
  m.m[0][0] = 1;
  m.m[1][1] = 1;
  m.m[2][2] = kFar / (kFar - kNear);
  m.m[2][3] = 1;
  m.m[3][2] = -kNear * kFar / (kFar - kNear);
  m.m[3][3] = 0;
  return m;
}

Matrix CDungeon::LookAt(const std::array<float, 3>& eye, const std::array<float, 3>& dir) {
  auto normalise = [](std::array<float, 3> v) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0) v = {v[0] / l, v[1] / l, v[2] / l};
    return v;
  };
  auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                a[0] * b[1] - a[1] * b[0]};
  };
  auto dot = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  // Forward is z, right is up cross z and up is z cross x; for dir (0, 0, 1) this gives the
  // identity rotation. normalise returns a zero vector unchanged instead of dividing by zero.
  std::array<float, 3> z = normalise(dir);
  std::array<float, 3> x = normalise(cross({0, 1, 0}, z));
  std::array<float, 3> y = cross(z, x);
  Matrix m;
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = x[i];
    m.m[i][1] = y[i];
    m.m[i][2] = z[i];
    m.m[i][3] = 0;
  }
  m.m[3][0] = -dot(x, eye);
  m.m[3][1] = -dot(y, eye);
  m.m[3][2] = -dot(z, eye);
  m.m[3][3] = 1;
  return m;
}

int CDungeon::InitView() {
  wallA_ = WallMatrixA();
  wallB_ = WallMatrixB();
  floor_ = Matrix::Identity();
  material_ = {};
  material_.diffuse = {1, 1, 1, 1};
  material_.ambient = {1, 1, 1, 1};
  light_ = {};
  light_.type = render::kLightPoint;
  light_.diffuse = {1, 1, 1, 0};
  light_.range = 5.0f;
  light_.attenuation0 = 0;
  light_.attenuation1 = 0;
  // Attenuation is 1 / (1.2 d^2): about 0.83 at one unit and 0.21 at two, with nothing lit beyond
  // range 5.
  light_.attenuation2 = 1.2f;
  // Any running move is dropped and the camera is recomputed before the device check, so view_ and
  // the overlays are set even without a display.
  move_ = kMoveNone;
  moveTime_ = 0;
  UpdateCamera();
  dirty_ = true;

  render::Device* d = links_.display ? links_.display->device.get() : nullptr;
  if (d == nullptr) return 1;
  auto guard = d->Guard();
  // The old buffers go first, so any failure below leaves both members empty and DrawView draws
  // nothing.
  vertices_.reset();
  indices_.reset();
  std::shared_ptr<render::VertexBuffer> vb;
  if (d->CreateVertexBuffer(kVertexCount * sizeof(render::LitVertex), 0, kFvf, render::Pool::Managed, vb) !=
      render::kOk)
    return 1;
  void* p = nullptr;
  if (vb->Lock(0, 0, &p) != render::kOk) return 2;
  WriteVertices(static_cast<render::LitVertex*>(p));
  vb->Unlock();
  std::shared_ptr<render::IndexBuffer> ib;
  if (d->CreateIndexBuffer(kIndexCount * 2, 0, render::Format::Index16, render::Pool::Managed, ib) !=
      render::kOk)
    return 3;
  if (ib->Lock(0, 0, &p) != render::kOk) return 4;
  WriteIndices(static_cast<uint16_t*>(p));
  ib->Unlock();
  vertices_ = std::move(vb);
  indices_ = std::move(ib);
  return 0;
}

void CDungeon::FreeView() {
  // Clearing active_ makes DrawView return before it touches the released buffers; the textures
  // must be loaded again with LoadTexture.
  active_ = false;
  vertices_.reset();
  indices_.reset();
  for (CTexture& t : textures_) t.Release();
}

int CDungeon::LoadTexture(int32_t slot, const std::string& name) {
  if (slot < 0 || slot > 3) return 1;
  // The old texture goes first, so every failure after the slot check leaves the slot empty.
  textures_[slot].Release();
  if (links_.images == nullptr || links_.display == nullptr) return 2;
  CImage image;
  if (!image.LoadGgp(name, links_.images->Source())) return 2;
  if (textures_[slot].Create(*links_.display, image.width, image.height) != render::kOk) return 3;
  textures_[slot].CopyFromImage(image, Rect{0, 0, image.width, image.height}, Point{0, 0});
  return 0;
}

int CDungeon::DetailLevel(int x, int y) const {
  // The camera cell is always level 0. Any other cell is tested by its four floor corners, and it
  // is visible when any corner lies within 60 degrees of the view direction (cosine above 0.5).
  if (x == cameraX_ && y == cameraY_) return 0;
  bool visible = false;
  for (int cx = x; cx <= x + 1 && !visible; ++cx) {
    for (int cz = 39 - y; cz <= 40 - y && !visible; ++cz) {
      float vx = float(cx) - eye_[0], vy = -eye_[1], vz = float(cz) - eye_[2];
      float len = std::sqrt(vx * vx + vy * vy + vz * vz);
      if (len > 0 && (vx * direction_[0] + vy * direction_[1] + vz * direction_[2]) / len > 0.5f)
        visible = true;
    }
  }
  // 255 marks a cell that the draw skips, since the draw skips every level above 2.
  if (!visible) return 255;
  // Chebyshev distance less one: cells next to the camera get level 0, cells two away get 1, and
  // cells three away get 2, the 2 x 2 strip.
  int distance = std::max(std::abs(x - cameraX_), std::abs(y - cameraY_));
  return std::max(distance - 1, 0);
}

void CDungeon::DrawMesh(const Matrix& world, int level, bool set1) {
  render::Device& d = *links_.display->device;
  d.SetTransform(render::TransformType::World, world);
  // set1 shifts the base vertex by 81, so one index list serves both sets; a strip of n indices
  // makes n - 2 triangles.
  d.DrawIndexedPrimitive(render::Primitive::TriangleStrip, set1 ? int32_t(kSetVertices) : 0, 0, kSetVertices,
                         kLevels[level].start, kLevels[level].count - 2);
}

void CDungeon::DrawWalls(int slot) {
  for (const auto& o : kNearToFar) {
    int x = cameraX_ + o[0], y = cameraY_ + o[1];
    if (!MazeGrid::IsCell(x, y)) continue;
    int level = grid_.At(x, y, kDetailLevel);
    if (level > 2) continue;
    int dx = o[0], dy = o[1];
    float fx = float(x), top = float(39 - y);
    // Only faces toward the camera are drawn. A west wall shows its +X face when the cell is at or
    // west of the camera, and an east wall its -X face when the cell is at or east of it; north
    // and south walls work the same way, and a cell in the camera's row or column gets both.
    if (dx <= 0 && WallTextureSlot(grid_.At(x, y, kWestWall)) == slot)
      DrawMesh(Translated(wallA_, fx, 0, top), level, false);
    if (dx >= 0 && WallTextureSlot(grid_.At(x + 1, y, kWestWall)) == slot)
      DrawMesh(Translated(wallA_, fx + 1, 0, top), level, true);
    if (dy <= 0 && WallTextureSlot(grid_.At(x, y, kNorthWall)) == slot)
      DrawMesh(Translated(wallB_, fx, 0, top + 1), level, false);
    if (dy >= 0 && WallTextureSlot(grid_.At(x, y + 1, kNorthWall)) == slot)
      DrawMesh(Translated(wallB_, fx, 0, top), level, true);
  }
}

void CDungeon::DrawFlat(int slot, bool ceiling) {
  links_.display->device->SetTexture(0, textures_[slot].texture);
  for (int x = cameraX_ - 3; x <= cameraX_ + 3; ++x) {
    for (int y = cameraY_ - 3; y <= cameraY_ + 3; ++y) {
      if (!MazeGrid::IsCell(x, y)) continue;
      int level = grid_.At(x, y, kDetailLevel);
      if (level > 2) continue;
      // The floor uses set 0 at height 0 and the ceiling uses set 1 at height 1, so each faces
      // into the room.
      DrawMesh(Translated(floor_, float(x), ceiling ? 1.0f : 0.0f, float(39 - y)), level, ceiling);
    }
  }
  DrawFlatStitches(ceiling);
}

// The seams between cells of different levels, with the depth test like the
// rest: each fills only what neither cell covered.
void CDungeon::DrawFlatStitches(bool ceiling) {
  stitches_.clear();
  AppendFlatStitches(grid_, cameraX_, cameraY_, ceiling, stitches_);
  if (stitches_.empty()) return;
  render::Device& d = *links_.display->device;
  d.SetTransform(render::TransformType::World, Matrix::Identity());
  d.DrawPrimitiveUP(render::Primitive::TriangleList, uint32_t(stitches_.size() / 3), stitches_.data(),
                    sizeof(render::LitVertex));
}

void CDungeon::DrawView() {
  dirty_ = false;
  if (!active_) return;
  render::Device* dp = links_.display ? links_.display->device.get() : nullptr;
  if (dp == nullptr || !vertices_ || !indices_) return;
  render::Device& d = *dp;
  auto guard = d.Guard();
  using render::RS;
  d.SetRenderState(RS::AlphaBlendEnable, 0);
  d.SetRenderState(RS::ZEnable, render::kZBTrue);
  d.SetTransform(render::TransformType::Projection, projection_);
  d.SetTransform(render::TransformType::View, view_);
  d.SetMaterial(material_);
  light_.position = {eye_[0], eye_[1], eye_[2]};
  d.SetLight(0, light_);
  d.LightEnable(0, true);
  d.SetRenderState(RS::Lighting, lightingAndFog_ ? 1 : 0);
  d.SetRenderState(RS::Ambient, kAmbient);
  d.SetRenderState(RS::FogEnable, lightingAndFog_ ? 1 : 0);
  d.SetRenderState(RS::FogColor, 0);
  d.SetRenderState(RS::FogVertexMode, render::kFogLinear);
  d.SetRenderState(RS::FogStart, render::FloatBits(kFogStart));
  d.SetRenderState(RS::FogEnd, render::FloatBits(kFogEnd));
  d.SetFVF(kFvf);
  d.SetStreamSource(0, vertices_, 0, sizeof(render::LitVertex));
  d.SetIndices(indices_);

  // Levels are written for the whole 7 x 7 block before any drawing, because DrawWalls, DrawFlat
  // and the stitches read them back; entries outside the block keep older values.
  for (int x = cameraX_ - 3; x <= cameraX_ + 3; ++x)
    for (int y = cameraY_ - 3; y <= cameraY_ + 3; ++y)
      if (MazeGrid::IsCell(x, y)) grid_.At(x, y, kDetailLevel) = uint8_t(DetailLevel(x, y));

  // Walls are drawn one texture at a time, slot 2 and then slot 3, so each texture is set once and
  // each wall code falls into one of the two passes.
  for (int slot : {2, 3}) {
    d.SetTexture(0, textures_[slot].texture);
    DrawWalls(slot);
  }
  DrawFlat(0, false);
  DrawFlat(1, true);
  d.SetTexture(0, nullptr);
}

}  // namespace velka
