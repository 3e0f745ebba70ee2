// The software device: resources, state, vertex processing (transform,
// lighting, fog), near-plane clipping, primitive assembly and presentation.
// Triangles go to the rasterizer (raster.cpp); axis-aligned unscaled quads of
// pre-transformed vertices take a row-copy path (kernels.cpp) that gives the
// same pixels.
#include "platform/render/device.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "platform/render/kernels.h"
#include "platform/render/raster.h"

namespace velka::render {

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// --- resources ---------------------------------------------------------------

Texture::Texture(std::shared_ptr<DeviceMutex> mutex, Format format, int width, int height)
    : mutex_(std::move(mutex)),
      format_(format),
      width_(width),
      height_(height),
      pitch_(width * TexelBytes(format)),
      data_(new uint8_t[static_cast<size_t>(pitch_) * height]()) {}

Texture::~Texture() {
  if (locked_) mutex_->unlock();
}

Result Texture::LockRect(LockedRect& out) {
  mutex_->lock();
  if (locked_) {
    mutex_->unlock();
    return kErrInvalidCall;
  }
  locked_ = true;
  out.pitch = pitch_;
  out.bits = data_.get();
  return kOk;  // the lock stays held until UnlockRect
}

Result Texture::UnlockRect() {
  std::lock_guard guard(*mutex_);
  if (!locked_) return kErrInvalidCall;
  locked_ = false;
  mutex_->unlock();  // the hold taken by LockRect
  return kOk;
}

Buffer::Buffer(std::shared_ptr<DeviceMutex> mutex, uint32_t length, uint32_t fvfOrFormat)
    : mutex_(std::move(mutex)), data_(length), fvfOrFormat_(fvfOrFormat) {}

Buffer::~Buffer() {
  if (locked_) mutex_->unlock();
}

Result Buffer::Lock(uint32_t offset, uint32_t size, void** out) {
  if (offset > data_.size() || (size != 0 && size > data_.size() - offset)) return kErrInvalidCall;
  mutex_->lock();
  if (locked_) {
    mutex_->unlock();
    return kErrInvalidCall;
  }
  locked_ = true;
  *out = data_.data() + offset;
  return kOk;
}

Result Buffer::Unlock() {
  std::lock_guard guard(*mutex_);
  if (!locked_) return kErrInvalidCall;
  locked_ = false;
  mutex_->unlock();
  return kOk;
}

// --- the device ----------------------------------------------------------------

// A vertex after transform and lighting: clip-space position (or screen
// position for pre-transformed vertices), colour 0..255, texture coordinates
// and the fog factor (1 = no fog).
struct Device::ProcessedVertex {
  float x, y, z, w;
  float r, g, b, a;
  float u, v;
  float fog;
};

namespace {

constexpr size_t kPixels = static_cast<size_t>(kTargetWidth) * kTargetHeight;

// Reduces a frame to the colour depth of a 16-bit display and widens it back
// the way such a display shows it.
uint32_t Quantise(uint32_t p, int rbits, int gbits, int bbits) {
  auto q = [](uint32_t c, int bits) {
    c &= (0xFFu << (8 - bits)) & 0xFF;
    for (int have = bits; have < 8; have += bits) c |= c >> bits;
    return c & 0xFF;
  };
  return 0xFF000000u | q((p >> 16) & 0xFF, rbits) << 16 | q((p >> 8) & 0xFF, gbits) << 8 | q(p & 0xFF, bbits);
}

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
  n += ((fvf & fvf::kTexCountMask) >> 8) * 8;
  return n;
}

// Inverse transpose of the upper 3 x 3 part (normals transform by it).
void NormalMatrix(const Matrix& m, float out[3][3]) {
  float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float det = a * A + b * B + c * C;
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

}  // namespace

Device::Device(const PresentParams& params, platform::IPresenter* presenter)
    : mutex_(std::make_shared<DeviceMutex>()),
      params_(params),
      presenter_(presenter),
      color_(kPixels, 0xFF000000u),
      depth_(kPixels, 1.0f),
      front_(kPixels, 0xFF000000u) {
  ResetStates();
}

Device::~Device() = default;

void Device::ResetStates() {
  rs_ = RenderStates{};
  rs_.zEnable = params_.enableAutoDepthStencil ? kZBTrue : kZBFalse;
  tss_ = TextureStageStates{};
  ss_ = SamplerStates{};
  transforms_ = TransformStates{};
  light_ = Light{};
  lightEnabled_ = false;
  material_ = Material{};
  texture_.reset();
  fvf_ = 0;
  stream_.reset();
  streamOffset_ = streamStride_ = 0;
  indices_.reset();
  inScene_ = false;
}

void Device::Trace(const char* fmt, ...) {
  if (!trace_) return;
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  trace_->push_back(buf);
}

Result Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                             Pool pool, std::shared_ptr<Texture>& out) {
  std::lock_guard guard(*mutex_);
  out.reset();
  if (width == 0 || height == 0 || width > 4096 || height > 4096 || levels > 1 || TexelBytes(format) == 0)
    return kErrInvalidCall;
  out = std::make_shared<Texture>(mutex_, format, static_cast<int>(width), static_cast<int>(height));
  return kOk;
}

