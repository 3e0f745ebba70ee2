// The software device's 3D pipeline: vertex processing (transform, lighting,
// fog), near-plane clipping and primitive assembly. Triangles go to the
// rasterizer (raster.cpp); axis-aligned unscaled quads of pre-transformed
// vertices take the row-copy path first (device_quad.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/device.h"
#include "platform/render/raster.h"

namespace velka::render {

namespace {

// Byte size of one vertex in the layout the FVF bits describe, summed in the order the fields sit
// in memory. For example kXyz with kDiffuse and one texture coordinate set gives 12 + 4 + 8 = 24.
// A position mask matching neither case adds nothing; the draw calls reject a total of 0.
uint32_t VertexSize(uint32_t fvf) {
  uint32_t n = 0;
  switch (fvf & fvf::kPositionMask) {
    case fvf::kXyz:
      n += 12;
      break;
    case fvf::kXyzRhw:
      n += 16;
      break;
    default:
      break;
  }
  if (fvf & fvf::kNormal) n += 12;
  if (fvf & fvf::kDiffuse) n += 4;
  if (fvf & fvf::kSpecular) n += 4;
  // The texture coordinate count sits in the bits from 8 up, and each set is two floats (u, v), so
  // 8 bytes per set.
  n += ((fvf & fvf::kTexCountMask) >> 8) * 8;
  return n;
}

// Inverse transpose of the upper 3 x 3 part (normals transform by it).
void NormalMatrix(const Matrix& m, float out[3][3]) {
  float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  // Cofactors of the first row; they give the determinant by expansion along that row and also
  // fill the first row of the result.
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float det = a * A + b * B + c * C;
  // A singular matrix would divide by zero; with det forced to 1 the result is the plain cofactor
  // matrix, which still points normals the right way up to scale.
  if (det == 0) det = 1;
  float inv = 1.0f / det;
  // Cofactor matrix / det is the inverse transpose.
  out[0][0] = A * inv;
  out[0][1] = B * inv;
  out[0][2] = C * inv;
  out[1][0] = -(b * i - c * h) * inv;
  out[1][1] = (a * i - c * g) * inv;
  out[1][2] = -(a * h - b * g) * inv;
  out[2][0] = (b * f - c * e) * inv;
  out[2][1] = -(a * f - c * d) * inv;
  out[2][2] = (a * e - b * d) * inv;
}

float Clamp01(float f) { return f < 0 ? 0 : f > 1 ? 1 : f; }

// Vertices consumed by a draw: a list uses three per triangle, while strips and fans share edges.
// So 2 triangles need 6 vertices as a list and 4 as a strip or fan.
uint32_t VertexCountFor(Primitive type, uint32_t primitives) {
  switch (type) {
    case Primitive::TriangleList:
      return primitives * 3;
    case Primitive::TriangleStrip:
    case Primitive::TriangleFan:
      return primitives + 2;
  }
  // Any other primitive type yields 0; DrawPrimitive rejects that count as an invalid call.
  return 0;
}
}  // namespace

Result Device::DrawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount) {
  std::lock_guard guard(*mutex_);
  Trace("DrawPrimitive %u %u %u", static_cast<uint32_t>(type), startVertex, primitiveCount);
  // Zero primitives succeed before any state is checked, so an empty draw with no stream bound
  // still returns kOk.
  if (primitiveCount == 0) return kOk;
  uint32_t count = VertexCountFor(type, primitiveCount);
  if (!stream_ || streamStride_ < VertexSize(fvf_) || VertexSize(fvf_) == 0 || count == 0)
    return kErrInvalidCall;
  // Computed in 64 bits so that a large startVertex times stride cannot wrap and pass the bounds
  // test. With offset 0, stride 24, start 10 and 4 vertices, the end is 336 bytes, which must fit
  // in the buffer.
  uint64_t end = streamOffset_ + (static_cast<uint64_t>(startVertex) + count) * streamStride_;
  if (end > stream_->Length()) return kErrInvalidCall;
  const uint8_t* base = stream_->Data() + streamOffset_ + static_cast<size_t>(startVertex) * streamStride_;
  return Draw(type, primitiveCount, base, streamStride_, fvf_, nullptr, 0, count);
}

