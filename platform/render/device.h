#pragma once
// A small fixed-function device drawn in software: textures, vertex and index
// buffers, render, texture-stage and sampler states, transforms, one light and
// a material, vertex fog, a depth buffer, clears, presentation and a copy of
// the presented frame. It behaves like the hardware of its era: pixel centres
// on integer coordinates, a top-left fill rule, wrap addressing, 4-bit texel
// channels widened by replication, per-vertex lighting and fog.
//
// Thread safety: every call takes the device's lock, a recursive mutex shared
// with the device's resources. A locked texture or vertex buffer holds the lock
// until it is unlocked, so a frame being composed never sees a half-written
// texture (movie frames arrive from the decoder thread). Guard() holds the lock
// across several calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/render/types.h"
#include "platform/render/pixel_memory.h"

namespace velka::platform {
class IPresenter;
}

namespace velka::render {

using DeviceMutex = std::recursive_mutex;

// --- resources ------------------------------------------------------------

class Texture {
 public:
  Texture(std::shared_ptr<DeviceMutex> mutex, Format format, int width, int height);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  Format GetFormat() const { return format_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }

  // Locks level 0, the whole texture. The device's lock is held until
  // UnlockRect; locking twice fails.
  Result LockRect(LockedRect& out);
  Result UnlockRect();

  // The texels, for the rasterizer (the caller holds the device lock).
  const uint8_t* Data() const { return data_.get(); }
  // Row y's runs of clear, opaque and mixed texels (kernels.h), summarised
  // the first time they are asked for after the texture was created or last
  // unlocked (the caller holds the device lock): a texture written several
  // times a frame, or never drawn blended, is not scanned for nothing.
  std::span<const uint32_t> AlphaRuns(int y) const {
    if (!summarised_) SummariseAlpha();
    return {runs_.data() + rowRuns_[y], runs_.data() + rowRuns_[y + 1]};
  }

 private:
  void SummariseAlpha() const;

  std::shared_ptr<DeviceMutex> mutex_;
  Format format_;
  int width_;
  int height_;
  int pitch_;
  PixelMemory data_;
  bool locked_ = false;
  mutable bool summarised_ = false;
  mutable std::vector<uint32_t> runs_;
  mutable std::vector<uint32_t> rowRuns_;  // index in runs_ of each row's first run, and the end
};

// Vertex and index buffers share one shape: bytes with lock and unlock.
class Buffer {
 public:
  Buffer(std::shared_ptr<DeviceMutex> mutex, uint32_t length, uint32_t fvfOrFormat);
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  uint32_t Length() const { return static_cast<uint32_t>(data_.size()); }
  uint32_t Fvf() const { return fvfOrFormat_; }
  // Whole buffer when offset and size are 0.
  Result Lock(uint32_t offset, uint32_t size, void** out);
  Result Unlock();
  const uint8_t* Data() const { return data_.data(); }

 private:
  std::shared_ptr<DeviceMutex> mutex_;
  std::vector<uint8_t> data_;
  uint32_t fvfOrFormat_;
  bool locked_ = false;
};
using VertexBuffer = Buffer;
using IndexBuffer = Buffer;

// --- state in value structs, defaults as the old API had them --------------

struct RenderStates {
  uint32_t zEnable = kZBTrue;  // kZBFalse when the device has no depth buffer
  uint32_t zWriteEnable = 1;
  uint32_t zFunc = kCmpLessEqual;
  uint32_t srcBlend = kBlendOne;
  uint32_t destBlend = kBlendZero;
  uint32_t cullMode = kCullCCW;
  uint32_t alphaBlendEnable = 0;
  uint32_t fogEnable = 0;
  uint32_t fogColor = 0;
  uint32_t fogTableMode = kFogNone;
  uint32_t fogVertexMode = kFogNone;
  float fogStart = 0.0f;
  float fogEnd = 1.0f;
  float fogDensity = 1.0f;
  uint32_t textureFactor = 0xFFFFFFFF;
  uint32_t lighting = 1;
  uint32_t ambient = 0;
};

struct TextureStageStates {
  uint32_t colorOp = kTopModulate;
  uint32_t colorArg1 = kTaTexture;
  uint32_t colorArg2 = kTaCurrent;
  uint32_t alphaOp = kTopSelectArg1;
  uint32_t alphaArg1 = kTaTexture;
  uint32_t alphaArg2 = kTaCurrent;
};

struct SamplerStates {
  uint32_t addressU = kAddressWrap;
  uint32_t addressV = kAddressWrap;
  uint32_t magFilter = kTexfPoint;
  uint32_t minFilter = kTexfPoint;
  uint32_t mipFilter = kTexfNone;
};

struct TransformStates {
  Matrix world;
  Matrix view;
  Matrix projection;
};

// --- the device -----------------------------------------------------------

constexpr int kTargetWidth = 800;
constexpr int kTargetHeight = 600;

class Device {
 public:
  Device(const PresentParams& params, platform::IPresenter* presenter);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Holds the device lock for a sequence of calls.
  std::unique_lock<DeviceMutex> Guard() { return std::unique_lock<DeviceMutex>(*mutex_); }