Result Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                  std::shared_ptr<VertexBuffer>& out) {
  std::lock_guard guard(*mutex_);
  out.reset();
  if (length == 0 || length > (64u << 20)) return kErrInvalidCall;
  out = std::make_shared<Buffer>(mutex_, length, fvf);
  return kOk;
}

Result Device::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                 std::shared_ptr<IndexBuffer>& out) {
  std::lock_guard guard(*mutex_);
  out.reset();
  if (length == 0 || length > (64u << 20) || format != Format::Index16) return kErrInvalidCall;
  out = std::make_shared<Buffer>(mutex_, length, static_cast<uint32_t>(format));
  return kOk;
}

void Device::MakeLost(int checks) {
  std::lock_guard guard(*mutex_);
  lostChecks_ = checks > 0 ? checks : 0;
  notReset_ = true;
}

Result Device::TestCooperativeLevel() {
  std::lock_guard guard(*mutex_);
  if (lostChecks_ > 0) {
    --lostChecks_;
    return kErrDeviceLost;
  }
  return notReset_ ? kErrDeviceNotReset : kOk;
}

Result Device::Reset(const PresentParams& params) {
  std::lock_guard guard(*mutex_);
  Trace("Reset");
  if (lostChecks_ > 0) return kErrDeviceLost;
  if (failResets_ > 0) {
    --failResets_;
    return kErrInvalidCall;
  }
  notReset_ = false;
  params_ = params;
  ResetStates();
  return kOk;
}

Result Device::BeginScene() {
  std::lock_guard guard(*mutex_);
  Trace("BeginScene");
  if (inScene_) return kErrInvalidCall;
  inScene_ = true;
  return kOk;
}

Result Device::EndScene() {
  std::lock_guard guard(*mutex_);
  Trace("EndScene");
  if (!inScene_) return kErrInvalidCall;
  inScene_ = false;
  return kOk;
}

Result Device::Clear(uint32_t rectCount, const ClearRect* rects, uint32_t flags, uint32_t color, float z,
                     uint32_t stencil) {
  std::lock_guard guard(*mutex_);
  Trace("Clear %u %08X", flags, color);
  if (!Usable()) return kOk;
  ClearRect whole{0, 0, kTargetWidth, kTargetHeight};
  if (rectCount == 0 || rects == nullptr) {
    rects = &whole;
    rectCount = 1;
  }
  const bool full = rectCount == 1 && rects[0].x1 <= 0 && rects[0].y1 <= 0 && rects[0].x2 >= kTargetWidth &&
                    rects[0].y2 >= kTargetHeight;
  if ((flags & kClearZBuffer) && full && depthUniform_ && depthValue_ == z) flags &= ~kClearZBuffer;
  if (flags & kClearZBuffer) {
    depthUniform_ = full;
    depthValue_ = z;
  }
  for (uint32_t i = 0; i < rectCount; ++i) {
    int x1 = std::max(rects[i].x1, 0), y1 = std::max(rects[i].y1, 0);
    int x2 = std::min(rects[i].x2, kTargetWidth), y2 = std::min(rects[i].y2, kTargetHeight);
    for (int y = y1; y < y2 && x1 < x2; ++y) {
      size_t at = static_cast<size_t>(y) * kTargetWidth;
      if (flags & kClearTarget) std::fill(color_.begin() + at + x1, color_.begin() + at + x2, color);
      if (flags & kClearZBuffer) std::fill(depth_.begin() + at + x1, depth_.begin() + at + x2, z);
    }
  }
  return kOk;
}