Result Device::DrawPrimitiveUP(Primitive type, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride) {
  std::lock_guard guard(*mutex_);
  Trace("DrawPrimitiveUP %u %u", static_cast<uint32_t>(type), primitiveCount);
  uint32_t count = VertexCountFor(type, primitiveCount);
  if (!vertices || stride < VertexSize(fvf_) || VertexSize(fvf_) == 0) return kErrInvalidCall;
  // Unlike DrawPrimitive, the pointer and stride are validated before the zero-count early return.
  if (primitiveCount == 0) return kOk;
  return Draw(type, primitiveCount, static_cast<const uint8_t*>(vertices), stride, fvf_, nullptr, 0, count);
}

Result Device::DrawIndexedPrimitive(Primitive type, int32_t baseVertex, uint32_t minIndex,
                                    uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
  std::lock_guard guard(*mutex_);
  Trace("DrawIndexedPrimitive %u %d %u %u %u %u", static_cast<uint32_t>(type), baseVertex, minIndex,
        numVertices, startIndex, primitiveCount);
  if (primitiveCount == 0) return kOk;
  uint32_t count = VertexCountFor(type, primitiveCount);
  if (!stream_ || !indices_ || streamStride_ < VertexSize(fvf_) || VertexSize(fvf_) == 0)
    return kErrInvalidCall;
  // Indices are 16-bit, so the range startIndex .. startIndex + count must fit in Length / 2
  // entries.
  if ((static_cast<uint64_t>(startIndex) + count) * 2 > indices_->Length()) return kErrInvalidCall;
  if (baseVertex < 0) return kErrInvalidCall;
  // Whole vertices that fit after the stream offset; a partial vertex at the end is not counted.
  uint64_t available =
      stream_->Length() > streamOffset_ ? (stream_->Length() - streamOffset_) / streamStride_ : 0;
  if (static_cast<uint64_t>(baseVertex) >= available) return kErrInvalidCall;
  const uint8_t* base = stream_->Data() + streamOffset_ + static_cast<size_t>(baseVertex) * streamStride_;
  const uint16_t* idx = reinterpret_cast<const uint16_t*>(indices_->Data()) + startIndex;
  // The vertices left after baseVertex become the limit that Draw checks each index against.
  // minIndex and numVertices are not used for this.
  return Draw(type, primitiveCount, base, streamStride_, fvf_, idx, 0,
              static_cast<uint32_t>(available - baseVertex));
}

