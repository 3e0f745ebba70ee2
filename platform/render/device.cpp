// The software device: resources, render states, clears and presentation.
// Drawing is in device_draw.cpp (the 3D pipeline) and device_quad.cpp (the
// 2D row-copy path).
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

// Row-major 4x4 product with r[i][j] = sum over k of a[i][k] * b[k][j], so a row vector v gives v
// * r == (v * a) * b.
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
      data_(AllocatePixelMemory(static_cast<size_t>(pitch_) * height)) {}

// Builds a per-row index of alpha runs. All rows' runs go into runs_, and rowRuns_ gets height + 1
// prefix offsets, so row y's runs are runs_[rowRuns_[y]] up to runs_[rowRuns_[y + 1]]. For
// example, 3 runs in row 0 and 1 in row 1 give {0, 3, 4}. summarised_ keeps the result until
// UnlockRect clears it.
void Texture::SummariseAlpha() const {
  summarised_ = true;
  runs_.clear();
  rowRuns_.assign(1, 0);
  for (int y = 0; y < height_; ++y) {
    // A4R4G4B4 texels are read with their 4-bit alpha; every other format is read as the helper's
    // other case.
    detail::AppendAlphaRuns(data_.get() + static_cast<size_t>(y) * pitch_, width_,
                            format_ == Format::A4R4G4B4, runs_);
    rowRuns_.push_back(static_cast<uint32_t>(runs_.size()));
  }
}

Texture::~Texture() {
  // LockRect keeps the device mutex held until UnlockRect, so a texture destroyed while locked
  // must drop that hold itself, or every device call sharing the mutex would block.
  if (locked_) mutex_->unlock();
}

// Takes the mutex that the device and all its resources share, and does not release it on success.
// While the bits are out, device calls and other resource locks wait.
Result Texture::LockRect(LockedRect& out) {
  mutex_->lock();
  // Already locked: release only the hold just taken, so the first LockRect's hold stays in place.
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
  // The guard's hold ends at return; the explicit unlock below releases the one LockRect left
  // behind.
  std::lock_guard guard(*mutex_);
  if (!locked_) return kErrInvalidCall;
  locked_ = false;
  // The texels may have changed through the locked pointer, so the alpha runs must be rebuilt
  // before they are used again.
  summarised_ = false;
  mutex_->unlock();  // the hold taken by LockRect
  return kOk;
}

// fvfOrFormat_ holds the vertex format for vertex buffers and the index format for index buffers.
Buffer::Buffer(std::shared_ptr<DeviceMutex> mutex, uint32_t length, uint32_t fvfOrFormat)
    : mutex_(std::move(mutex)), data_(length), fvfOrFormat_(fvfOrFormat) {}

Buffer::~Buffer() {
  if (locked_) mutex_->unlock();
}

Result Buffer::Lock(uint32_t offset, uint32_t size, void** out) {
  // A size of 0 means everything from offset to the end. The subtraction form avoids uint32
  // overflow in offset + size. For example, length 100, offset 90 and size 20 fail because 20 >
  // 10. The range check comes before the mutex is taken, so a bad range never holds it.
  if (offset > data_.size() || (size != 0 && size > data_.size() - offset)) return kErrInvalidCall;
  // As with textures, a successful lock keeps the shared device mutex held until Unlock.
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

namespace {

// One entry per pixel of the fixed render target. The colour, depth and front buffers all have
// this length.
constexpr size_t kPixels = static_cast<size_t>(kTargetWidth) * kTargetHeight;

// Reduces a frame to the colour depth of a 16-bit display and widens it back
// the way such a display shows it.
uint32_t Quantise(uint32_t p, int rbits, int gbits, int bbits) {
  // Keeps the top `bits` bits of a channel and copies them into the low bits, so full intensity
  // stays 0xFF. For 4 bits, 0xAB becomes 0xA0 and then 0xAA. For 6 bits, 0xC8 stays 0xC8 and then
  // 0xCB. For 5 bits, 0xFF becomes 0xF8 and then 0xFF.
  auto q = [](uint32_t c, int bits) {
    c &= (0xFFu << (8 - bits)) & 0xFF;
    for (int have = bits; have < 8; have += bits) c |= c >> bits;
    return c & 0xFF;
  };
  // Alpha is forced to 0xFF; each channel is reduced on its own at its own width.
  return 0xFF000000u | q((p >> 16) & 0xFF, rbits) << 16 | q((p >> 8) & 0xFF, gbits) << 8 | q(p & 0xFF, bbits);
}

}  // namespace

// Colour and front buffers start opaque black and depth starts at 1.0. ResetStates then sets depth
// testing from the parameters.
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

// Shared by construction and Reset. Every state returns to its default, the scene is left, and the
// references to the bound texture, stream and indices are dropped. The colour, depth and
// pending-clear buffers are not touched.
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
  // Tracing costs nothing unless a trace list is set. Each line is cut to 127 characters by
  // vsnprintf.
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
  // Only a single level is supported, at most 4096 on each side, in a format with a known texel
  // size. Usage and pool are not checked. out is reset first, so it is null on every failure.
  if (width == 0 || height == 0 || width > 4096 || height > 4096 || levels > 1 || TexelBytes(format) == 0)
    return kErrInvalidCall;
  // The texture shares the device mutex, which is why its LockRect blocks device calls.
  out = std::make_shared<Texture>(mutex_, format, static_cast<int>(width), static_cast<int>(height));
  return kOk;
}