Result Device::Present() {
  std::lock_guard guard(*mutex_);
  Trace("Present");
  if (!Usable()) return kErrDeviceLost;
  int bits[3] = {8, 8, 8};
  switch (params_.windowed ? Format::Unknown : params_.backBufferFormat) {
    case Format::R5G6B5:
      bits[0] = 5, bits[1] = 6, bits[2] = 5;
      break;
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
      bits[0] = bits[1] = bits[2] = 5;
      break;
    case Format::X4R4G4B4:
    case Format::A4R4G4B4:
      bits[0] = bits[1] = bits[2] = 4;
      break;
    default:
      break;
  }
  if (bits[0] == 8) {
    for (size_t i = 0; i < kPixels; ++i) front_[i] = color_[i] | 0xFF000000u;
  } else {
    for (size_t i = 0; i < kPixels; ++i) front_[i] = Quantise(color_[i], bits[0], bits[1], bits[2]);
  }
  if (presenter_) presenter_->Present(front_.data(), kTargetWidth, kTargetHeight);
  return kOk;
}

void Device::ShowCursor(bool show) {
  std::lock_guard guard(*mutex_);
  Trace("ShowCursor %d", show ? 1 : 0);
  cursorShown_ = show;
}

Result Device::GetDisplayMode(DisplayMode& out) {
  std::lock_guard guard(*mutex_);
  out.width = kTargetWidth;
  out.height = kTargetHeight;
  out.format = params_.windowed || params_.backBufferFormat == Format::Unknown ? Format::X8R8G8B8
                                                                               : params_.backBufferFormat;
  return kOk;
}

Result Device::GetFrontBufferData(uint32_t* out, int strideWords) {
  std::lock_guard guard(*mutex_);
  if (!out || strideWords < kTargetWidth) return kErrInvalidCall;
  if (!Usable()) return kErrDeviceLost;
  for (int y = 0; y < kTargetHeight; ++y)
    std::memcpy(out + static_cast<size_t>(y) * strideWords,
                front_.data() + static_cast<size_t>(y) * kTargetWidth, kTargetWidth * 4);
  return kOk;
}

Result Device::SetRenderState(RS state, uint32_t value) {
  std::lock_guard guard(*mutex_);
  Trace("SetRenderState %u %u", static_cast<uint32_t>(state), value);
  switch (state) {
    case RS::ZEnable:
      rs_.zEnable = value;
      break;
    case RS::ZWriteEnable:
      rs_.zWriteEnable = value;
      break;
    case RS::ZFunc:
      rs_.zFunc = value;
      break;
    case RS::SrcBlend:
      rs_.srcBlend = value;
      break;
    case RS::DestBlend:
      rs_.destBlend = value;
      break;
    case RS::CullMode:
      rs_.cullMode = value;
      break;
    case RS::AlphaBlendEnable:
      rs_.alphaBlendEnable = value;
      break;
    case RS::FogEnable:
      rs_.fogEnable = value;
      break;
    case RS::FogColor:
      rs_.fogColor = value;
      break;
    case RS::FogTableMode:
      rs_.fogTableMode = value;
      break;
    case RS::FogVertexMode:
      rs_.fogVertexMode = value;
      break;
    case RS::FogStart:
      rs_.fogStart = BitsFloat(value);
      break;
    case RS::FogEnd:
      rs_.fogEnd = BitsFloat(value);
      break;
    case RS::FogDensity:
      rs_.fogDensity = BitsFloat(value);
      break;
    case RS::TextureFactor:
      rs_.textureFactor = value;
      break;
    case RS::Lighting:
      rs_.lighting = value;
      break;
    case RS::Ambient:
      rs_.ambient = value;
      break;
    default:
      return kErrInvalidCall;
  }
  return kOk;
}

uint32_t Device::GetRenderState(RS state) {
  std::lock_guard guard(*mutex_);
  switch (state) {
    case RS::ZEnable:
      return rs_.zEnable;
    case RS::ZWriteEnable:
      return rs_.zWriteEnable;
    case RS::ZFunc:
      return rs_.zFunc;
    case RS::SrcBlend:
      return rs_.srcBlend;
    case RS::DestBlend:
      return rs_.destBlend;
    case RS::CullMode:
      return rs_.cullMode;
    case RS::AlphaBlendEnable:
      return rs_.alphaBlendEnable;
    case RS::FogEnable:
      return rs_.fogEnable;
    case RS::FogColor:
      return rs_.fogColor;
    case RS::FogTableMode:
      return rs_.fogTableMode;
    case RS::FogVertexMode:
      return rs_.fogVertexMode;
    case RS::FogStart:
      return FloatBits(rs_.fogStart);
    case RS::FogEnd:
      return FloatBits(rs_.fogEnd);
    case RS::FogDensity:
      return FloatBits(rs_.fogDensity);
    case RS::TextureFactor:
      return rs_.textureFactor;
    case RS::Lighting:
      return rs_.lighting;
    case RS::Ambient:
      return rs_.ambient;
  }
  return 0;
}