// Transform, lighting and fog of `count` vertices.
void Device::ProcessVertices(const uint8_t* vertices, uint32_t stride, uint32_t fvf, uint32_t count,
                             std::vector<ProcessedVertex>& out) {
  out.resize(count);
  // A pre-transformed position is four floats (x, y, z, rhw) and an untransformed one is three.
  // The offsets below follow the same field order VertexSize sums.
  const bool transformed = (fvf & fvf::kPositionMask) == fvf::kXyzRhw;
  uint32_t off = transformed ? 16 : 12;
  const uint32_t normalOff = off;
  if (fvf & fvf::kNormal) off += 12;
  const uint32_t diffuseOff = off;
  if (fvf & fvf::kDiffuse) off += 4;
  if (fvf & fvf::kSpecular) off += 4;
  const uint32_t texOff = off;
  const bool hasTex = (fvf & fvf::kTexCountMask) != 0;
  const bool hasDiffuse = (fvf & fvf::kDiffuse) != 0;

  auto readF = [](const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  };
  auto readU = [](const uint8_t* p) {
    uint32_t u;
    std::memcpy(&u, p, 4);
    return u;
  };

  if (transformed) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = vertices + static_cast<size_t>(i) * stride;
      ProcessedVertex& o = out[i];
      o.x = readF(p);
      o.y = readF(p + 4);
      o.z = readF(p + 8);
      o.w = readF(p + 12);  // rhw
      // A vertex without a diffuse colour is opaque white, so a texture passes through
      // unmodulated.
      uint32_t c = hasDiffuse ? readU(p + diffuseOff) : 0xFFFFFFFFu;
      o.r = static_cast<float>((c >> 16) & 0xFF);
      o.g = static_cast<float>((c >> 8) & 0xFF);
      o.b = static_cast<float>(c & 0xFF);
      o.a = static_cast<float>(c >> 24);
      o.u = hasTex ? readF(p + texOff) : 0;
      o.v = hasTex ? readF(p + texOff + 4) : 0;
      // Pre-transformed vertices never get fog; DrawTriangle also disables fog for them.
      o.fog = 1;
    }
    return;
  }

  // Positions go to world space first and from there through one view x
  // projection product, the same for every draw of the frame: a world point
  // shared by two meshes drawn with different world matrices (cells of the
  // maze: unit meshes moved by whole numbers, exact in world space) lands on
  // the same screen position in both, so their common edges leave no cracks.
  const Matrix& w = transforms_.world;
  const Matrix& v = transforms_.view;
  // One view × projection product serves every vertex, so world positions are transformed twice
  // rather than by a single world-view-projection matrix (reason above).
  const Matrix vp = Multiply(v, transforms_.projection);
  float nm[3][3];
  // Normals go to camera space, where the light position and direction are also expressed below,
  // so the lighting is evaluated in one space.
  NormalMatrix(Multiply(w, v), nm);
  const bool lighting = rs_.lighting != 0;
  const bool fog = rs_.fogEnable && rs_.fogTableMode == kFogNone && rs_.fogVertexMode != kFogNone;
  const Vector3& lp = light_.position;
  // The light position is taken to camera space by the view matrix alone; it is treated as a
  // world-space point.
  const float lx = lp.x * v.m[0][0] + lp.y * v.m[1][0] + lp.z * v.m[2][0] + v.m[3][0];
  const float ly = lp.x * v.m[0][1] + lp.y * v.m[1][1] + lp.z * v.m[2][1] + v.m[3][1];
  const float lz = lp.x * v.m[0][2] + lp.y * v.m[1][2] + lp.z * v.m[2][2] + v.m[3][2];
  const Vector3& ld = light_.direction;  // directional: towards the light is -direction
  // Negated so the vector points towards the light, then normalised. A zero direction stays zero
  // and lights nothing diffusely.
  float dx = -(ld.x * v.m[0][0] + ld.y * v.m[1][0] + ld.z * v.m[2][0]);
  float dy = -(ld.x * v.m[0][1] + ld.y * v.m[1][1] + ld.z * v.m[2][1]);
  float dz = -(ld.x * v.m[0][2] + ld.y * v.m[1][2] + ld.z * v.m[2][2]);
  float dl = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (dl > 0) dx /= dl, dy /= dl, dz /= dl;
  // The global ambient render state, 0xAARRGGBB, split into 0..1 channels; its alpha is ignored.
  const float ga[3] = {((rs_.ambient >> 16) & 0xFF) / 255.0f, ((rs_.ambient >> 8) & 0xFF) / 255.0f,
                       (rs_.ambient & 0xFF) / 255.0f};

  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = vertices + static_cast<size_t>(i) * stride;
    const float mx = readF(p), my = readF(p + 4), mz = readF(p + 8);
    const float px = mx * w.m[0][0] + my * w.m[1][0] + mz * w.m[2][0] + w.m[3][0];
    const float py = mx * w.m[0][1] + my * w.m[1][1] + mz * w.m[2][1] + w.m[3][1];
    const float pz = mx * w.m[0][2] + my * w.m[1][2] + mz * w.m[2][2] + w.m[3][2];
    ProcessedVertex& o = out[i];
    o.x = px * vp.m[0][0] + py * vp.m[1][0] + pz * vp.m[2][0] + vp.m[3][0];
    o.y = px * vp.m[0][1] + py * vp.m[1][1] + pz * vp.m[2][1] + vp.m[3][1];
    o.z = px * vp.m[0][2] + py * vp.m[1][2] + pz * vp.m[2][2] + vp.m[3][2];
    o.w = px * vp.m[0][3] + py * vp.m[1][3] + pz * vp.m[2][3] + vp.m[3][3];
    // Camera-space position.
    const float cx = px * v.m[0][0] + py * v.m[1][0] + pz * v.m[2][0] + v.m[3][0];
    const float cy = px * v.m[0][1] + py * v.m[1][1] + pz * v.m[2][1] + v.m[3][1];
    const float cz = px * v.m[0][2] + py * v.m[1][2] + pz * v.m[2][2] + v.m[3][2];

    ColorValue vd{1, 1, 1, 1};
    if (hasDiffuse) {
      uint32_t c = readU(p + diffuseOff);
      vd = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f};
    }
    ColorValue col = vd;
    if (lighting) {
      // Diffuse material from the vertex colour when it has one.
      const ColorValue md = hasDiffuse ? vd : material_.diffuse;
      const ColorValue& ma = material_.ambient;
      const ColorValue& me = material_.emissive;
      float r = me.r + ga[0] * ma.r, g = me.g + ga[1] * ma.g, b = me.b + ga[2] * ma.b;
      if (lightEnabled_) {
        float nx = 0, ny = 0, nz = 0;
        // Without normals in the vertex, N stays zero, so N·L is 0 and only the light's ambient
        // term contributes.
        if (fvf & fvf::kNormal) {
          float ux = readF(p + normalOff), uy = readF(p + normalOff + 4), uz = readF(p + normalOff + 8);
          nx = ux * nm[0][0] + uy * nm[1][0] + uz * nm[2][0];
          ny = ux * nm[0][1] + uy * nm[1][1] + uz * nm[2][1];
          nz = ux * nm[0][2] + uy * nm[1][2] + uz * nm[2][2];
        }
        // Directional lights use the precomputed direction, unit attenuation and unlimited reach;
        // the other types recompute all three per vertex.
        float atten = 1, tx = dx, ty = dy, tz = dz;
        bool reach = true;
        if (light_.type != kLightDirectional) {
          tx = lx - cx, ty = ly - cy, tz = lz - cz;
          float d = std::sqrt(tx * tx + ty * ty + tz * tz);
          if (d > light_.range) {
            reach = false;
          } else {
            if (d > 0) tx /= d, ty /= d, tz /= d;
            float den = light_.attenuation0 + light_.attenuation1 * d + light_.attenuation2 * d * d;
            // A non-positive attenuation denominator yields a huge factor; the result is then
            // clamped to 1 per channel below.
            atten = den > 0 ? 1.0f / den : 1e30f;
          }
        }
        if (reach) {
          float ndotl = std::max(0.0f, nx * tx + ny * ty + nz * tz);
          r += atten * (light_.ambient.r * ma.r + ndotl * light_.diffuse.r * md.r);
          g += atten * (light_.ambient.g * ma.g + ndotl * light_.diffuse.g * md.g);
          b += atten * (light_.ambient.b * ma.b + ndotl * light_.diffuse.b * md.b);
        }
      }
      // Alpha comes from the vertex colour or the material diffuse alpha; lighting never changes
      // it.
      col = {Clamp01(r), Clamp01(g), Clamp01(b), Clamp01(md.a)};
    }
    o.r = col.r * 255.0f;
    o.g = col.g * 255.0f;
    o.b = col.b * 255.0f;
    o.a = col.a * 255.0f;
    o.u = hasTex ? readF(p + texOff) : 0;
    o.v = hasTex ? readF(p + texOff + 4) : 0;
    o.fog = 1;
    if (fog) {
      // Fog distance is camera-space z. Linear fog with start 10, end 50 at z = 30 gives (50 − 30)
      // / 40 = 0.5, meaning half fog colour after interpolation.
      const float d = cz;
      float f = 1;
      if (rs_.fogVertexMode == kFogLinear) {
        float span = rs_.fogEnd - rs_.fogStart;
        f = span != 0 ? (rs_.fogEnd - d) / span : (d <= rs_.fogStart ? 1.0f : 0.0f);
      } else if (rs_.fogVertexMode == kFogExp) {
        f = std::exp(-rs_.fogDensity * d);
      } else if (rs_.fogVertexMode == kFogExp2) {
        f = std::exp(-(rs_.fogDensity * d) * (rs_.fogDensity * d));
      }
      o.fog = Clamp01(f);
    }
  }
}