Result Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                  std::shared_ptr<VertexBuffer>& out) {
  std::lock_guard guard(*mutex_);
  out.reset();
  // Length is limited to 64 MiB (64 << 20 = 67108864 bytes).
  if (length == 0 || length > (64u << 20)) return kErrInvalidCall;
  out = std::make_shared<Buffer>(mutex_, length, fvf);
  return kOk;
}

Result Device::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                 std::shared_ptr<IndexBuffer>& out) {
  std::lock_guard guard(*mutex_);
  out.reset();
  // Only 16-bit index buffers are accepted.
  if (length == 0 || length > (64u << 20) || format != Format::Index16) return kErrInvalidCall;
  out = std::make_shared<Buffer>(mutex_, length, static_cast<uint32_t>(format));
  return kOk;
}

// Simulates device loss. The next `checks` calls to TestCooperativeLevel report lost; after that
// they report not-reset until a Reset succeeds. A negative count acts as 0.
void Device::MakeLost(int checks) {
  std::lock_guard guard(*mutex_);
  lostChecks_ = checks > 0 ? checks : 0;
  notReset_ = true;
}

Result Device::TestCooperativeLevel() {
  std::lock_guard guard(*mutex_);
  // For example, checks = 2 gives Lost, Lost, then NotReset on every call until Reset.
  if (lostChecks_ > 0) {
    --lostChecks_;
    return kErrDeviceLost;
  }
  return notReset_ ? kErrDeviceNotReset : kOk;
}

