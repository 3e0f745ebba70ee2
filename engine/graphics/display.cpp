/*
 * Owns the adapter object and the single device, and composes each frame. CreateDirect3D must run
 * before CreateDevice, which calls SelectFormats to fix adapterFormat and textureFormat and then
 * creates the device from presentParams. Restore later resets a lost device with those same
 * presentParams. Compose holds the device lock while it clears, sets blending and texture-stage
 * states, calls drawDungeon, turns depth, lighting and fog off, calls drawLayers and presents. The
 * host and reporter from Bind are optional, and each use checks them.
 */
#include "engine/graphics/display.h"

#include "engine/core/error.h"
#include "platform/host.h"

namespace velka {

using render::Format;

namespace {

// Display formats tried in order, full screen.
constexpr Format kFullColourFormats[] = {Format::X8R8G8B8, Format::A8R8G8B8, Format::R8G8B8};
constexpr Format k16BitFormats[] = {Format::R5G6B5, Format::X1R5G5B5, Format::A1R5G5B5, Format::X4R4G4B4,
                                    Format::A4R4G4B4};
// With a host, Restore pauses at most 50 × 100 ms, about five seconds; without a host it retries
// with no pause.
constexpr int kRestoreTries = 50;
constexpr uint32_t kRestorePauseMs = 100;

}  // namespace

void CDisplay::Bind(platform::IHost* host, IErrorReporter* reporter) {
  host_ = host;
  reporter_ = reporter;
}

int CDisplay::CreateDirect3D() {
  // A copy is used, so adapterConfig keeps its own desktopBits while the host's value wins for the
  // adapter.
  render::AdapterConfig config = adapterConfig;
  if (host_) config.desktopBits = host_->DesktopBits();
  direct3d = render::Adapter::Create(config);
  return direct3d ? 0 : 1;
}

bool CDisplay::SelectFormats(bool windowed, bool fullColour) {
  // This is reset first, so a false return for lack of a fitting format leaves it Unknown.
  adapterFormat = Format::Unknown;
  if (!direct3d) return false;
  std::vector<Format> candidates;
  // A window tries only the current desktop mode. Full screen tries its list in order, and the
  // first format passing CheckDeviceType wins.
  if (windowed) {
    render::DisplayMode mode;
    if (!render::Failed(direct3d->GetAdapterDisplayMode(mode))) candidates.push_back(mode.format);
  } else if (fullColour) {
    candidates.assign(std::begin(kFullColourFormats), std::end(kFullColourFormats));
  } else {
    candidates.assign(std::begin(k16BitFormats), std::end(k16BitFormats));
  }
  for (Format f : candidates) {
    if (!render::Failed(direct3d->CheckDeviceType(f, f, windowed))) {
      adapterFormat = f;
      break;
    }
  }
  if (adapterFormat == Format::Unknown) return false;

  // In a window the texture format follows the desktop's colour depth.
  if (windowed) {
    int bits = host_ ? host_->DesktopBits() : direct3d->Config().desktopBits;
    // For example, a 32-bit desktop gives A8R8G8B8 and a 16-bit one gives A4R4G4B4.
    textureFormat = bits > 16 ? Format::A8R8G8B8 : Format::A4R4G4B4;
  } else {
    textureFormat = fullColour ? Format::A8R8G8B8 : Format::A4R4G4B4;
  }
  // Both formats stay set even when this texture check fails.
  return !render::Failed(
      direct3d->CheckDeviceFormat(adapterFormat, 0, render::ResourceType::Texture, textureFormat));
}

int CDisplay::CreateDevice(bool windowed, bool fullColour) {
  if (!SelectFormats(windowed, fullColour)) return 1;
  // presentParams is rebuilt on each call, and Restore reuses this exact value.
  presentParams = render::PresentParams{};
  presentParams.backBufferCount = 2;
  presentParams.swapEffect = render::kSwapDiscard;
  presentParams.enableAutoDepthStencil = true;
  presentParams.autoDepthStencilFormat = Format::D16;
  presentParams.flags = render::kPresentFlagDeviceClip;
  if (windowed) {
    presentParams.windowed = true;
    presentParams.backBufferFormat = Format::Unknown;
  } else {
    presentParams.windowed = false;
    presentParams.backBufferWidth = render::kTargetWidth;
    presentParams.backBufferHeight = render::kTargetHeight;
    presentParams.backBufferFormat = adapterFormat;
  }
  device.reset();
  platform::IPresenter* presenter = host_ ? &host_->Presenter() : nullptr;
  if (render::Failed(direct3d->CreateDevice(presentParams, presenter, device))) {
    // If two back buffers fail, one more attempt is made with a single back buffer. The result
    // code then tells which mode failed.
    presentParams.backBufferCount = 1;
    if (render::Failed(direct3d->CreateDevice(presentParams, presenter, device))) return windowed ? 2 : 3;
  }
  return 0;
}

bool CDisplay::Restore() {
  // With no device there is nothing to restore, so this counts as success.
  if (!device) return true;
  for (int i = 0; i < kRestoreTries; ++i) {
    render::Result r = device->TestCooperativeLevel();
    if (!render::Failed(r)) return true;
    // Reset is attempted only when the test reports the device is not reset; other failures just
    // wait and test again.
    if (r == render::kErrDeviceNotReset && !render::Failed(device->Reset(presentParams))) return true;
    if (host_) host_->SleepMs(kRestorePauseMs);
  }
  return false;
}

render::Result CDisplay::Present() {
  if (!device) return render::kErrInvalidCall;
  render::Result r = device->Present();
  // The cursor is shown after each present, even a failed one.
  device->ShowCursor(true);
  return r;
}

render::Result CDisplay::SetFilteredSamplerState(render::SampState state, uint32_t value) {
  if (!device || !direct3d) return render::kErrInvalidCall;
  render::Result r = direct3d->CheckDeviceFormat(adapterFormat, render::kUsageQueryFilter,
                                                 render::ResourceType::Texture, textureFormat);
  // Lack of filter support answers 1 with nothing set; other failures pass through.
  if (r == render::kErrNotAvailable) return 1;
  if (render::Failed(r)) return r;
  return device->SetSamplerState(0, state, value);
}

void CDisplay::Release() {
  // The device is released before the adapter it came from.
  device.reset();
  direct3d.reset();
}

void CDisplay::ShowArrowCursor() {
  // The host keeps a display count and shows the cursor while it is 0 or more.
  // Show until the count is no longer negative: stopping at the first nonzero
  // count would leave the cursor hidden at -2, -3, ...
  if (!host_) return;
  while (host_->ShowCursor(true) < 0) {
  }
}

bool CDisplay::Usable() { return device && !render::Failed(device->TestCooperativeLevel()); }

bool CDisplay::DrawFrame() {
  if (!device) return false;
  auto guard = device->Guard();
  // Compose locks again inside this guard, so the device mutex is entered twice on one thread.
  if (!Usable()) return false;
  Compose();
  return true;
}

void CDisplay::Compose() {
  if (!device) return;
  auto guard = device->Guard();
  using render::RS;
  using render::TSS;
  render::Device& d = *device;
  // The cursor stays hidden while the scene is drawn and is shown again after presenting.
  d.ShowCursor(false);
  // Clears to opaque black with depth 1.0.
  d.Clear(0, nullptr, render::kClearTarget | render::kClearZBuffer, 0xFF000000u, 1.0f, 0);
  d.BeginScene();
  d.SetRenderState(RS::CullMode, render::kCullNone);
  d.SetRenderState(RS::SrcBlend, render::kBlendSrcAlpha);
  d.SetRenderState(RS::DestBlend, render::kBlendInvSrcAlpha);
  d.SetTextureStageState(0, TSS::ColorArg1, render::kTaTexture);
  d.SetTextureStageState(0, TSS::ColorArg2, render::kTaDiffuse);
  d.SetTextureStageState(0, TSS::ColorOp, render::kTopModulate);
  d.SetTextureStageState(0, TSS::AlphaArg1, render::kTaTexture);
  d.SetTextureStageState(0, TSS::AlphaArg2, render::kTaDiffuse);
  d.SetTextureStageState(0, TSS::AlphaOp, render::kTopModulate);
  if (drawDungeon) drawDungeon();
  // Depth, lighting and fog are switched off only for the layer windows drawn after the dungeon
  // view.
  d.SetRenderState(RS::ZEnable, render::kZBFalse);
  d.SetRenderState(RS::Lighting, 0);
  d.SetRenderState(RS::FogEnable, 0);
  if (drawLayers) drawLayers();
  d.EndScene();
  Present();
  d.ShowCursor(true);
}

std::unique_lock<render::DeviceMutex> CDisplay::Lock() {
  // Without a device this returns an empty guard that locks nothing.
  if (!device) return {};
  return device->Guard();
}

void CDisplay::ReportNotImplemented() {
  if (reporter_) reporter_->ReportNotImplemented();
}

}  // namespace velka