Result Device::Draw(Primitive type, uint32_t primitiveCount, const uint8_t* vertices, uint32_t stride,
                    uint32_t fvf, const uint16_t* indices, int32_t baseVertex, uint32_t vertexCount) {
  // A device that reports lost or not reset discards the draw but returns success, so callers keep
  // running until TestCooperativeLevel tells them to reset.
  if (!Usable()) return kOk;  // a lost device draws nothing and reports nothing
  const bool transformed = (fvf & fvf::kPositionMask) == fvf::kXyzRhw;
  // Two strip triangles of pre-transformed vertices form a quad of four vertices; TryFastQuad
  // copies it row by row when it is axis-aligned and unscaled, and otherwise the general path
  // below draws it.
  if (!indices && type == Primitive::TriangleStrip && primitiveCount == 2 && transformed &&
      TryFastQuad(vertices, stride, fvf)) {
    ++fastDraws_;
    return kOk;
  }
  // Must run before rasterizing, because the rasterizer's depth test, blending and partial
  // coverage would otherwise meet rows still waiting for the clear colour.
  ResolveClear();  // the rasterizer reads and blends into the whole target
  // Vertices are processed once each, then assembled by index.
  uint32_t needed = indices ? vertexCount : VertexCountFor(type, primitiveCount);
  if (indices) {
    uint32_t maxIndex = 0;
    uint32_t n = VertexCountFor(type, primitiveCount);
    for (uint32_t i = 0; i < n; ++i) maxIndex = std::max<uint32_t>(maxIndex, indices[i]);
    if (maxIndex >= vertexCount) return kErrInvalidCall;
    // Only vertices 0 .. maxIndex are processed. Indices {0, 5, 2} process six vertices even if 1,
    // 3 and 4 are never used.
    needed = maxIndex + 1;
  }
  std::vector<ProcessedVertex>& pv = scratch_;
  ProcessVertices(vertices, stride, fvf, needed, pv);
  auto at = [&](uint32_t i) -> const ProcessedVertex& { return pv[indices ? indices[i] : i]; };
  for (uint32_t p = 0; p < primitiveCount; ++p) {
    switch (type) {
      case Primitive::TriangleList:
        DrawTriangle(at(3 * p), at(3 * p + 1), at(3 * p + 2), false, transformed);
        break;
      case Primitive::TriangleStrip:
        // Odd strip triangles swap their first two vertices so every triangle keeps the same
        // winding and culling treats the strip uniformly.
        if (p & 1)
          DrawTriangle(at(p + 1), at(p), at(p + 2), true, transformed);
        else
          DrawTriangle(at(p), at(p + 1), at(p + 2), false, transformed);
        break;
      case Primitive::TriangleFan:
        DrawTriangle(at(0), at(p + 1), at(p + 2), false, transformed);
        break;
    }
  }
  return kOk;
}