Result Device::SetTextureStageState(uint32_t stage, TSS state, uint32_t value) {
  std::lock_guard guard(*mutex_);
  Trace("SetTextureStageState %u %u %u", stage, static_cast<uint32_t>(state), value);
  if (stage != 0) return kOk;  // later stages stay disabled
  switch (state) {
    case TSS::ColorOp:
      tss_.colorOp = value;
      break;
    case TSS::ColorArg1:
      tss_.colorArg1 = value;
      break;
    case TSS::ColorArg2:
      tss_.colorArg2 = value;
      break;
    case TSS::AlphaOp:
      tss_.alphaOp = value;
      break;
    case TSS::AlphaArg1:
      tss_.alphaArg1 = value;
      break;
    case TSS::AlphaArg2:
      tss_.alphaArg2 = value;
      break;
    default:
      return kErrInvalidCall;
  }
  return kOk;
}

Result Device::SetSamplerState(uint32_t sampler, SampState state, uint32_t value) {
  std::lock_guard guard(*mutex_);
  Trace("SetSamplerState %u %u %u", sampler, static_cast<uint32_t>(state), value);
  if (sampler != 0) return kOk;
  switch (state) {
    case SampState::AddressU:
      ss_.addressU = value;
      break;
    case SampState::AddressV:
      ss_.addressV = value;
      break;
    case SampState::MagFilter:
      ss_.magFilter = value;
      break;
    case SampState::MinFilter:
      ss_.minFilter = value;
      break;
    case SampState::MipFilter:
      ss_.mipFilter = value;
      break;
    default:
      return kErrInvalidCall;
  }
  return kOk;
}

Result Device::SetTransform(TransformType type, const Matrix& m) {
  std::lock_guard guard(*mutex_);
  Trace("SetTransform %u", static_cast<uint32_t>(type));
  switch (type) {
    case TransformType::World:
      transforms_.world = m;
      break;
    case TransformType::View:
      transforms_.view = m;
      break;
    case TransformType::Projection:
      transforms_.projection = m;
      break;
    default:
      return kErrInvalidCall;
  }
  return kOk;
}

Result Device::SetLight(uint32_t index, const Light& light) {
  std::lock_guard guard(*mutex_);
  Trace("SetLight %u", index);
  if (index != 0) return kErrInvalidCall;  // the device has one light
  light_ = light;
  return kOk;
}

Result Device::LightEnable(uint32_t index, bool enable) {
  std::lock_guard guard(*mutex_);
  Trace("LightEnable %u %d", index, enable ? 1 : 0);
  if (index != 0) return kErrInvalidCall;
  lightEnabled_ = enable;
  return kOk;
}

Result Device::SetMaterial(const Material& material) {
  std::lock_guard guard(*mutex_);
  Trace("SetMaterial");
  material_ = material;
  return kOk;
}

Result Device::SetTexture(uint32_t stage, std::shared_ptr<Texture> texture) {
  std::lock_guard guard(*mutex_);
  Trace("SetTexture %u %s", stage, texture ? "texture" : "null");
  if (stage != 0) return kOk;
  texture_ = std::move(texture);
  return kOk;
}

Result Device::SetFVF(uint32_t fvf) {
  std::lock_guard guard(*mutex_);
  Trace("SetFVF %X", fvf);
  fvf_ = fvf;
  return kOk;
}

Result Device::SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer, uint32_t offset,
                               uint32_t stride) {
  std::lock_guard guard(*mutex_);
  Trace("SetStreamSource %u %u", stream, stride);
  if (stream != 0) return kErrInvalidCall;
  stream_ = std::move(buffer);
  streamOffset_ = offset;
  streamStride_ = stride;
  return kOk;
}

Result Device::SetIndices(std::shared_ptr<IndexBuffer> buffer) {
  std::lock_guard guard(*mutex_);
  Trace("SetIndices");
  indices_ = std::move(buffer);
  return kOk;
}

