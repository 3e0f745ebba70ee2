#pragma once
// Values of the fixed-function device: formats, result codes, state names and
// the plain structs that carry transforms, the light and the material. The
// numbers are those the engine and its data always used, so a state written as
// a number (render state 22 = 1) means the same here.
#include <bit>
#include <cstdint>

namespace velka::render {

// Results: 0 is success, negative values are failures.
using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kFail = static_cast<int32_t>(0x80004005);
constexpr Result kErrOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr Result kErrDeviceLost = static_cast<int32_t>(0x88760868);
constexpr Result kErrDeviceNotReset = static_cast<int32_t>(0x88760869);
constexpr Result kErrNotAvailable = static_cast<int32_t>(0x8876086A);
constexpr Result kErrInvalidCall = static_cast<int32_t>(0x8876086C);
inline bool Failed(Result r) { return r < 0; }

enum class Format : uint32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  X4R4G4B4 = 30,
  D16 = 80,
  Index16 = 101,
};

// Bytes per texel of a texture format (the two the device samples); 0 otherwise.
inline int TexelBytes(Format f) { return f == Format::A8R8G8B8 ? 4 : f == Format::A4R4G4B4 ? 2 : 0; }

enum class Pool : uint32_t { Default = 0, Managed = 1, SystemMem = 2 };
enum class ResourceType : uint32_t { Surface = 1, Texture = 3 };
constexpr uint32_t kUsageQueryFilter = 0x00020000;

// Flexible vertex format bits.
namespace fvf {
constexpr uint32_t kXyz = 0x002;
constexpr uint32_t kXyzRhw = 0x004;
constexpr uint32_t kPositionMask = 0x00E;
constexpr uint32_t kNormal = 0x010;
constexpr uint32_t kDiffuse = 0x040;
constexpr uint32_t kSpecular = 0x080;
constexpr uint32_t kTex1 = 0x100;
constexpr uint32_t kTexCountMask = 0xF00;
}  // namespace fvf

// The two vertex layouts the engine uses.
struct TransformedVertex {  // fvf::kXyzRhw | kDiffuse | kTex1, 28 bytes
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kFvfTransformed = fvf::kXyzRhw | fvf::kDiffuse | fvf::kTex1;
static_assert(sizeof(TransformedVertex) == 28);

struct LitVertex {  // fvf::kXyz | kNormal | kTex1, 32 bytes
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr uint32_t kFvfLit = fvf::kXyz | fvf::kNormal | fvf::kTex1;
static_assert(sizeof(LitVertex) == 32);

enum class RS : uint32_t {
  ZEnable = 7,
  ZWriteEnable = 14,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  ZFunc = 23,
  AlphaBlendEnable = 27,
  FogEnable = 28,
  FogColor = 34,
  FogTableMode = 35,
  FogStart = 36,
  FogEnd = 37,
  FogDensity = 38,
  TextureFactor = 60,
  Lighting = 137,
  Ambient = 139,
  FogVertexMode = 140,
};

enum class TSS : uint32_t {
  ColorOp = 1,
  ColorArg1 = 2,
  ColorArg2 = 3,
  AlphaOp = 4,
  AlphaArg1 = 5,
  AlphaArg2 = 6,
};

enum class SampState : uint32_t {
  AddressU = 1,
  AddressV = 2,
  MagFilter = 5,
  MinFilter = 6,
  MipFilter = 7,
};

enum class TransformType : uint32_t { View = 2, Projection = 3, World = 256 };
enum class Primitive : uint32_t { TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };

constexpr uint32_t kClearTarget = 1;
constexpr uint32_t kClearZBuffer = 2;

constexpr uint32_t kCullNone = 1, kCullCW = 2, kCullCCW = 3;
constexpr uint32_t kZBFalse = 0, kZBTrue = 1;

constexpr uint32_t kBlendZero = 1, kBlendOne = 2, kBlendSrcColor = 3, kBlendInvSrcColor = 4,
                   kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestAlpha = 7, kBlendInvDestAlpha = 8,
                   kBlendDestColor = 9, kBlendInvDestColor = 10;

constexpr uint32_t kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5,
                   kCmpNotEqual = 6, kCmpGreaterEqual = 7, kCmpAlways = 8;

constexpr uint32_t kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3;

// Texture-stage operations and arguments.
constexpr uint32_t kTopDisable = 1, kTopSelectArg1 = 2, kTopSelectArg2 = 3, kTopModulate = 4,
                   kTopModulate2x = 5, kTopModulate4x = 6, kTopAdd = 7;
constexpr uint32_t kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2, kTaTFactor = 3;

constexpr uint32_t kTexfNone = 0, kTexfPoint = 1, kTexfLinear = 2;
constexpr uint32_t kAddressWrap = 1, kAddressClamp = 3;

constexpr uint32_t kSwapDiscard = 1;
constexpr uint32_t kPresentFlagDeviceClip = 4;

// Float render states travel as their bit patterns.
inline uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }
inline float BitsFloat(uint32_t u) { return std::bit_cast<float>(u); }

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

// Row-vector convention: a point p transforms as p · M; m[3][0..2] is the
// translation.
struct Matrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static Matrix Identity() { return Matrix{}; }
};
Matrix Multiply(const Matrix& a, const Matrix& b);

constexpr uint32_t kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3;

struct Light {
  uint32_t type = kLightDirectional;
  ColorValue diffuse{1, 1, 1, 0};
  ColorValue specular{};
  ColorValue ambient{};
  Vector3 position{};
  Vector3 direction{0, 0, 1};
  float range = 0;
  float falloff = 0;
  float attenuation0 = 0;
  float attenuation1 = 0;
  float attenuation2 = 0;
  float theta = 0;
  float phi = 0;
};

struct Material {
  ColorValue diffuse{1, 1, 1, 1};
  ColorValue ambient{};
  ColorValue specular{};
  ColorValue emissive{};
  float power = 0;
};

struct PresentParams {
  uint32_t backBufferWidth = 0;
  uint32_t backBufferHeight = 0;
  Format backBufferFormat = Format::Unknown;
  uint32_t backBufferCount = 0;
  uint32_t swapEffect = 0;
  bool windowed = false;
  bool enableAutoDepthStencil = false;
  Format autoDepthStencilFormat = Format::Unknown;
  uint32_t flags = 0;
  uint32_t refreshRate = 0;
  uint32_t presentationInterval = 0;
};

struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  Format format = Format::Unknown;
};

struct ClearRect {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct LockedRect {
  int32_t pitch = 0;  // bytes per row
  void* bits = nullptr;
};

}  // namespace velka::render