  // --- resources ---
  Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                       Pool pool, std::shared_ptr<Texture>& out);
  Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                            std::shared_ptr<VertexBuffer>& out);
  Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                           std::shared_ptr<IndexBuffer>& out);

  // --- device state ---
  Result TestCooperativeLevel();
  Result Reset(const PresentParams& params);
  Result BeginScene();
  Result EndScene();
  // Clears the rectangles (all of the target when rectCount is 0).
  Result Clear(uint32_t rectCount, const ClearRect* rects, uint32_t flags, uint32_t color, float z,
               uint32_t stencil);
  Result Present();
  // The device's own cursor; there is none to show here, the flag is kept.
  void ShowCursor(bool show);
  Result GetDisplayMode(DisplayMode& out);
  // Copies the last presented frame, 0xFFRRGGBB, `strideWords` words a row.
  Result GetFrontBufferData(uint32_t* out, int strideWords);

  Result SetRenderState(RS state, uint32_t value);
  uint32_t GetRenderState(RS state);
  Result SetTextureStageState(uint32_t stage, TSS state, uint32_t value);
  Result SetSamplerState(uint32_t sampler, SampState state, uint32_t value);
  Result SetTransform(TransformType type, const Matrix& m);
  Result SetLight(uint32_t index, const Light& light);
  Result LightEnable(uint32_t index, bool enable);
  Result SetMaterial(const Material& material);
  Result SetTexture(uint32_t stage, std::shared_ptr<Texture> texture);
  Result SetFVF(uint32_t fvf);
  Result SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer, uint32_t offset,
                         uint32_t stride);
  Result SetIndices(std::shared_ptr<IndexBuffer> buffer);

  Result DrawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount);
  Result DrawIndexedPrimitive(Primitive type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                              uint32_t startIndex, uint32_t primitiveCount);
  // Draws from memory (tests and tools).
  Result DrawPrimitiveUP(Primitive type, uint32_t primitiveCount, const void* vertices, uint32_t stride);

  // --- read-outs ---
  const RenderStates& GetRenderStates() const { return rs_; }
  const TextureStageStates& GetStageStates() const { return tss_; }
  const SamplerStates& GetSamplerStates() const { return ss_; }
  const PresentParams& GetPresentParams() const { return params_; }
  bool CursorShown() const { return cursorShown_; }
  // The frame being drawn, 0x??RRGGBB (alpha is not kept).
  const uint32_t* BackBuffer();
  // The last frame presented, 0x??RRGGBB (the back buffer holds an older
  // one after Present).
  const uint32_t* FrontBuffer() const { return front_.data(); }
  const float* DepthBuffer() const { return depth_.data(); }

  // --- for tests ---
  // The next `checks` TestCooperativeLevel calls answer "lost"; after them the
  // device answers "not reset" until Reset succeeds.
  void MakeLost(int checks);
  // The next `count` Reset calls fail.
  void FailResets(int count) { failResets_ = count; }
  // Records every call by name ("Clear", "SetRenderState 22 1", ...).
  void SetTrace(std::vector<std::string>* trace) { trace_ = trace; }
  // Number of draws that took the axis-aligned copy path.
  uint64_t FastPathDraws() const { return fastDraws_; }
  // Turns the axis-aligned copy path off (tests compare it with the general path).
  void SetFastPathsEnabled(bool on) { fastPaths_ = on; }

 private:
  // A vertex after transform and lighting: clip-space position (or screen
  // position for pre-transformed vertices), colour 0..255, texture coordinates
  // and the fog factor (1 = no fog).
  struct ProcessedVertex {
    float x, y, z, w;
    float r, g, b, a;
    float u, v;
    float fog;
  };
  void Trace(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void ResetStates();
  bool Usable() const { return lostChecks_ == 0 && !notReset_; }
  Result Draw(Primitive type, uint32_t primitiveCount, const uint8_t* vertices, uint32_t stride, uint32_t fvf,
              const uint16_t* indices, int32_t baseVertex, uint32_t vertexCount);
  bool TryFastQuad(const uint8_t* vertices, uint32_t stride, uint32_t fvf);
  // A full clear of the colour target is written lazily: each row keeps the
  // columns still waiting for the clear colour, and opaque quads that cover
  // them take them off, so a frame whose first layer is opaque is not written
  // twice. Anything else that reads or blends into the target writes the
  // waiting columns first.
  void ResolveClear();
  void ResolveRow(int y);
  // Columns [x0, x1) of row y are about to be overwritten with opaque pixels.
  void CoverRow(int y, int x0, int x1);
  // Columns [x0, x1) of row y all still wait for the clear colour.
  bool PendingCovers(int y, int x0, int x1) const {
    const PendingSpan& p = pending_[static_cast<size_t>(y)];
    return p.from <= x0 && x1 <= p.to;
  }
  void ProcessVertices(const uint8_t* vertices, uint32_t stride, uint32_t fvf, uint32_t count,
                       std::vector<ProcessedVertex>& out);
  void DrawTriangle(const ProcessedVertex& a, const ProcessedVertex& b, const ProcessedVertex& c, bool odd,
                    bool transformed);

  std::shared_ptr<DeviceMutex> mutex_;
  std::vector<ProcessedVertex> scratch_;  // transformed vertices of the current draw
  PresentParams params_;
  platform::IPresenter* presenter_;
  PixelArray<uint32_t> color_;
  struct PendingSpan {
    int from = 0, to = 0;
  };
  std::vector<PendingSpan> pending_;  // per row: columns still to get clearColour_
  bool clearPending_ = false;         // some row may have pending columns
  uint32_t clearColour_ = 0;
  PixelArray<float> depth_;
  // The depth buffer holds one value everywhere (nothing wrote depth since
  // the last clear to it): clearing it to that value again is skipped.
  bool depthUniform_ = true;
  float depthValue_ = 1.0f;
  PixelArray<uint32_t> front_;

  RenderStates rs_;
  TextureStageStates tss_;
  SamplerStates ss_;
  TransformStates transforms_;
  Light light_;
  bool lightEnabled_ = false;
  Material material_;
  std::shared_ptr<Texture> texture_;
  uint32_t fvf_ = 0;
  std::shared_ptr<VertexBuffer> stream_;
  uint32_t streamOffset_ = 0;
  uint32_t streamStride_ = 0;
  std::shared_ptr<IndexBuffer> indices_;
  bool inScene_ = false;
  bool cursorShown_ = true;

  int lostChecks_ = 0;
  bool notReset_ = false;
  int failResets_ = 0;
  std::vector<std::string>* trace_ = nullptr;
  bool fastPaths_ = true;
  uint64_t fastDraws_ = 0;
};