namespace {
uint32_t VertexCountFor(Primitive type, uint32_t primitives) {
  switch (type) {
    case Primitive::TriangleList:
      return primitives * 3;
    case Primitive::TriangleStrip:
    case Primitive::TriangleFan:
      return primitives + 2;
  }
  return 0;
}
}  // namespace

Result Device::DrawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount) {
  std::lock_guard guard(*mutex_);
  Trace("DrawPrimitive %u %u %u", static_cast<uint32_t>(type), startVertex, primitiveCount);
  if (primitiveCount == 0) return kOk;
  uint32_t count = VertexCountFor(type, primitiveCount);
  if (!stream_ || streamStride_ < VertexSize(fvf_) || VertexSize(fvf_) == 0 || count == 0)
    return kErrInvalidCall;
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
  if ((static_cast<uint64_t>(startIndex) + count) * 2 > indices_->Length()) return kErrInvalidCall;
  if (baseVertex < 0) return kErrInvalidCall;
  uint64_t available =
      stream_->Length() > streamOffset_ ? (stream_->Length() - streamOffset_) / streamStride_ : 0;
  if (static_cast<uint64_t>(baseVertex) >= available) return kErrInvalidCall;
  const uint8_t* base = stream_->Data() + streamOffset_ + static_cast<size_t>(baseVertex) * streamStride_;
  const uint16_t* idx = reinterpret_cast<const uint16_t*>(indices_->Data()) + startIndex;
  return Draw(type, primitiveCount, base, streamStride_, fvf_, idx, 0,
              static_cast<uint32_t>(available - baseVertex));
}