void Device::DrawTriangle(const ProcessedVertex& a, const ProcessedVertex& b, const ProcessedVertex& c,
                          bool odd, bool transformed) {
  // Degenerate strip joints (repeated indices) draw nothing.
  if (&a == &b || &b == &c || &a == &c) return;

  detail::RasterState st;
  st.texture = texture_.get();
  st.stage = tss_;
  st.sampler = ss_;
  st.textureFactor = rs_.textureFactor;
  // Depth testing needs both the render state and an automatic depth buffer from the present
  // parameters.
  st.depthTest = rs_.zEnable != kZBFalse && params_.enableAutoDepthStencil;
  st.depthWrite = rs_.zWriteEnable != 0;
  // Depth is only written when the test is on, so this is the only place the buffer can stop
  // holding one value and the next depth clear must be done in full.
  if (st.depthTest && st.depthWrite) depthUniform_ = false;
  st.zFunc = rs_.zFunc;
  st.blend = rs_.alphaBlendEnable != 0;
  st.srcBlend = rs_.srcBlend;
  st.destBlend = rs_.destBlend;
  // Vertex fog only, and only for untransformed vertices, matching the per-vertex fog factors
  // computed above.
  st.fog = !transformed && rs_.fogEnable && rs_.fogTableMode == kFogNone && rs_.fogVertexMode != kFogNone;
  st.fogColor = rs_.fogColor;
  detail::RasterTarget target{color_.data(), depth_.data(), kTargetWidth, kTargetHeight};

  auto toRaster = [](const ProcessedVertex& p, float sx, float sy, float sz, float rhw) {
    return detail::RasterVertex{sx, sy, sz, rhw, p.r, p.g, p.b, p.a, p.u, p.v, p.fog};
  };
  auto culled = [&](const detail::RasterVertex& p0, const detail::RasterVertex& p1,
                    const detail::RasterVertex& p2) {
    if (rs_.cullMode == kCullNone) return false;
    // Doubles keep the sign of the area exact for thin or nearly degenerate triangles in large
    // screen coordinates.
    double cross =
        (double(p1.x) - p0.x) * (double(p2.y) - p0.y) - (double(p1.y) - p0.y) * (double(p2.x) - p0.x);
    // Screen y runs down: a positive cross product is clockwise on screen.
    return rs_.cullMode == kCullCW ? cross > 0 : cross < 0;
  };

  if (transformed) {
    // Pre-transformed vertices are already in screen space with rhw, so they skip clipping and the
    // viewport mapping.
    detail::RasterVertex r0 = toRaster(a, a.x, a.y, a.z, a.w), r1 = toRaster(b, b.x, b.y, b.z, b.w),
                         r2 = toRaster(c, c.x, c.y, c.z, c.w);
    if (!culled(r0, r1, r2)) detail::RasterizeTriangle(target, st, r0, r1, r2);
    return;
  }

  // Clip in clip space against the near and far planes and a guard band
  // around the viewport, one plane per pass.
  constexpr float kGuard = 4.0f;
  // Each of the six passes adds at most one vertex to a convex polygon, so a triangle grows to at
  // most 9; 16 leaves room.
  ProcessedVertex bufA[16], bufB[16];
  ProcessedVertex* in = bufA;
  ProcessedVertex* out = bufB;
  int n = 3;
  in[0] = a, in[1] = b, in[2] = c;
  auto dist = [&](const ProcessedVertex& p, int plane) {
    switch (plane) {
      case 0:
        return p.z;  // near: z >= 0
      case 1:
        return p.w - p.z;  // far: z <= w
      case 2:
        return p.x + kGuard * p.w;  // left
      case 3:
        return kGuard * p.w - p.x;  // right
      case 4:
        return p.y + kGuard * p.w;  // bottom
      default:
        return kGuard * p.w - p.y;  // top
    }
  };
  // A triangle inside every plane passes them all unchanged.
  bool inside = true;
  // The common case of a fully visible triangle skips the clipping loop and keeps its three
  // original vertices.
  for (int plane = 0; plane < 6; ++plane)
    inside &= dist(a, plane) >= 0 && dist(b, plane) >= 0 && dist(c, plane) >= 0;
  for (int plane = 0; plane < 6 && n >= 3 && !inside; ++plane) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ProcessedVertex& p = in[i];
      const ProcessedVertex& q = in[(i + 1) % n];
      float dp = dist(p, plane), dq = dist(q, plane);
      if (dp >= 0) out[m++] = p;
      // The m < 15 test keeps the output inside the 16-entry buffer.
      if ((dp >= 0) != (dq >= 0) && m < 15) {
        // From the inside end toward the outside one, whichever way the
        // polygon runs: the triangle on the other side of this edge cuts it
        // at exactly the same point.
        const bool pIn = dp >= 0;
        const ProcessedVertex& s = pIn ? p : q;
        const ProcessedVertex& e = pIn ? q : p;
        const float ds = pIn ? dp : dq, de = pIn ? dq : dp;
        // ds is at least 0 and de is negative, so t lies in [0, 1). With ds = 1 and de = −3, t =
        // 0.25, a quarter of the way out from the inside vertex.
        const float t = ds / (ds - de);
        ProcessedVertex r;
        auto lerp = [t](float x, float y) { return x + (y - x) * t; };
        r.x = lerp(s.x, e.x), r.y = lerp(s.y, e.y), r.z = lerp(s.z, e.z), r.w = lerp(s.w, e.w);
        r.r = lerp(s.r, e.r), r.g = lerp(s.g, e.g), r.b = lerp(s.b, e.b), r.a = lerp(s.a, e.a);
        r.u = lerp(s.u, e.u), r.v = lerp(s.v, e.v), r.fog = lerp(s.fog, e.fog);
        out[m++] = r;
      }
    }
    std::swap(in, out);
    n = m;
  }
  if (n < 3) return;
  detail::RasterVertex rv[16];
  for (int i = 0; i < n; ++i) {
    const ProcessedVertex& p = in[i];
    // Also rejects a NaN w, since any comparison with NaN is false.
    if (!(p.w > 0)) return;
    float rhw = 1.0f / p.w;
    // NDC maps to the 800 × 600 target with y flipped: (0, 0) lands on (400, 300), and the guard
    // band x/w = ±4 spans screen x from −1200 to 2000.
    rv[i] = toRaster(p, (p.x * rhw + 1.0f) * (kTargetWidth / 2.0f),
                     (1.0f - p.y * rhw) * (kTargetHeight / 2.0f), p.z * rhw, rhw);
  }
  // The clipped convex polygon is drawn as a fan around its first vertex, with each piece culled
  // on its own.
  for (int i = 1; i + 1 < n; ++i) {
    if (culled(rv[0], rv[i], rv[i + 1])) continue;
    detail::RasterizeTriangle(target, st, rv[0], rv[i], rv[i + 1]);
  }
  (void)odd;
}

}  // namespace velka::render