// --- the adapter (the object that checks formats and creates the device) ---

// What the adapter supports. Tests change it to drive the format selection
// and the creation retries.
struct AdapterConfig {
  int desktopBits = 32;
  // Display formats a device can be created with, in a window and full screen.
  std::vector<Format> windowedFormats{Format::X8R8G8B8, Format::R5G6B5};
  std::vector<Format> fullscreenFormats{Format::X8R8G8B8, Format::A8R8G8B8, Format::R5G6B5,  Format::X1R5G5B5,
                                        Format::A1R5G5B5, Format::X4R4G4B4, Format::A4R4G4B4};
  std::vector<Format> textureFormats{Format::A8R8G8B8, Format::A4R4G4B4};
  std::vector<Format> filterableFormats{Format::A8R8G8B8, Format::A4R4G4B4};
  // The adapter object cannot be created at all.
  bool failCreate = false;
  // Asked before each device creation; true makes that creation fail.
  std::function<bool(const PresentParams&)> failDevice;
};

class Adapter {
 public:
  // Null when the configuration says the adapter cannot be created.
  static std::unique_ptr<Adapter> Create(const AdapterConfig& config);
  explicit Adapter(const AdapterConfig& config) : config_(config) {}

  Result GetAdapterDisplayMode(DisplayMode& out) const;
  Result CheckDeviceType(Format display, Format backBuffer, bool windowed) const;
  Result CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type, Format format) const;
  Result CreateDevice(PresentParams& params, platform::IPresenter* presenter, std::unique_ptr<Device>& out);
  const AdapterConfig& Config() const { return config_; }

 private:
  AdapterConfig config_;
};

}  // namespace velka::render