// Transform, lighting and fog of `count` vertices.
void Device::ProcessVertices(const uint8_t* vertices, uint32_t stride, uint32_t fvf, uint32_t count,
                             std::vector<ProcessedVertex>& out) {
  out.resize(count);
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
      uint32_t c = hasDiffuse ? readU(p + diffuseOff) : 0xFFFFFFFFu;
      o.r = static_cast<float>((c >> 16) & 0xFF);
      o.g = static_cast<float>((c >> 8) & 0xFF);
      o.b = static_cast<float>(c & 0xFF);
      o.a = static_cast<float>(c >> 24);
      o.u = hasTex ? readF(p + texOff) : 0;
      o.v = hasTex ? readF(p + texOff + 4) : 0;
      o.fog = 1;
    }
    return;
  }

  const Matrix wv = Multiply(transforms_.world, transforms_.view);
  const Matrix wvp = Multiply(wv, transforms_.projection);
  float nm[3][3];
  NormalMatrix(wv, nm);
  const bool lighting = rs_.lighting != 0;
  const bool fog = rs_.fogEnable && rs_.fogTableMode == kFogNone && rs_.fogVertexMode != kFogNone;
  const Matrix& v = transforms_.view;
  const Vector3& lp = light_.position;
  const float lx = lp.x * v.m[0][0] + lp.y * v.m[1][0] + lp.z * v.m[2][0] + v.m[3][0];
  const float ly = lp.x * v.m[0][1] + lp.y * v.m[1][1] + lp.z * v.m[2][1] + v.m[3][1];
  const float lz = lp.x * v.m[0][2] + lp.y * v.m[1][2] + lp.z * v.m[2][2] + v.m[3][2];
  const Vector3& ld = light_.direction;  // directional: towards the light is -direction
  float dx = -(ld.x * v.m[0][0] + ld.y * v.m[1][0] + ld.z * v.m[2][0]);
  float dy = -(ld.x * v.m[0][1] + ld.y * v.m[1][1] + ld.z * v.m[2][1]);
  float dz = -(ld.x * v.m[0][2] + ld.y * v.m[1][2] + ld.z * v.m[2][2]);
  float dl = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (dl > 0) dx /= dl, dy /= dl, dz /= dl;
  const float ga[3] = {((rs_.ambient >> 16) & 0xFF) / 255.0f, ((rs_.ambient >> 8) & 0xFF) / 255.0f,
                       (rs_.ambient & 0xFF) / 255.0f};

  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = vertices + static_cast<size_t>(i) * stride;
    const float px = readF(p), py = readF(p + 4), pz = readF(p + 8);
    ProcessedVertex& o = out[i];
    const Matrix& m = wvp;
    o.x = px * m.m[0][0] + py * m.m[1][0] + pz * m.m[2][0] + m.m[3][0];
    o.y = px * m.m[0][1] + py * m.m[1][1] + pz * m.m[2][1] + m.m[3][1];
    o.z = px * m.m[0][2] + py * m.m[1][2] + pz * m.m[2][2] + m.m[3][2];
    o.w = px * m.m[0][3] + py * m.m[1][3] + pz * m.m[2][3] + m.m[3][3];
    // Camera-space position.
    const float cx = px * wv.m[0][0] + py * wv.m[1][0] + pz * wv.m[2][0] + wv.m[3][0];
    const float cy = px * wv.m[0][1] + py * wv.m[1][1] + pz * wv.m[2][1] + wv.m[3][1];
    const float cz = px * wv.m[0][2] + py * wv.m[1][2] + pz * wv.m[2][2] + wv.m[3][2];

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
        if (fvf & fvf::kNormal) {
          float ux = readF(p + normalOff), uy = readF(p + normalOff + 4), uz = readF(p + normalOff + 8);
          nx = ux * nm[0][0] + uy * nm[1][0] + uz * nm[2][0];
          ny = ux * nm[0][1] + uy * nm[1][1] + uz * nm[2][1];
          nz = ux * nm[0][2] + uy * nm[1][2] + uz * nm[2][2];
        }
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
  if (!Usable()) return kOk;  // a lost device draws nothing and reports nothing
  const bool transformed = (fvf & fvf::kPositionMask) == fvf::kXyzRhw;
  if (!indices && type == Primitive::TriangleStrip && primitiveCount == 2 && transformed &&
      TryFastQuad(vertices, stride, fvf)) {
    ++fastDraws_;
    return kOk;
  }
  // Vertices are processed once each, then assembled by index.
  uint32_t needed = indices ? vertexCount : VertexCountFor(type, primitiveCount);
  if (indices) {
    uint32_t maxIndex = 0;
    uint32_t n = VertexCountFor(type, primitiveCount);
    for (uint32_t i = 0; i < n; ++i) maxIndex = std::max<uint32_t>(maxIndex, indices[i]);
    if (maxIndex >= vertexCount) return kErrInvalidCall;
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
  st.depthTest = rs_.zEnable != kZBFalse && params_.enableAutoDepthStencil;
  st.depthWrite = rs_.zWriteEnable != 0;
  if (st.depthTest && st.depthWrite) depthUniform_ = false;
  st.zFunc = rs_.zFunc;
  st.blend = rs_.alphaBlendEnable != 0;
  st.srcBlend = rs_.srcBlend;
  st.destBlend = rs_.destBlend;
  st.fog = !transformed && rs_.fogEnable && rs_.fogTableMode == kFogNone && rs_.fogVertexMode != kFogNone;
  st.fogColor = rs_.fogColor;
  detail::RasterTarget target{color_.data(), depth_.data(), kTargetWidth, kTargetHeight};

  auto toRaster = [](const ProcessedVertex& p, float sx, float sy, float sz, float rhw) {
    return detail::RasterVertex{sx, sy, sz, rhw, p.r, p.g, p.b, p.a, p.u, p.v, p.fog};
  };
  auto culled = [&](const detail::RasterVertex& p0, const detail::RasterVertex& p1,
                    const detail::RasterVertex& p2) {
    if (rs_.cullMode == kCullNone) return false;
    double cross =
        (double(p1.x) - p0.x) * (double(p2.y) - p0.y) - (double(p1.y) - p0.y) * (double(p2.x) - p0.x);
    // Screen y runs down: a positive cross product is clockwise on screen.
    return rs_.cullMode == kCullCW ? cross > 0 : cross < 0;
  };

  if (transformed) {
    detail::RasterVertex r0 = toRaster(a, a.x, a.y, a.z, a.w), r1 = toRaster(b, b.x, b.y, b.z, b.w),
                         r2 = toRaster(c, c.x, c.y, c.z, c.w);
    if (!culled(r0, r1, r2)) detail::RasterizeTriangle(target, st, r0, r1, r2);
    return;
  }

  // Clip in clip space against the near and far planes and a guard band
  // around the viewport, one plane per pass.
  constexpr float kGuard = 4.0f;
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
  for (int plane = 0; plane < 6 && n >= 3; ++plane) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ProcessedVertex& p = in[i];
      const ProcessedVertex& q = in[(i + 1) % n];
      float dp = dist(p, plane), dq = dist(q, plane);
      if (dp >= 0) out[m++] = p;
      if ((dp >= 0) != (dq >= 0) && m < 15) {
        float t = dp / (dp - dq);
        ProcessedVertex r;
        auto lerp = [t](float x, float y) { return x + (y - x) * t; };
        r.x = lerp(p.x, q.x), r.y = lerp(p.y, q.y), r.z = lerp(p.z, q.z), r.w = lerp(p.w, q.w);
        r.r = lerp(p.r, q.r), r.g = lerp(p.g, q.g), r.b = lerp(p.b, q.b), r.a = lerp(p.a, q.a);
        r.u = lerp(p.u, q.u), r.v = lerp(p.v, q.v), r.fog = lerp(p.fog, q.fog);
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
    if (!(p.w > 0)) return;
    float rhw = 1.0f / p.w;
    rv[i] = toRaster(p, (p.x * rhw + 1.0f) * (kTargetWidth / 2.0f),
                     (1.0f - p.y * rhw) * (kTargetHeight / 2.0f), p.z * rhw, rhw);
  }
  for (int i = 1; i + 1 < n; ++i) {
    if (culled(rv[0], rv[i], rv[i + 1])) continue;
    detail::RasterizeTriangle(target, st, rv[0], rv[i], rv[i + 1]);
  }
  (void)odd;
}

