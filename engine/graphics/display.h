#pragma once
// CDisplay: the adapter object and the one device everything is drawn with.
// It chooses the display and texture formats, creates the device (retrying
// with one back buffer), brings a lost device back, presents, keeps the mouse
// cursor visible and composes every frame: clear, the dungeon view, the layer
// windows, present.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/render/device.h"

namespace velka {

namespace platform {
class IHost;
}
class IErrorReporter;

class CDisplay {
 public:
  CDisplay() = default;
  ~CDisplay() { Release(); }
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  // --- fields ---
  std::unique_ptr<render::Adapter> direct3d;
  std::unique_ptr<render::Device> device;
  render::Format adapterFormat = render::Format::Unknown;
  render::Format textureFormat = render::Format::Unknown;
  render::PresentParams presentParams;

  // What the adapter supports; tests change it before CreateDirect3D.
  render::AdapterConfig adapterConfig;

  // The two parts of a frame drawn by other services: the dungeon view, then
  // every layer window in layer order. Empty hooks draw nothing.
  std::function<void()> drawDungeon;
  std::function<void()> drawLayers;

  // The host (window, cursor, presenter, sleeping) and the engine's slot of the
  // error reporter; both may be null (tests without a window).
  void Bind(platform::IHost* host, IErrorReporter* reporter);

  // 0, or 1 when the adapter object cannot be created.
  int CreateDirect3D();
  // Chooses adapterFormat and textureFormat; false when no format fits.
  bool SelectFormats(bool windowed, bool fullColour);
  // 0; 1 no usable format; 2 the windowed device, 3 the full-screen device
  // could not be created.
  int CreateDevice(bool windowed, bool fullColour);
  // Brings a lost device back; true when it can be used. Gives up after 50
  // checks 100 ms apart.
  bool Restore();
  render::Result Present();
  // Sets a sampler state when the texture format can be filtered; 1 when it
  // cannot (nothing set).
  render::Result SetFilteredSamplerState(render::SampState state, uint32_t value);
  void Release();
  void ShowArrowCursor();

  // Whether the device can be drawn with now (its cooperative-level test).
  bool Usable();
  // The frame: clear, states, the dungeon view, states off, the layer
  // windows, present. The device lock is held throughout.
  void Compose();
  // Usable() then Compose(); false when nothing was drawn.
  bool DrawFrame();

  // Holds the device lock (no-op guard without a device).
  std::unique_lock<render::DeviceMutex> Lock();

  // "まだ作ってない" through the error reporter, for unsupported pixel work.
  void ReportNotImplemented();

 private:
  platform::IHost* host_ = nullptr;
  IErrorReporter* reporter_ = nullptr;
};

}  // namespace velka
