// The movie player on virtual time: movies made at test time with FFmpeg's
// encoders (MPEG-1 video and MPEG audio layer 2 in an MPEG system stream),
// played into a layer and driven through the entries the window procedure and
// the frame loop use.
#include "engine/movie/movie.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "engine/movie/movie_decoder.h"
#include "engine/movie/movie_renderer.h"
#include "tools/movie_writer/movie_writer.h"
#include "engine/shell/services.h"
#include "platform/render/kernels.h"
#include "tests/layers/layer_fixture.h"
#include "tests/support/scenario.h"

namespace velka {
namespace {

using test::ScriptRig;
using testing_layers::ReadTexel;

constexpr uint32_t kRed = 0xE01010, kBlue = 0x1010E0, kGreen = 0x10E010;

// One colour a second: red, blue, green, red...
uint32_t ColourAt(int32_t frame, int32_t fps = 25) {
  static constexpr uint32_t kCycle[] = {kRed, kBlue, kGreen};
  return kCycle[(frame / fps) % 3];
}

// Colours after lossy coding: each channel within a margin.
::testing::AssertionResult Near(uint32_t got, uint32_t want) {
  want &= 0xFFFFFF;
  for (int sh = 0; sh < 24; sh += 8) {
    int d = int((got >> sh) & 0xFF) - int((want >> sh) & 0xFF);
    if (std::abs(d) > 28) {
      char text[64];
      std::snprintf(text, sizeof text, "got %06X, want near %06X", got & 0xFFFFFF, want);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

class MovieTest : public ::testing::Test {
 protected:
  // The desktop's colour depth: 32 gives A8R8G8B8 textures, 16 A4R4G4B4.
  virtual int DesktopBits() const { return 32; }
  void SetUp() override {
    Engine& e = rig_.engine;
    e.display.adapterConfig.desktopBits = DesktopBits();
    ASSERT_EQ(e.display.CreateDirect3D(), 0);
    ASSERT_EQ(e.display.CreateDevice(true, true), 0);
    InitTables(e);
    ASSERT_EQ(e.windows.Init(4), 0);
    ASSERT_EQ(e.soundDevice.Initialize(), 0);
    ASSERT_EQ(e.movie.Init(), 0);
  }

  // Writes CLIP.MPG (or `name`) beside the archives: `seconds` of one colour a second.
  void MakeMovie(int32_t w, int32_t h, int32_t seconds, const std::string& name = "CLIP.MPG",
                 bool audio = true) {
    MovieWriterSettings settings;
    settings.width = w;
    settings.height = h;
    settings.frames = seconds * settings.fps;
    settings.paint = SolidFrames(w, h, [](int32_t i) { return ColourAt(i); });
    settings.audio = audio;
    ASSERT_EQ(WriteMpegMovie((rig_.folder.path() / name).string(), settings), "");
  }
  int32_t Open(const Rect& r, const std::string& name = "CLIP.MPG") {
    return movie().Open(1, r, rig_.folder.BaseDir(), name);
  }
  CMovie& movie() { return rig_.engine.movie; }
  CWindow& Layer() { return *rig_.engine.windows.GetWindow(1); }
  uint32_t Pixel(int x, int y) { return ReadTexel(Layer(), x, y) & 0xFFFFFF; }
  // Moves virtual time on; the movie's frame pump runs at the instants passed.
  void Advance(uint32_t ms) { rig_.host.Advance(ms); }
  // Runs the fade timer's steps every 16 ms until the movie has stopped.
  int FadeSteps() {
    int steps = 0;
    while (movie().Playing() && steps < 1000) {
      Advance(CMovie::kFadeStepMs);
      movie().OnTimer();
      ++steps;
    }
    return steps;
  }
  void Click(platform::Point down, platform::Point up) {
    movie().OnButtonDown(down);
    Advance(50);
    movie().OnButtonUp(up);
  }

  ScriptRig rig_;
};

TEST_F(MovieTest, FramesFollowVirtualTimeAndTheEndReleasesTheMovie) {
  MakeMovie(64, 48, 2);
  ASSERT_EQ(Open(Rect{100, 50, 260, 170}), 0);
  EXPECT_EQ(movie().state(), MovieState::kStopped);
  EXPECT_EQ(Layer().width, 64);                               // the layer holds the video at its own size...
  EXPECT_EQ(movie().clickRect(), (Rect{100, 50, 260, 170}));  // ...shown over the rectangle
  ASSERT_EQ(movie().Play(false, false), 0);
  EXPECT_TRUE(movie().HasNewFrame());
  Advance(500);
  EXPECT_TRUE(Near(Pixel(10, 10), kRed));
  Advance(1000);  // 1.5 s
  EXPECT_TRUE(Near(Pixel(63, 47), kBlue));
  EXPECT_TRUE(Layer().visible);
  EXPECT_EQ(movie().HandleGraphEvents(), 0);  // nothing has ended yet
  Advance(700);                               // past the end of picture and sound
  EXPECT_EQ(movie().HandleGraphEvents(), 2);
  EXPECT_EQ(movie().state(), MovieState::kNone);
  EXPECT_FALSE(Layer().visible);
  EXPECT_TRUE(Near(Pixel(10, 10), kBlue));  // the last frame stays in the hidden layer
}

TEST_F(MovieTest, EmptyRectangleShowsTheOwnSizeAndNarrowWidthsUseThePaddedStride) {
  // 50 pixels: 150 bytes of pixels in rows of 152. A wrong stride would shift
  // the colour channels further on every row; the last columns are the ones
  // a converter working in groups of 8 pixels leaves out.
  MakeMovie(50, 30, 1, "NARROW.MPG", false);
  ASSERT_EQ(Open(Rect{30, 40, 30, 40}, "NARROW.MPG"), 0);
  EXPECT_EQ(movie().clickRect(), (Rect{30, 40, 80, 70}));
  ASSERT_EQ(movie().Play(false, false), 0);
  Advance(300);
  EXPECT_TRUE(Near(Pixel(0, 0), kRed));
  EXPECT_TRUE(Near(Pixel(49, 29), kRed));
  EXPECT_TRUE(Near(Pixel(48, 0), kRed));
  EXPECT_TRUE(Near(Pixel(25, 15), kRed));
}

TEST_F(MovieTest, ClickInsideASkippableMovieFadesItOutOver1400ms) {
  MakeMovie(64, 48, 4);
  ASSERT_EQ(Open(Rect{100, 100, 164, 148}), 0);
  ASSERT_EQ(movie().Play(false, true), 0);
  Advance(300);
  Click({110, 110}, {163, 147});
  ASSERT_EQ(movie().fadeDuration(), CMovie::kFadeMs);
  Advance(CMovie::kFadeStepMs);
  movie().OnTimer();
  uint32_t early = Layer().color & 0xFF;
  EXPECT_LT(early, 255u);
  EXPECT_GT(early, 240u);
  // 1400 ms in 16 ms steps reach the end at the 88th step; the 89th stops.
  EXPECT_EQ(FadeSteps() + 1, 89);
  EXPECT_EQ(movie().state(), MovieState::kNone);
  EXPECT_EQ(Layer().color, 0xFF000000u);
  EXPECT_FALSE(Layer().visible);
}

TEST_F(MovieTest, ClicksThatDoNotSkip) {
  struct Case {
    const char* what;
    bool skippable;
    platform::Point down, up;
  } const cases[] = {
      {"outside", true, {10, 10}, {10, 10}},
      {"pressed inside, released outside", true, {110, 110}, {170, 110}},
      {"pressed outside, released inside", true, {99, 110}, {110, 110}},
      {"not skippable", false, {110, 110}, {110, 110}},
  };
  MakeMovie(64, 48, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Open(Rect{100, 100, 164, 148}), 0);
    ASSERT_EQ(movie().Play(false, c.skippable), 0);
    Click(c.down, c.up);
    EXPECT_EQ(movie().fadeDuration(), 0u);
    Advance(500);
    movie().OnTimer();
    EXPECT_EQ(movie().state(), MovieState::kPlaying);
    movie().Close();
  }
}

TEST_F(MovieTest, LoopingRestartsAtTheEndUntilSkipped) {
  MakeMovie(64, 48, 1);
  ASSERT_EQ(Open(Rect{}), 0);
  ASSERT_EQ(movie().Play(true, true), 0);
  // Each pass ends with its sound, a little after the last picture (the
  // audio frames are padded).
  for (int pass = 0; pass < 3; ++pass) {
    Advance(1300);
    EXPECT_EQ(movie().HandleGraphEvents(), 1) << pass;
    EXPECT_EQ(movie().state(), MovieState::kPlaying);
  }
  Advance(400);
  EXPECT_TRUE(Near(Pixel(5, 5), kRed));
  Click({5, 5}, {5, 5});
  FadeSteps();
  EXPECT_EQ(movie().state(), MovieState::kNone);
}

// A looping movie goes on from its last frame to its first at the pace of its
// frames (40 ms), without waiting for its sound's last moments or a restart.
TEST_F(MovieTest, LoopsWithoutAStallBetweenTheLastFrameAndTheFirst) {
  MakeMovie(64, 48, 1);
  ASSERT_EQ(Open(Rect{}), 0);
  ASSERT_EQ(movie().Play(true, true), 0);
  movie().ClearNewFrame();
  std::vector<uint32_t> shown;  // when a new frame reached the layer
  int loops = 0;
  for (uint32_t t = 1; t <= 3500; ++t) {
    Advance(1);
    if (movie().HandleGraphEvents() == 1) ++loops;  // as the window thread would, at once
    if (movie().HasNewFrame()) {
      shown.push_back(t);
      movie().ClearNewFrame();
    }
  }
  EXPECT_EQ(loops, 3);
  ASSERT_GE(shown.size(), 80u);
  for (size_t i = 1; i < shown.size(); ++i)
    EXPECT_LE(shown[i] - shown[i - 1], 40u + 5u) << "after the frame shown at " << shown[i - 1] << " ms";
}

TEST_F(MovieTest, LosingTheForegroundPausesAndRegainingItResumes) {
  MakeMovie(64, 48, 2);
  ASSERT_EQ(Open(Rect{}), 0);
  ASSERT_EQ(movie().Play(false, true), 0);
  Advance(500);
  movie().Activate(false);
  EXPECT_EQ(movie().state(), MovieState::kPaused);
  Advance(3000);  // longer than the movie: nothing moves while paused
  EXPECT_TRUE(Near(Pixel(5, 5), kRed));
  EXPECT_EQ(movie().HandleGraphEvents(), 0);
  EXPECT_TRUE(movie().Playing());
  movie().Activate(true);
  EXPECT_EQ(movie().state(), MovieState::kPlaying);
  Advance(1000);  // 1.5 s of the movie
  EXPECT_TRUE(Near(Pixel(5, 5), kBlue));
  Advance(700);
  EXPECT_EQ(movie().HandleGraphEvents(), 2);
}

TEST_F(MovieTest, FilesThatCannotBePlayedFailToOpen) {
  std::ofstream(rig_.folder.path() / "JUNK.MPG") << std::string(4000, 'x');
  MakeMovie(32, 32, 1);
  // An MPEG file whose name tries to leave the folder, a missing one, junk.
  for (const char* name : {"../CLIP.MPG", "SNR/../CLIP.MPG", "NONE.MPG", "JUNK.MPG"}) {
    EXPECT_LT(Open(Rect{}, name), 0) << name;
    EXPECT_EQ(movie().state(), MovieState::kNone);
  }
  EXPECT_EQ(Open(Rect{}, "clip.mpg"), 0);  // letter case as the folder has it
  EXPECT_LT(rig_.engine.movie.Open(9, Rect{}, rig_.folder.BaseDir(), "CLIP.MPG"), 0);  // no layer 9
}

TEST(MovieRendererTest, ChecksTheFormatAndTheSampleSize) {
  CWindowManager windows;
  MovieRenderer r(windows);
  using namespace movie_result;
  MovieMediaType ok;
  MovieMediaType otherFormat, audio, otherSubtype;
  otherFormat.formatType = MovieFormatType::kOther;
  audio.major = MovieMajorType::kAudio;
  otherSubtype.subtype = MovieSubtype::kOther;
  EXPECT_EQ(r.CheckMediaType(nullptr), kPointer);
  EXPECT_EQ(r.CheckMediaType(&otherFormat), kInvalidArg);
  EXPECT_EQ(r.CheckMediaType(&audio), kFail);
  EXPECT_EQ(r.CheckMediaType(&otherSubtype), kFail);
  EXPECT_EQ(r.CheckMediaType(&ok), kOk);
  Rect d, s;
  EXPECT_EQ(r.GetRects(d, s), kFail);
  EXPECT_EQ(r.SetMediaType(&ok), kUnexpected);  // no target layer yet
  MovieSample none{};
  EXPECT_EQ(r.DoRenderSample(&none), kUnexpected);  // before the format
  EXPECT_EQ(r.DoRenderSample(nullptr), kPointer);
}

TEST_F(MovieTest, ShortSamplesAreRefused) {
  MovieRenderer r(rig_.engine.windows);
  r.SetTarget(1, Rect{});
  MovieMediaType t;
  t.width = 5;
  t.height = -3;
  ASSERT_EQ(r.SetMediaType(&t), movie_result::kOk);
  EXPECT_EQ(r.stride(), 16);
  std::vector<uint8_t> px(16 * 3, 0x80);
  MovieSample shortSample{px.data(), px.size() - 1};
  EXPECT_EQ(r.DoRenderSample(&shortSample), movie_result::kFail);
  EXPECT_FALSE(r.newFrame());
  MovieSample whole{px.data(), px.size()};
  EXPECT_EQ(r.DoRenderSample(&whole), movie_result::kOk);
  EXPECT_TRUE(r.newFrame());
}

// 32-bit frames hold the very colours of the 24-bit ones, alpha 255, both on
// the fast converter (a multiple of 8 pixels wide) and the exact one.
TEST_F(MovieTest, ThirtyTwoBitFramesMatchTwentyFourBitFrames) {
  for (int32_t w : {64, 50}) {
    SCOPED_TRACE(w);
    constexpr int32_t h = 30;
    MovieWriterSettings settings;
    settings.width = w;
    settings.height = h;
    settings.frames = 6;
    settings.audio = false;
    settings.paint = [w](int32_t i, uint8_t* bgr, int32_t stride) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint8_t* p = bgr + size_t(y) * size_t(stride) + size_t(x) * 3;
          p[0] = uint8_t(x * 4 + i * 9), p[1] = uint8_t(y * 8), p[2] = uint8_t((x + y) * 3 + i * 20);
        }
    };
    const std::string path = (rig_.folder.path() / "GRAD.MPG").string();
    ASSERT_EQ(WriteMpegMovie(path, settings), "");
    std::vector<std::vector<uint8_t>> frames[2];
    for (int k = 0; k < 2; ++k) {
      MovieDecoder d;
      ASSERT_EQ(d.Open(path), "");
      d.Start(true, k == 0 ? MovieFrameFormat::kBgr24 : MovieFrameFormat::kArgb32);
      for (int64_t ms = 0; !d.VideoFinished() && ms < 10000; ms += 10)
        if (auto f = d.TakeVideo(ms)) {
          if (k == 1) {
            ASSERT_TRUE(f->picture);
            f->pixels.resize(size_t(Raw32Stride(w)) * size_t(h));
            d.ConvertPicture(*f, f->pixels.data(), Raw32Stride(w));
          }
          frames[k].push_back(std::move(f->pixels));
        }
    }
    ASSERT_GE(frames[0].size(), 4u);
    ASSERT_EQ(frames[1].size(), frames[0].size());
    for (size_t i = 0; i < frames[0].size(); ++i) {
      ASSERT_EQ(frames[1][i].size(), size_t(Raw32Stride(w)) * size_t(h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* p24 = frames[0][i].data() + y * Raw24Stride(w) + x * 3;
          const uint8_t* p32 = frames[1][i].data() + y * Raw32Stride(w) + x * 4;
          ASSERT_TRUE(p24[0] == p32[0] && p24[1] == p32[1] && p24[2] == p32[2] && p32[3] == 255)
              << "frame " << i << " at " << x << ", " << y;
        }
    }
  }
}

// 32-bit rows only go to 32-bit textures: on a 16-bit desktop (A4R4G4B4
// textures) the renderer refuses them and the movie plays from 24-bit rows.
TEST(MovieRendererTest, ThirtyTwoBitRowsOnlyForThirtyTwoBitTextures) {
  for (int bits : {32, 16}) {
    CDisplay display;
    display.adapterConfig.desktopBits = bits;
    ASSERT_EQ(display.CreateDirect3D(), 0);
    ASSERT_EQ(display.CreateDevice(true, true), 0);
    CImageTable images;
    CWindowManager windows;
    windows.Bind(&display, &images);
    ASSERT_EQ(windows.Init(2), 0);
    MovieRenderer r(windows);
    r.SetTarget(1, Rect{});
    MovieMediaType t;
    t.width = 3;
    t.height = -2;
    t.subtype = MovieSubtype::kRgb32;
    EXPECT_EQ(r.CheckMediaType(&t), bits == 32 ? movie_result::kOk : movie_result::kFail) << bits;
    t.subtype = MovieSubtype::kRgb24;
    EXPECT_EQ(r.CheckMediaType(&t), movie_result::kOk) << bits;
  }
  // Without a display nothing is known of the textures: 24-bit rows only.
  CWindowManager none;
  MovieRenderer r(none);
  MovieMediaType t;
  t.subtype = MovieSubtype::kRgb32;
  EXPECT_EQ(r.CheckMediaType(&t), movie_result::kFail);
}

TEST_F(MovieTest, ThirtyTwoBitSamplesGoToTheLayerOpaque) {
  MovieRenderer r(rig_.engine.windows);
  r.SetTarget(1, Rect{});
  MovieMediaType t;
  t.width = 3;
  t.height = -2;
  t.subtype = MovieSubtype::kRgb32;
  ASSERT_EQ(r.CheckMediaType(&t), movie_result::kOk);
  ASSERT_EQ(r.SetMediaType(&t), movie_result::kOk);
  EXPECT_EQ(r.stride(), 12);
  // B, G, R and an alpha byte of 0, which the layer must not take.
  std::vector<uint8_t> px;
  for (int i = 0; i < 6; ++i)
    px.insert(px.end(), {uint8_t(i * 10), uint8_t(i * 20 + 1), uint8_t(i * 30 + 2), 0});
  MovieSample shortSample{px.data(), px.size() - 1};
  EXPECT_EQ(r.DoRenderSample(&shortSample), movie_result::kFail);
  MovieSample whole{px.data(), px.size()};
  ASSERT_EQ(r.DoRenderSample(&whole), movie_result::kOk);
  EXPECT_EQ(ReadTexel(Layer(), 0, 0), 0xFF020100u);
  EXPECT_EQ(ReadTexel(Layer(), 2, 1), 0xFF986532u);
}

class MovieTest16 : public MovieTest {
 protected:
  int DesktopBits() const override { return 16; }
};

// 16-bit textures take the movie from 24-bit rows, each channel's top four bits.
TEST_F(MovieTest16, PlaysIntoFourBitTextures) {
  MakeMovie(50, 30, 2, "NARROW.MPG", false);
  ASSERT_EQ(Open(Rect{}, "NARROW.MPG"), 0);
  CTexture& tile = Layer().tiles.at(0);
  ASSERT_EQ(tile.Format(), render::Format::A4R4G4B4);
  ASSERT_EQ(movie().Play(false, false), 0);
  for (auto [ms, want] : {std::pair{300u, kRed}, std::pair{1000u, kBlue}}) {
    Advance(ms);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{49, 29}, std::pair{25, 15}}) {
      const uint16_t p =
          reinterpret_cast<const uint16_t*>(tile.texture->Data() + y * tile.texture->Pitch())[x];
      const uint32_t argb = render::detail::Expand4444(p);
      EXPECT_EQ(argb >> 24, 0xFFu);
      EXPECT_TRUE(Near(argb, want)) << x << ", " << y << " at " << ms;
    }
  }
}

// The scenario command: it waits in state 6 while the movie plays, also while
// paused, and goes on after the end.
TEST_F(MovieTest, CommandWaitsUntilTheMovieHasEnded) {
  MakeMovie(64, 48, 1);
  rig_.folder.AddScript("START.SNR", R"(
    movie 1, "CLIP", 10, 20, 0, 0, 1, 0
    set 0, 7
    end
  )");
  ASSERT_EQ(rig_.Start("START.SNR"), 0);
  rig_.script().ints.Resize(2);
  rig_.Run(5);
  EXPECT_EQ(rig_.ErrorCode(), 0u);
  EXPECT_TRUE(movie().Playing());
  EXPECT_EQ(rig_.script().ints.Get(0), 0);
  movie().Activate(false);
  Advance(2000);
  rig_.Run(5);
  EXPECT_EQ(rig_.script().ints.Get(0), 0);
  movie().Activate(true);
  Advance(1200);
  // Loop was asked without skipping: it plays once.
  EXPECT_EQ(movie().HandleGraphEvents(), 2);
  rig_.Run(5);
  EXPECT_EQ(rig_.script().ints.Get(0), 7);
}

TEST_F(MovieTest, CommandErrors) {
  rig_.folder.AddScript("START.SNR", "movie 1, \"NONE\", 0, 0, 0, 0, 0, 0\nend\n");
  ASSERT_EQ(rig_.Start("START.SNR"), 0);
  rig_.Run(5);
  EXPECT_EQ(rig_.ErrorCode(), 0x010E0000u);
}

TEST(MovieCommandTest, VelkaSysHasNoMovies) {
  ScriptRig rig(VelkaSysProfile());
  ASSERT_TRUE(rig.Run(test::Snr().Op(0x0E00, {})));
  EXPECT_EQ(rig.PendingError(), "未サポートコマンド E00|00000000");
}

}  // namespace
}  // namespace velka