// The common 2D case: a strip quad top-left, bottom-left, top-right,
// bottom-right, axis-aligned, one colour, texels mapped one to one. The pixels
// covered and the texels read are exactly those the rasterizer would take.
bool Device::TryFastQuad(const uint8_t* vertices, uint32_t stride, uint32_t fvf) {
  if (!fastPaths_ || !texture_ || fvf != kFvfTransformed || stride < sizeof(TransformedVertex)) return false;
  if (rs_.zEnable != kZBFalse && params_.enableAutoDepthStencil) return false;
  if (rs_.cullMode != kCullNone) return false;
  const TextureStageStates& s = tss_;
  auto isDiffuse = [](uint32_t a) {
    a &= 0xF;
    return a == kTaDiffuse || a == kTaCurrent;
  };
  auto texTimesDiffuse = [&](uint32_t a1, uint32_t a2) {
    return ((a1 & 0xF) == kTaTexture && isDiffuse(a2)) || ((a2 & 0xF) == kTaTexture && isDiffuse(a1));
  };
  if (s.colorOp != kTopModulate || !texTimesDiffuse(s.colorArg1, s.colorArg2)) return false;
  bool alphaTexOnly = s.alphaOp == kTopSelectArg1 && (s.alphaArg1 & 0xF) == kTaTexture;
  if (!alphaTexOnly && !(s.alphaOp == kTopModulate && texTimesDiffuse(s.alphaArg1, s.alphaArg2)))
    return false;
  const bool blend = rs_.alphaBlendEnable != 0;
  if (blend && !(rs_.srcBlend == kBlendSrcAlpha && rs_.destBlend == kBlendInvSrcAlpha)) return false;

  TransformedVertex v[4];
  for (int i = 0; i < 4; ++i) std::memcpy(&v[i], vertices + static_cast<size_t>(i) * stride, sizeof v[i]);
  if (v[0].x != v[1].x || v[2].x != v[3].x || v[0].y != v[2].y || v[1].y != v[3].y) return false;
  if (!(v[0].x < v[2].x && v[0].y < v[1].y)) return false;
  if (v[0].diffuse != v[1].diffuse || v[0].diffuse != v[2].diffuse || v[0].diffuse != v[3].diffuse)
    return false;
  if (v[0].u != v[1].u || v[2].u != v[3].u || v[0].v != v[2].v || v[1].v != v[3].v) return false;
  const Texture& t = *texture_;
  const double W = t.Width(), H = t.Height();
  const double x0 = v[0].x, x1 = v[2].x, y0 = v[0].y, y1 = v[1].y;
  if (!(std::fabs(x0) < 32768 && std::fabs(x1) < 32768 && std::fabs(y0) < 32768 && std::fabs(y1) < 32768))
    return false;
  // One texel per pixel in both directions.
  if ((double(v[2].u) - v[0].u) * W != x1 - x0 || (double(v[1].v) - v[0].v) * H != y1 - y0) return false;
  // Linear filtering matches point sampling only when samples hit texel centres.
  const double offU = double(v[0].u) * W - x0, offV = double(v[0].v) * H - y0;
  if (ss_.magFilter == kTexfLinear &&
      (offU - 0.5 != std::floor(offU - 0.5) || offV - 0.5 != std::floor(offV - 0.5)))
    return false;
  if (ss_.magFilter != kTexfPoint && ss_.magFilter != kTexfLinear) return false;

  constexpr int64_t kOne = 1 << detail::kSubPixelBits;
  auto snap = [](double c) { return std::llround(c * kOne); };
  auto ceilDiv = [](int64_t a) { return a >= 0 ? (a + kOne - 1) / kOne : -((-a) / kOne); };
  int64_t px0 = ceilDiv(snap(x0)), px1 = ceilDiv(snap(x1));
  int64_t py0 = ceilDiv(snap(y0)), py1 = ceilDiv(snap(y1));
  // Snapping must not move the texel mapping: positions on the sub-pixel grid only.
  if (double(snap(x0)) / kOne != x0 || double(snap(y0)) / kOne != y0) return false;
  px0 = std::max<int64_t>(px0, 0), py0 = std::max<int64_t>(py0, 0);
  px1 = std::min<int64_t>(px1, kTargetWidth), py1 = std::min<int64_t>(py1, kTargetHeight);
  if (px0 >= px1 || py0 >= py1) return true;  // nothing on screen
  // Texel of pixel i: floor(offU + i); it must stay inside the texture (no wrap).
  const int64_t tx0 = static_cast<int64_t>(std::floor(offU + double(px0)));
  const int64_t ty0 = static_cast<int64_t>(std::floor(offV + double(py0)));
  const int64_t n = px1 - px0;
  if (tx0 < 0 || ty0 < 0 || tx0 + n > t.Width() || ty0 + (py1 - py0) > t.Height()) return false;

  uint32_t colour = v[0].diffuse;
  if (alphaTexOnly) colour |= 0xFF000000u;
  const bool white = colour == 0xFFFFFFFFu;
  const bool is4444 = t.GetFormat() == Format::A4R4G4B4;
  uint32_t expanded[kTargetWidth];
  for (int64_t y = py0; y < py1; ++y) {
    uint32_t* dst = color_.data() + static_cast<size_t>(y) * kTargetWidth + px0;
    const uint8_t* srcRow = t.Data() + static_cast<size_t>(ty0 + (y - py0)) * t.Pitch();
    const uint32_t* src;
    if (is4444) {
      detail::Expand4444Row(expanded, reinterpret_cast<const uint16_t*>(srcRow) + tx0, static_cast<int>(n));
      src = expanded;
    } else {
      src = reinterpret_cast<const uint32_t*>(srcRow) + tx0;
    }
    if (blend)
      detail::BlendRow(dst, src, static_cast<int>(n), colour);
    else if (white)
      detail::CopyRow(dst, src, static_cast<int>(n));
    else
      detail::ModulateRow(dst, src, static_cast<int>(n), colour);
  }
  return true;
}

