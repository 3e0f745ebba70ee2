// CDisplay: format selection, device creation and its retries, the mode
// negotiation with creation failures, restoring a lost device, the frame's
// order and its presentation.
#include "engine/graphics/display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics/texture.h"
#include "engine/shell/app.h"
#include "engine/shell/services.h"
#include "platform/virtual/virtual_host.h"

namespace velka {
namespace {

using render::Format;

// Depth test used to route device failures by the back buffer's format in the negotiation cases.
bool Is16Bit(Format f) {
  return f == Format::R5G6B5 || f == Format::X1R5G5B5 || f == Format::A1R5G5B5 || f == Format::X4R4G4B4 ||
         f == Format::A4R4G4B4;
}

// Each case gives the adapter's desktop depth and, where not empty, its full-screen format list,
// followed by the formats SelectFormats must choose.
TEST(DisplayFormatTest, SelectionPerMode) {
  struct Case {
    const char* name;
    bool windowed, fullColour;
    int desktopBits;
    std::vector<Format> fullscreenFormats;
    bool ok;
    Format adapter, texture;
  } cases[] = {
      {"window on a 32-bit desktop", true, true, 32, {}, true, Format::X8R8G8B8, Format::A8R8G8B8},
      {"window on a 16-bit desktop", true, true, 16, {}, true, Format::R5G6B5, Format::A4R4G4B4},
      {"window ignores the colour wish", true, false, 32, {}, true, Format::X8R8G8B8, Format::A8R8G8B8},
      {"full colour", false, true, 32, {}, true, Format::X8R8G8B8, Format::A8R8G8B8},
      {"16-bit", false, false, 32, {}, true, Format::R5G6B5, Format::A4R4G4B4},
      {"full colour, second candidate",
       false,
       true,
       32,
       {Format::A8R8G8B8, Format::R5G6B5},
       true,
       Format::A8R8G8B8,
       Format::A8R8G8B8},
      {"16-bit, last candidate",
       false,
       false,
       32,
       {Format::X8R8G8B8, Format::A4R4G4B4},
       true,
       Format::A4R4G4B4,
       Format::A4R4G4B4},
      {"full colour, none", false, true, 32, {Format::R5G6B5}, false, Format::Unknown, Format::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDisplay d;
    d.adapterConfig.desktopBits = c.desktopBits;
    // An empty list keeps the adapter's own default list.
    if (!c.fullscreenFormats.empty()) d.adapterConfig.fullscreenFormats = c.fullscreenFormats;
    ASSERT_EQ(d.CreateDirect3D(), 0);
    // Windowed modes follow the desktop depth and ignore fullColour. Full-screen modes take the
    // first listed format of the wanted depth; for example, {X8R8G8B8, A4R4G4B4} gives A4R4G4B4
    // for 16-bit.
    EXPECT_EQ(d.SelectFormats(c.windowed, c.fullColour), c.ok);
    // adapterFormat is checked on failure too, where it must be Unknown; the texture format is
    // checked only after success.
    EXPECT_EQ(d.adapterFormat, c.adapter);
    if (c.ok) {
      EXPECT_EQ(d.textureFormat, c.texture);
    }
  }
  // A texture format the adapter cannot make fails the selection.
  CDisplay d;
  // Only A8R8G8B8 textures are allowed. A 16-bit full screen picks R5G6B5 as the adapter format
  // but finds no texture format to match, so both selection and device creation fail.
  d.adapterConfig.textureFormats = {Format::A8R8G8B8};
  ASSERT_EQ(d.CreateDirect3D(), 0);
  EXPECT_FALSE(d.SelectFormats(false, false));
  EXPECT_EQ(d.adapterFormat, Format::R5G6B5);
  EXPECT_EQ(d.CreateDevice(false, false), 1);
}

TEST(DisplayDeviceTest, CreationRetriesWithOneBackBuffer) {
  CDisplay d;
  int attempts = 0;
  // Counts every attempt and fails only those that ask for two back buffers.
  d.adapterConfig.failDevice = [&](const render::PresentParams& p) {
    ++attempts;
    return p.backBufferCount == 2;
  };
  ASSERT_EQ(d.CreateDirect3D(), 0);
  EXPECT_EQ(d.CreateDevice(false, true), 0);
  // Two attempts are made: first with two back buffers, then with one.
  EXPECT_EQ(attempts, 2);
  ASSERT_TRUE(d.device);
  const render::PresentParams& p = d.presentParams;
  EXPECT_EQ(p.backBufferCount, 1u);
  EXPECT_FALSE(p.windowed);
  // The full-screen back buffer is 800x600 in the full-colour adapter format, with a D16 depth
  // buffer.
  EXPECT_EQ(p.backBufferWidth, 800u);
  EXPECT_EQ(p.backBufferHeight, 600u);
  EXPECT_EQ(p.backBufferFormat, Format::X8R8G8B8);
  EXPECT_TRUE(p.enableAutoDepthStencil);
  EXPECT_EQ(p.autoDepthStencilFormat, Format::D16);

  // Every attempt now fails: windowed creation reports 2, full screen reports 3, and no device is
  // kept.
  d.adapterConfig.failDevice = [](const render::PresentParams&) { return true; };
  ASSERT_EQ(d.CreateDirect3D(), 0);
  EXPECT_EQ(d.CreateDevice(true, true), 2);
  EXPECT_EQ(d.CreateDevice(false, true), 3);
  EXPECT_FALSE(d.device);
  d.Release();
  d.Release();  // safe twice

  CDisplay none;
  none.adapterConfig.failCreate = true;
  // An adapter that cannot be created makes CreateDirect3D return 1.
  EXPECT_EQ(none.CreateDirect3D(), 1);
}

// The start-up questions around CDisplay::CreateDevice, with creation failing
// for chosen modes.
struct NegotiationCase {
  const char* name;
  int fullscreen, colour16;
  bool failWindow, failFull, fail16;
  std::vector<bool> answers;
  uint32_t result;
  std::vector<int> asked;
  int endFullscreen, endColour16;
};

void RunNegotiation(const NegotiationCase& c) {
  SCOPED_TRACE(c.name);
  CDisplay d;
  // A windowed attempt fails as failWindow says. A full-screen attempt fails as fail16 or failFull
  // says, chosen by the depth of its back buffer.
  d.adapterConfig.failDevice = [&](const render::PresentParams& p) {
    if (p.windowed) return c.failWindow;
    return Is16Bit(p.backBufferFormat) ? c.fail16 : c.failFull;
  };
  ASSERT_EQ(d.CreateDirect3D(), 0);
  int fullscreen = c.fullscreen, colour16 = c.colour16;
  std::vector<int> asked;
  size_t next = 0;
  // NegotiateDisplayMode writes the settings it ends on back into fullscreen and colour16. Its
  // first callback tries a mode; its second asks a question by id and returns the answer.
  uint32_t r = NegotiateDisplayMode(
      fullscreen, colour16,
      [&](bool windowed, bool fullColour) {
        return static_cast<uint32_t>(d.CreateDevice(windowed, fullColour));
      },
      [&](int id) {
        asked.push_back(id);
        // Once the answers run out, every further question is answered no.
        return next < c.answers.size() ? bool(c.answers[next++]) : false;
      });
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(fullscreen, c.endFullscreen);
  EXPECT_EQ(colour16, c.endColour16);
  // A device remains only when the result is 0.
  EXPECT_EQ(bool(d.device), r == 0);
}

TEST(DisplayNegotiationTest, QuestionsAndOutcomes) {
  // Example, "window fails, full screen works": the window attempt fails, question 1000 gets yes,
  // fullscreen becomes 1 and the full-colour attempt succeeds. Declining instead returns the
  // window's failure code, 2.
  const NegotiationCase cases[] = {
      {"window works", 0, 0, false, false, false, {}, 0, {}, 0, 0},
      {"window fails, full screen works", 0, 0, true, false, false, {true}, 0, {1000}, 1, 0},
      {"window fails, declined", 0, 0, true, false, false, {false}, 2, {1000}, 0, 0},
      {"16-bit fails, full colour fails too", 1, 1, false, true, true, {true, false}, 3, {1002, 1003}, 1, 0},
      {"16-bit fails, full colour works", 1, 1, false, false, true, {true}, 0, {1002}, 1, 0},
      {"full colour fails, 16-bit works", 1, 0, false, true, false, {true}, 0, {1001}, 1, 1},
      {"full colour fails, declined", 1, 0, false, true, false, {false}, 3, {1001}, 1, 0},
  };
  for (const NegotiationCase& c : cases) RunNegotiation(c);
}

// Only a failed first full-screen attempt asks; its yes leads to the second
// attempt with the other depth, whose failure asks nothing. The first pass
// then offers the window (1003); the second pass ends.
TEST(DisplayNegotiationTest, TheSecondAttemptAsksNothing) {
  // Traced: full colour fails, and a yes to 1001 sets colour16 to 1. The 16-bit attempt then fails
  // without asking. A yes to 1003 sets fullscreen to 0, the window works, and the settings end at
  // 0 and 1.
  const NegotiationCase cases[] = {
      {"full colour and 16-bit fail, back to the window",
       1,
       0,
       false,
       true,
       true,
       {true, true},
       0,
       {1001, 1003},
       0,
       1},
      {"everything fails", 0, 0, true, true, true, {true, true}, 3, {1000, 1001}, 1, 1},
  };
  for (const NegotiationCase& c : cases) RunNegotiation(c);
}

class HostedDisplayTest : public ::testing::Test {
 protected:
  // Every test starts with a windowed full-colour device bound to the virtual host.
  HostedDisplayTest() {
    display.Bind(&host, nullptr);
    EXPECT_EQ(display.CreateDirect3D(), 0);
    EXPECT_EQ(display.CreateDevice(true, true), 0);
  }
  platform::VirtualHost host;
  CDisplay display;
};

TEST_F(HostedDisplayTest, RestoreGivesUpAfterFiftyLostChecks) {
  // The device answers lost to the next 51 checks.
  display.device->MakeLost(51);
  EXPECT_FALSE(display.Restore());
  // Exactly 50 checks were made: one lost answer is left.
  EXPECT_EQ(display.device->TestCooperativeLevel(), render::kErrDeviceLost);

  display.device->MakeLost(49);
  EXPECT_TRUE(display.Restore());  // the 50th check says "not reset", and the reset works
  EXPECT_EQ(display.device->TestCooperativeLevel(), render::kOk);

  display.device->MakeLost(0);
  // No lost answers this time, but the first three resets fail; Restore keeps trying and the
  // fourth reset works.
  display.device->FailResets(3);
  EXPECT_TRUE(display.Restore());  // three failed resets, then one that works

  display.device->MakeLost(0);
  display.device->FailResets(100);
  // A hundred failing resets make Restore give up.
  EXPECT_FALSE(display.Restore());

  CDisplay none;
  // A display without a device has nothing to restore and reports success.
  EXPECT_TRUE(none.Restore());
}

TEST_F(HostedDisplayTest, FrameOrderAndPresentation) {
  std::vector<std::string> trace;
  display.device->SetTrace(&trace);
  CTexture tex;
  ASSERT_EQ(tex.Create(display, 16, 16), render::kOk);
  Rect all{0, 0, 16, 16};
  // The whole texture is filled with one opaque colour.
  tex.Fill(0xFF336699u, true, &all);
  display.drawDungeon = [&] { trace.push_back("dungeon"); };
  display.drawLayers = [&] {
    trace.push_back("layers");
    render::Device& d = *display.device;
    d.SetRenderState(render::RS::AlphaBlendEnable, 1);
    d.SetTexture(0, tex.texture);
    d.SetFVF(render::kFvfTransformed);
    // The half-pixel offsets make the 16x16 quad cover exactly columns 100..115 and rows 50..65,
    // as the pixel checks after the frame expect.
    render::TransformedVertex v[4] = {{99.5f, 49.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                      {99.5f, 65.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                                      {115.5f, 49.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                      {115.5f, 65.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
    d.DrawPrimitiveUP(render::Primitive::TriangleStrip, 2, v, sizeof v[0]);
  };
  ASSERT_TRUE(display.DrawFrame());
  // The frame hides the cursor, clears, begins the scene and sets its states before drawDungeon,
  // then sets more states before drawLayers.
  const std::vector<std::string> head = {"ShowCursor 0",
                                         "Clear 3 FF000000",
                                         "BeginScene",
                                         "SetRenderState 22 1",
                                         "SetRenderState 19 5",
                                         "SetRenderState 20 6",
                                         "SetTextureStageState 0 2 2",
                                         "SetTextureStageState 0 3 0",
                                         "SetTextureStageState 0 1 4",
                                         "SetTextureStageState 0 5 2",
                                         "SetTextureStageState 0 6 0",
                                         "SetTextureStageState 0 4 4",
                                         "dungeon",
                                         "SetRenderState 7 0",
                                         "SetRenderState 137 0",
                                         "SetRenderState 28 0",
                                         "layers"};
  // The tail needs four entries after the head; whatever drawLayers itself traced lies between the
  // two.
  ASSERT_GE(trace.size(), head.size() + 4);
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + head.size()), head);
  // After the scene, the frame presents and then shows the cursor twice.
  const std::vector<std::string> tail = {"EndScene", "Present", "ShowCursor 1", "ShowCursor 1"};
  EXPECT_EQ(std::vector<std::string>(trace.end() - 4, trace.end()), tail);

  std::vector<uint32_t> frame = host.LastFrame();
  ASSERT_EQ(frame.size(), 800u * 600u);
  EXPECT_EQ(frame[0], 0xFF000000u);
  EXPECT_EQ(frame[50 * 800 + 100], 0xFF336699u);
  EXPECT_EQ(frame[65 * 800 + 115], 0xFF336699u);
  // Row 66 lies past the quad's last row, 65, so it shows the black clear colour.
  EXPECT_EQ(frame[66 * 800 + 115], 0xFF000000u);
  // The front-buffer copy for thumbnails is the presented frame.
  std::vector<uint32_t> front(800 * 600);
  ASSERT_EQ(display.device->GetFrontBufferData(front.data(), 800), render::kOk);
  EXPECT_EQ(front, frame);

  // A lost device: nothing is drawn or presented.
  trace.clear();
  display.device->MakeLost(1);
  // A lost device makes DrawFrame return false before any call reaches the trace.
  EXPECT_FALSE(display.DrawFrame());
  EXPECT_TRUE(trace.empty());
  // trace is local to this test, while the device lives on in the fixture.
  display.device->SetTrace(nullptr);
}

// A 16-bit full screen shows what its back buffer can hold.
TEST_F(HostedDisplayTest, SixteenBitScreenShowsReducedColour) {
  // The same display, recreated as a 16-bit full screen.
  ASSERT_EQ(display.CreateDevice(false, false), 0);
  EXPECT_EQ(display.presentParams.backBufferFormat, Format::R5G6B5);
  EXPECT_EQ(display.textureFormat, Format::A4R4G4B4);
  // Worked: red 0x12 keeps 00010 and repeats its top three bits, 000, giving 0x10. Green 0x34
  // keeps 001101 plus 00, giving 0x34. Blue 0x56 keeps 01010 plus 010, giving 0x52.
  display.device->Clear(0, nullptr, render::kClearTarget, 0xFF123456u, 1, 0);
  display.Present();
  // 5, 6 and 5 bits, widened by repeating the top bits.
  EXPECT_EQ(host.LastFrame()[0], 0xFF103452u);
}

TEST_F(HostedDisplayTest, FilteredSamplerStateNeedsAFilterableFormat) {
  // The default adapter can filter the texture format, so the linear filter is set.
  EXPECT_EQ(display.SetFilteredSamplerState(render::SampState::MagFilter, render::kTexfLinear), render::kOk);
  EXPECT_EQ(display.device->GetSamplerStates().magFilter, render::kTexfLinear);
  display.adapterConfig.filterableFormats = {};
  ASSERT_EQ(display.CreateDirect3D(), 0);
  // With no filterable formats after the adapter is re-created, the call returns 1 and the min
  // filter reads point.
  EXPECT_EQ(display.SetFilteredSamplerState(render::SampState::MinFilter, render::kTexfLinear), 1);
  EXPECT_EQ(display.device->GetSamplerStates().minFilter, render::kTexfPoint);
}

// A movie-like writer on another thread never shows a half-written texture in
// a composed frame: each frame shows one whole picture.
TEST_F(HostedDisplayTest, TexturesWrittenFromAnotherThreadStayWhole) {
  CTexture tex;
  ASSERT_EQ(tex.Create(display, 64, 64), render::kOk);
  display.drawLayers = [&] {
    render::Device& d = *display.device;
    d.SetTexture(0, tex.texture);
    d.SetFVF(render::kFvfTransformed);
    // The quad covers pixels 0..63 in both directions, which is the whole texture.
    render::TransformedVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                      {-0.5f, 63.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                                      {63.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                      {63.5f, 63.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
    d.DrawPrimitiveUP(render::Primitive::TriangleStrip, 2, v, sizeof v[0]);
  };
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::vector<uint8_t> frame(64 * 64 * 3);
    // Each picture is a single byte value n, counting up and wrapping past 255, so two successive
    // pictures differ everywhere.
    for (uint8_t n = 0; !stop; ++n) {
      std::fill(frame.begin(), frame.end(), n);
      tex.CopyFromRaw24(frame.data(), 64, 64, 64 * 3, Rect{0, 0, 64, 64}, Point{0, 0});
    }
  });
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(display.DrawFrame());
    std::vector<uint32_t> f = host.LastFrame();
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(f[y * 800 + x], f[0]) << i;
  }
  // The writer is stopped and joined before tex goes out of scope.
  stop = true;
  writer.join();
}

// The engine's display steps on the virtual platform.
TEST(DisplayServicesTest, EngineComposesAndPresents) {
  platform::VirtualHost host;
  Engine e(Velka2Profile(), host);
  ASSERT_EQ(CreateDisplayObject(e), 0u);
  ASSERT_EQ(CreateDisplayDevice(e, true, true), 0u);
  // A windowed full-colour device on the virtual host's desktop gives A8R8G8B8 textures.
  EXPECT_EQ(e.display.textureFormat, Format::A8R8G8B8);
  bool dungeon = false, layers = false;
  e.display.drawDungeon = [&] { dungeon = true; };
  // layers becomes true only if drawDungeon ran first.
  e.display.drawLayers = [&] { layers = dungeon; };
  ASSERT_TRUE(DisplayUsable(e));
  ComposeFrame(e);
  EXPECT_TRUE(layers);
  EXPECT_EQ(host.LastFrame().size(), 800u * 600u);
  // Three lost answers make the display unusable until RestoreDisplay succeeds.
  e.display.device->MakeLost(3);
  EXPECT_FALSE(DisplayUsable(e));
  EXPECT_TRUE(RestoreDisplay(e));
  ShowArrowCursor(e);
  ReleaseDisplay(e);
  // Releasing drops the device, after which the display is not usable.
  EXPECT_FALSE(e.display.device);
  EXPECT_FALSE(DisplayUsable(e));
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

TEST(DisplayCursor, ArrowCursorShowsFromAnyHiddenDepth) {
  for (int hidden : {0, 1, 3}) {
    platform::VirtualHost host;
    CDisplay display;
    display.Bind(&host, nullptr);
    // Each hide lowers the host's cursor counter. With hidden 3 the counter starts at -3, so
    // ShowArrowCursor must raise it to 0 and the probe's hide returns -1. With hidden 0 the
    // counter goes to 1, and the probe returns 0.
    for (int i = 0; i < hidden; ++i) host.ShowCursor(false);
    display.ShowArrowCursor();
    // Shown once at least, and no more than needed: a hidden cursor ends at
    // exactly 0 (hiding once makes it -1); a shown one goes one above.
    EXPECT_EQ(host.ShowCursor(false), hidden == 0 ? 0 : -1) << hidden;
  }
}

}  // namespace
}  // namespace velka