Result Device::Reset(const PresentParams& params) {
  std::lock_guard guard(*mutex_);
  Trace("Reset");
  // Reset is refused while loss checks remain. Each entry in failResets_ makes one Reset fail:
  // with failResets_ = 1, the first Reset fails and the next succeeds.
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
  // Scenes do not nest: a BeginScene without an EndScene in between, or an EndScene without a
  // scene, is an invalid call.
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
  // A lost device ignores clears but still reports success.
  if (!Usable()) return kOk;
  ClearRect whole{0, 0, kTargetWidth, kTargetHeight};
  // No rectangles means the whole target.
  if (rectCount == 0 || rects == nullptr) {
    rects = &whole;
    rectCount = 1;
  }
  const bool full = rectCount == 1 && rects[0].x1 <= 0 && rects[0].y1 <= 0 && rects[0].x2 >= kTargetWidth &&
                    rects[0].y2 >= kTargetHeight;
  // A full depth clear to the same value as the last full depth clear is skipped. For example, two
  // Clear(ZBuffer, 1.0) calls over the whole target fill depth once. depthUniform_ only says the
  // last depth clear was full.
  if ((flags & kClearZBuffer) && full && depthUniform_ && depthValue_ == z) flags &= ~kClearZBuffer;
  if (flags & kClearZBuffer) {
    depthUniform_ = full;
    depthValue_ = z;
  }
  // A full colour clear is deferred. Every row's pending span becomes [0, width), and pixels are
  // filled only when ResolveRow or ResolveClear runs, or not at all where CoverRow says drawing
  // will overwrite them.
  if ((flags & kClearTarget) && full) {
    pending_.assign(kTargetHeight, PendingSpan{0, kTargetWidth});
    clearPending_ = true;
    clearColour_ = color;
    flags &= ~kClearTarget;
  } else if (flags & kClearTarget) {
    // A partial colour clear must land after any deferred full clear. Resolving first keeps that
    // order; otherwise the later fill would paint over it.
    ResolveClear();
  }
  // The loop stops at once when both flags were dropped above: the colour clear was deferred and
  // the depth clear was skipped.
  for (uint32_t i = 0; i < rectCount && (flags & (kClearTarget | kClearZBuffer)); ++i) {
    // Rectangles are clipped to the target. One that is empty or fully outside fails x1 < x2 and
    // changes nothing.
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

void Device::ResolveRow(int y) {
  // Fills what is left of row y's pending span with the clear colour. It then marks the row as
  // done with an empty span (from = to = 0).
  PendingSpan& p = pending_[static_cast<size_t>(y)];
  if (p.from >= p.to) return;
  uint32_t* row = color_.data() + static_cast<size_t>(y) * kTargetWidth;
  std::fill(row + p.from, row + p.to, clearColour_);
  p.from = p.to = 0;
}

void Device::ResolveClear() {
  // Must run before anything reads color_. BackBuffer, Present and partial clears call it.
  if (!clearPending_) return;
  for (int y = 0; y < kTargetHeight; ++y) ResolveRow(y);
  clearPending_ = false;
}

// Shrinks row y's pending span by [x0, x1), pixels the caller will overwrite, so they never need
// the clear. Each row has only one span. For example, pending [0, 640) covered by [100, 200) fills
// 0..100 now and leaves [200, 640).
void Device::CoverRow(int y, int x0, int x1) {
  PendingSpan& p = pending_[static_cast<size_t>(y)];
  if (x1 <= p.from || x0 >= p.to) return;
  if (x0 <= p.from) {
    // Covering the left end moves from to x1. The min with to turns a fully covered span into an
    // empty one.
    p.from = std::min(x1, p.to);
  } else if (x1 >= p.to) {
    p.to = x0;
  } else {  // a hole in the middle: the left part gets its clear now
    uint32_t* row = color_.data() + static_cast<size_t>(y) * kTargetWidth;
    std::fill(row + p.from, row + x0, clearColour_);
    p.from = x1;
  }
}

// The pending clear is applied first. The lock only guards that step; the returned pointer is used
// after it is released.
const uint32_t* Device::BackBuffer() {
  std::lock_guard guard(*mutex_);
  ResolveClear();
  return color_.data();
}

Result Device::Present() {
  std::lock_guard guard(*mutex_);
  Trace("Present");
  if (!Usable()) return kErrDeviceLost;
  ResolveClear();
  int bits[3] = {8, 8, 8};
  // Windowed devices always present at 8-8-8. Fullscreen 16-bit back-buffer formats set the
  // channel widths used to reduce the picture.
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
  // The back buffer becomes the front one: the swap is discarding, so what
  // the back buffer holds afterwards is undefined (the old front picture).
  // Alpha bytes stay as they are; whoever reads the front buffer makes it opaque.
  front_.swap(color_);
  // Every 16-bit case listed has red below 8 bits, so checking red alone finds every reduced
  // format.
  if (bits[0] != 8)
    for (uint32_t& p : front_) p = Quantise(p, bits[0], bits[1], bits[2]);
  // Without a presenter, the frame only changes the front buffer that GetFrontBufferData reads.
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
  // Windowed mode, or an unknown back-buffer format, reports X8R8G8B8; fullscreen reports the
  // back-buffer format.
  out.format = params_.windowed || params_.backBufferFormat == Format::Unknown ? Format::X8R8G8B8
                                                                               : params_.backBufferFormat;
  return kOk;
}

Result Device::GetFrontBufferData(uint32_t* out, int strideWords) {
  std::lock_guard guard(*mutex_);
  // The stride is counted in 32-bit words and must hold a full row. Argument errors are reported
  // even when the device is lost.
  if (!out || strideWords < kTargetWidth) return kErrInvalidCall;
  if (!Usable()) return kErrDeviceLost;
  // Each row is copied opaque, because Present leaves the alpha bytes as rendered.
  for (int y = 0; y < kTargetHeight; ++y)
    platform::CopyOpaque(out + static_cast<size_t>(y) * strideWords,
                         front_.data() + static_cast<size_t>(y) * kTargetWidth, kTargetWidth);
  return kOk;
}

Result Device::SetRenderState(RS state, uint32_t value) {
  std::lock_guard guard(*mutex_);
  // Values are stored as given, except that fog start, end and density arrive as float bit
  // patterns. Unknown states return an invalid call.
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
  // Any state not listed reads as 0.
  return 0;
}

Result Device::SetTextureStageState(uint32_t stage, TSS state, uint32_t value) {
  std::lock_guard guard(*mutex_);
  Trace("SetTextureStageState %u %u %u", stage, static_cast<uint32_t>(state), value);
  // Other stages return success before the switch, so even an unknown state is accepted for them.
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
  // Only sampler 0 is stored; other samplers are accepted and ignored, whatever the state.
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
  // Only world, view and projection are kept; any other type is an invalid call.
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
  // Light index 0 is the only one; any other index is an invalid call.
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
  // Only stage 0 holds a texture. The device keeps a shared reference until the texture is
  // replaced, Reset is called or the device is destroyed.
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
  // Only stream 0 is accepted. Offset and stride are stored without checks against the buffer.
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

// --- the adapter ---------------------------------------------------------------

std::unique_ptr<Adapter> Adapter::Create(const AdapterConfig& config) {
  // failCreate makes Create return null, so the no-adapter path can be exercised.
  if (config.failCreate) return nullptr;
  return std::make_unique<Adapter>(config);
}

Result Adapter::GetAdapterDisplayMode(DisplayMode& out) const {
  out.width = kTargetWidth;
  out.height = kTargetHeight;
  // A desktop deeper than 16 bits reports X8R8G8B8, otherwise R5G6B5. For example, 32 gives
  // X8R8G8B8 and 16 gives R5G6B5.
  out.format = config_.desktopBits > 16 ? Format::X8R8G8B8 : Format::R5G6B5;
  return kOk;
}

Result Adapter::CheckDeviceType(Format display, Format backBuffer, bool windowed) const {
  const auto& list = windowed ? config_.windowedFormats : config_.fullscreenFormats;
  // Display and back-buffer formats must match, except that windowed mode accepts an unknown back
  // buffer. The display format must then be in the list for the mode.
  if (display != backBuffer && !(windowed && backBuffer == Format::Unknown)) return kErrNotAvailable;
  return std::find(list.begin(), list.end(), display) != list.end() ? kOk : kErrNotAvailable;
}

Result Adapter::CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type,
                                  Format format) const {
  // Only texture queries are answered. The filter usage bit selects the filterable list instead of
  // the plain texture list.
  if (adapterFormat == Format::Unknown || type != ResourceType::Texture) return kErrInvalidCall;
  const auto& list = (usage & kUsageQueryFilter) ? config_.filterableFormats : config_.textureFormats;
  return std::find(list.begin(), list.end(), format) != list.end() ? kOk : kErrNotAvailable;
}

Result Adapter::CreateDevice(PresentParams& params, platform::IPresenter* presenter,
                             std::unique_ptr<Device>& out) {
  out.reset();
  // The failDevice hook can veto creation based on the requested parameters.
  if (config_.failDevice && config_.failDevice(params)) return kErrNotAvailable;
  // Fullscreen needs a back buffer of exactly the target size; windowed parameters are not
  // size-checked.
  if (!params.windowed &&
      (params.backBufferWidth != kTargetWidth || params.backBufferHeight != kTargetHeight))
    return kErrInvalidCall;
  out = std::make_unique<Device>(params, presenter);
  return kOk;
}

}  // namespace velka::render