// --- the adapter ---------------------------------------------------------------

std::unique_ptr<Adapter> Adapter::Create(const AdapterConfig& config) {
  if (config.failCreate) return nullptr;
  return std::make_unique<Adapter>(config);
}

Result Adapter::GetAdapterDisplayMode(DisplayMode& out) const {
  out.width = kTargetWidth;
  out.height = kTargetHeight;
  out.format = config_.desktopBits > 16 ? Format::X8R8G8B8 : Format::R5G6B5;
  return kOk;
}

Result Adapter::CheckDeviceType(Format display, Format backBuffer, bool windowed) const {
  const auto& list = windowed ? config_.windowedFormats : config_.fullscreenFormats;
  if (display != backBuffer && !(windowed && backBuffer == Format::Unknown)) return kErrNotAvailable;
  return std::find(list.begin(), list.end(), display) != list.end() ? kOk : kErrNotAvailable;
}

Result Adapter::CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type,
                                  Format format) const {
  if (adapterFormat == Format::Unknown || type != ResourceType::Texture) return kErrInvalidCall;
  const auto& list = (usage & kUsageQueryFilter) ? config_.filterableFormats : config_.textureFormats;
  return std::find(list.begin(), list.end(), format) != list.end() ? kOk : kErrNotAvailable;
}

Result Adapter::CreateDevice(PresentParams& params, platform::IPresenter* presenter,
                             std::unique_ptr<Device>& out) {
  out.reset();
  if (config_.failDevice && config_.failDevice(params)) return kErrNotAvailable;
  if (!params.windowed &&
      (params.backBufferWidth != kTargetWidth || params.backBufferHeight != kTargetHeight))
    return kErrInvalidCall;
  out = std::make_unique<Device>(params, presenter);
  return kOk;
}

}  // namespace velka::render
