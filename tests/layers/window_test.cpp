// Layer windows: tiles and vertices, pixel operations with clipping,
// animations, the manager's questions, hit-testing and the save block.
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/byte_io.h"
#include "tests/layers/layer_fixture.h"

namespace velka {
namespace {

using testing_layers::FillPattern;
using testing_layers::LayerTest;
using testing_layers::PatternColour;

// A layer size and tile-size limit, with the tile size and grid the layer must get; for example
// 300 x 100 under a limit of 256 expects 256-pixel tiles, two across and one down.
struct TileCase {
  int w, h, limit;
  int tileSize, across, down;
};

TEST_F(LayerTest, TileGridAndLastTileCoordinates) {
  // The expected tile sizes are powers of two: 10 x 10 gets 16, 16 x 17 gets 32, and 600 x 300
  // with a limit of 600 gets a single 1024 tile.
  const TileCase cases[] = {
      {300, 100, 256, 256, 2, 1}, {10, 10, 256, 16, 1, 1},     {16, 17, 256, 32, 1, 1},
      {800, 600, 256, 256, 4, 3}, {600, 300, 600, 1024, 1, 1}, {400, 20, 400, 512, 1, 1},
      {257, 1, 256, 256, 2, 1},
  };
  for (const auto& c : cases) {
    // The same slot is created again for each case, so Create must replace the tiles of the one
    // before.
    CWindow& w = *windows.GetWindow(0);
    ASSERT_EQ(w.Create(0, 0, c.w, c.h, c.limit), 0) << c.w << "x" << c.h;
    EXPECT_EQ(w.tileSize, c.tileSize) << c.w << "x" << c.h;
    EXPECT_EQ(w.tilesAcross, c.across) << c.w << "x" << c.h;
    EXPECT_EQ(w.tilesDown, c.down) << c.w << "x" << c.h;
    EXPECT_EQ(w.tileCount, c.across * c.down);
    // Four vertices a tile, so each vertex takes 28 bytes of the buffer.
    EXPECT_EQ(w.vertexBuffer->Length(), uint32_t(w.tileCount) * 112);
    const auto& v = w.Vertices();
    const auto& last = v[size_t(w.tileCount - 1) * 4 + 3];  // bottom-right of the last tile
    // The last tile's u and v are the part of it the layer covers: for 300 x 100 in 256 tiles, u =
    // 44 / 256 and v = 100 / 256.
    EXPECT_FLOAT_EQ(last.u, float(c.w - (c.across - 1) * c.tileSize) / float(c.tileSize));
    EXPECT_FLOAT_EQ(last.v, float(c.h - (c.down - 1) * c.tileSize) / float(c.tileSize));
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    if (c.across > 1) {
      // Only a tile fully covered across reaches u = 1 at its right edge, so this is checked only
      // where a second column exists.
      EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    }
    EXPECT_FLOAT_EQ(v[0].z, 0.5f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    // Create leaves the layer hidden; it is shown only by SetVisible or StartAll.
    EXPECT_FALSE(w.visible);
  }
}

TEST_F(LayerTest, VerticesFollowTheCornersPerTileHalfPixelUp) {
  CWindow& w = *windows.GetWindow(0);
  ASSERT_EQ(w.Create(10, 20, 300, 100, 256), 0);
  const auto& v = w.Vertices();
  // Tile 0: top-left, bottom-left, top-right, bottom-right.
  EXPECT_FLOAT_EQ(v[0].x, 9.5f);
  // Corner 0 is (10, 20), so the vertex sits at (9.5, 19.5); the bottom edge is 100 rows lower.
  EXPECT_FLOAT_EQ(v[0].y, 19.5f);
  EXPECT_FLOAT_EQ(v[1].y, 119.5f);
  // Tile 0's right edge is 256 pixels from the left: 10 + 256 - 0.5.
  EXPECT_FLOAT_EQ(v[2].x, 265.5f);
  EXPECT_FLOAT_EQ(v[7].x, 309.5f);  // tile 1 bottom-right
  EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
  // A skewed quad: bottom edge shifted right by 100; the middle column edge
  // follows the fraction 256 / 300 along each edge.
  w.SetCorners(std::array<Point, 4>{Point{0, 0}, Point{100, 100}, Point{300, 0}, Point{400, 100}});
  // With a skew, the seam between tile columns is placed by interpolating along the top and bottom
  // edges, not by adding 256 pixels.
  float g = 256.0f / 300.0f;
  // Bottom-right of tile 0: the bottom edge starts at x 100, so 100 + 256 - 0.5 = 355.5.
  EXPECT_FLOAT_EQ(v[3].x, 100 + g * 300 - 0.5f);
  EXPECT_FLOAT_EQ(v[3].y, 99.5f);
  EXPECT_FLOAT_EQ(v[2].x, g * 300 - 0.5f);
}

TEST_F(LayerTest, CreateRejectsWhatCannotBeBuilt) {
  CWindow& w = *windows.GetWindow(0);
  // Width 0 or less still returns 0 but builds no tiles and stores width 0.
  EXPECT_EQ(w.Create(0, 0, 0, 50), 0);
  EXPECT_EQ(w.tileCount, 0);
  EXPECT_EQ(w.Create(0, 0, -4, 50), 0);
  EXPECT_EQ(w.width, 0);
  // A width of 1 << 20 fails with 1 and leaves no tiles; a layer not bound to a manager also
  // fails.
  EXPECT_EQ(w.Create(0, 0, 1 << 20, 4), 1);
  EXPECT_EQ(w.tileCount, 0);
  CWindow unbound;
  EXPECT_EQ(unbound.Create(0, 0, 4, 4), 1);
}

TEST_F(LayerTest, BlitOverTheLeftEdgeDrawsTheVisiblePart) {
  CImage& img = *(images.SetCount(1), images.Get(0));
  FillPattern(img, 64, 32);
  CWindow& w = *windows.GetWindow(0);
  ASSERT_EQ(w.Create(0, 0, 40, 20), 0);
  w.SetBackgroundColor(0xFF102030);
  w.Clear(nullptr, true);
  // Destination (-10, 2)-(30, 12) from source (0, 0): layer x 0 shows image x 10.
  w.Blit(img, {0, 0}, {-10, 2, 30, 12});
  EXPECT_EQ(Texel(w, 0, 2), PatternColour(10, 0));
  EXPECT_EQ(Texel(w, 19, 11), PatternColour(29, 9));
  EXPECT_EQ(Texel(w, 29, 2), PatternColour(39, 0));
  // Column 30 is the destination's right edge, which is exclusive, so it keeps the background.
  EXPECT_EQ(Texel(w, 30, 2), 0xFF102030u);
  EXPECT_EQ(Texel(w, 0, 1), 0xFF102030u);
  // A reversed rectangle is normalised; a source point past the image draws
  // only what exists.
  w.Clear(nullptr, true);
  // The rectangle runs x 10 to 0; normalised to 0..10, but the image has only columns 60..63 left,
  // so just four columns are drawn.
  w.Blit(img, {60, 0}, {10, 0, 0, 5});
  EXPECT_EQ(Texel(w, 0, 0), PatternColour(60, 0));
  EXPECT_EQ(Texel(w, 3, 4), PatternColour(63, 4));
  EXPECT_EQ(Texel(w, 4, 0), 0xFF102030u);
}

TEST_F(LayerTest, BlitCrossesTileBoundaries) {
  CImage& img = *(images.SetCount(1), images.Get(0));
  // An RGB source with no alpha channel must still land as opaque texels, since PatternColour
  // carries alpha 255.
  FillPattern(img, 300, 40, GT_RGB);
  CWindow& w = *windows.GetWindow(0);
  ASSERT_EQ(w.Create(0, 0, 300, 300), 0);
  // A 300 x 300 layer in 256 tiles is 2 x 2; this destination crosses both seams at 256, and the
  // 40-row image reaches only row 289.
  w.Blit(img, {0, 0}, {200, 250, 300, 300});
  for (auto [x, y] : {std::pair{200, 250}, {255, 255}, {256, 255}, {256, 256}, {299, 289}}) {
    EXPECT_EQ(Texel(w, x, y), PatternColour(x - 200, y - 250)) << x << "," << y;
  }
}

TEST_F(LayerTest, ClearFromABackgroundImageWithOffsets) {
  CImage& img = *(images.SetCount(1), images.Get(0));
  FillPattern(img, 50, 50);
  CWindow& w = *windows.GetWindow(0);
  ASSERT_EQ(w.Create(0, 0, 30, 30), 0);
  w.SetBackgroundImage(0, 5, 7);
  w.Clear(nullptr, true);
  // Offset (5, 7) maps texel (0, 0) to picture (5, 7) and texel (29, 29) to (34, 36).
  EXPECT_EQ(Texel(w, 0, 0), PatternColour(5, 7));
  EXPECT_EQ(Texel(w, 29, 29), PatternColour(34, 36));
  // A negative offset reaches outside the picture: those texels keep what
  // they held, the rest shows the picture.
  w.SetBackgroundImage(0, -4, 0);
  // Fills the layer with blue first so the texels the offset picture misses can be seen keeping
  // it; ClearWithColor must not drop the background picture or its offset.
  w.ClearWithColor(nullptr, 0xFF0000FF);
  EXPECT_EQ(w.backgroundImage, 0);
  EXPECT_EQ(w.backgroundX, -4);
  w.Clear(nullptr, true);
  EXPECT_EQ(Texel(w, 3, 0), 0xFF0000FFu);
  // Texels 0..3 map to picture columns -4..-1, which do not exist; texel 4 is picture column 0.
  EXPECT_EQ(Texel(w, 4, 0), PatternColour(0, 0));
  // Xor clear inverts the picture's colour.
  w.SetBackgroundImage(0, 0, 0);
  w.ClearXor(nullptr, 0xFF);
  // The colour channels are inverted and the alpha byte keeps 0xFF.
  EXPECT_EQ(Texel(w, 3, 1), PatternColour(3, 1) ^ 0x00FFFFFFu);
  // An image number beyond the table paints nothing.
  w.SetBackgroundImage(5, 0, 0);
  w.Clear(nullptr, true);
  EXPECT_EQ(Texel(w, 3, 1), PatternColour(3, 1) ^ 0x00FFFFFFu);
}

TEST_F(LayerTest, PixelOperationsOnALayerWithoutTilesDoNothing) {
  CImage img;
  FillPattern(img, 4, 4);
  CWindow& w = *windows.GetWindow(0);
  // Layer 0 was never created; the blit and clear must return without touching anything, and the
  // image need not be in the table.
  w.Blit(img, {0, 0}, {0, 0, 4, 4});
  w.Clear(nullptr, true);
  uint8_t raw[12] = {};
  // BlitRaw24 reports the failure with 1.
  EXPECT_EQ(w.BlitRaw24(raw, 12, {0, 0, 4, 1}, {0, 0, 4, 1}), 1);
  EXPECT_EQ(w.tileCount, 0);
}

TEST_F(LayerTest, BlitRaw24AndFillAlphaClipLikeTheOtherBlits) {
  CWindow& w = *windows.GetWindow(0);
  ASSERT_EQ(w.Create(0, 0, 8, 4), 0);
  w.SetBackgroundColor(0xFF000000);
  w.Clear(nullptr, true);
  uint8_t frame[4 * 3 * 2];
  for (int i = 0; i < 24; ++i) frame[i] = uint8_t(i + 1);
  // A pitch of 12 is four pixels of three bytes; the 8-wide layer takes only columns 6 and 7 of
  // the four, and this still counts as success.
  EXPECT_EQ(w.BlitRaw24(frame, 12, {0, 0, 4, 2}, {6, 1, 10, 3}), 0);
  // Pixel (0, 0) is bytes 1, 2, 3 in blue, green, red order, read back as 0xFF030201.
  EXPECT_EQ(Texel(w, 6, 1), 0xFF030201u);
  // Frame pixel (1, 1) starts at byte 12 + 3 = 15, holding 16, 17, 18.
  EXPECT_EQ(Texel(w, 7, 2), 0xFF121110u);  // frame pixel (1, 1)
  // A destination starting at x 8 lies wholly outside the 8-wide layer, and that is a failure.
  EXPECT_EQ(w.BlitRaw24(frame, 12, {0, 0, 4, 2}, {8, 0, 12, 2}), 1);

  CImage mask;
  ASSERT_TRUE(mask.CreateBlank(4, 4, GT_ALPHA));
  std::memset(mask.pixels, 255, 16);
  w.Clear(nullptr, true);
  // The full mask at (-2, 2) covers layer columns 0..1 and rows 2..3 after clipping.
  w.FillAlpha(0xFFFFFFFF, mask, {0, 0, 4, 4}, {-2, 2}, 4);
  EXPECT_EQ(Texel(w, 0, 2), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(w, 1, 3), 0xFFFFFFFFu);
  // Column 2 is past the mask's clipped right edge.
  EXPECT_EQ(Texel(w, 2, 2), 0xFF000000u);
  EXPECT_EQ(Texel(w, 0, 1), 0xFF000000u);
}

// A layer split into several tiles takes a 32-bit frame through a buffer:
// every tile gets its own part, so the texels on both sides of each seam hold
// their own pixels, the frame is clipped to the layer, and what it does not
// cover keeps the background. The colours tell columns and rows apart past 256.
TEST_F(LayerTest, WriteRaw32FillsEveryTileOfASplitLayer) {
  struct Case {
    int layerW, layerH, frameW, frameH;
  };
  const Case cases[] = {
      {300, 270, 300, 270}, {300, 270, 280, 260}, {300, 270, 520, 300}, {600, 300, 600, 300}};
  // Red holds x >> 8 and y >> 8 apart, so x 256 and y 256 give red 0x10 and 0x01 while x 0 gives
  // 0; the texel checks can tell tiles on each side of a seam apart.
  auto colour = [](int x, int y) {
    return 0xFF000000u | uint32_t((x >> 8) * 16 + (y >> 8)) << 16 | uint32_t(y & 0xFF) << 8 |
           uint32_t(x & 0xFF);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layerW << "x" << c.layerH << " <- " << c.frameW << "x" << c.frameH);
    CWindow& w = *windows.GetWindow(0);
    ASSERT_EQ(w.Create(0, 0, c.layerW, c.layerH, 256), 0);
    ASSERT_GT(w.tileCount, 1);
    w.SetBackgroundColor(0xFF102030);
    w.Clear(nullptr, true);
    int calls = 0;
    ASSERT_EQ(w.WriteRaw32(c.frameW, c.frameH,
                           [&](uint8_t* rows, int32_t pitch) {
                             ++calls;
                             for (int y = 0; y < c.frameH; ++y)
                               for (int x = 0; x < c.frameW; ++x) {
                                 const uint32_t v = colour(x, y);
                                 std::memcpy(rows + ptrdiff_t(y) * pitch + x * 4, &v, 4);
                               }
                           }),
              0);
    // The whole frame is requested once, however many tiles take parts of it.
    EXPECT_EQ(calls, 1);
    std::vector<int> xs{0, c.layerW - 1}, ys{0, c.layerH - 1};
    // Sample both layer edges and both sides of each seam; for width 300 that is 0, 299, 255 and
    // 256.
    for (int s = w.tileSize; s < c.layerW; s += w.tileSize) xs.insert(xs.end(), {s - 1, s});
    for (int s = w.tileSize; s < c.layerH; s += w.tileSize) ys.insert(ys.end(), {s - 1, s});
    for (int x : xs)
      for (int y : ys) {
        // Texels past the frame's width or height must keep the background, not be filled or
        // wrapped.
        const bool covered = x < c.frameW && y < c.frameH;
        EXPECT_EQ(Texel(w, x, y), covered ? colour(x, y) : 0xFF102030u) << x << ", " << y;
      }
  }
}

TEST_F(LayerTest, SetPositionAfterAHalfFadeIsOpaqueWhiteAgain) {
  CWindow& w = *windows.GetWindow(0);
  ASSERT_EQ(w.Create(0, 0, 20, 20), 0);
  w.SetVisible(true);
  w.FadeTo(1000, 0x00FFFFFF);
  windows.StartAll();
  windows.UpdateAll(500);
  EXPECT_EQ(w.color, 0x80FFFFFFu);  // 255 + (0 - 255) * 500 / 1000 = 128
  // Moving the layer directly drops the fade's colour back to opaque white, in the field and in
  // the vertices.
  w.SetPosition(40, 50);
  EXPECT_EQ(w.color, 0xFFFFFFFFu);
  EXPECT_EQ(w.Vertices()[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(w.GetPosition(), (Point{40, 50}));
}

TEST_F(LayerTest, RequestsWaitForStartAllWhichShowsAHiddenLayer) {
  CWindow& w = *windows.GetWindow(2);
  ASSERT_EQ(w.Create(0, 0, 20, 20), 0);
  // A request made before StartAll is only recorded: updates do not advance it, the colour stays
  // white and the manager does not count it as busy.
  w.StartFade(100, 0x00000000, 0xFF204060);
  windows.UpdateAll(50);
  EXPECT_EQ(w.fadeState, AnimationState::Requested);
  EXPECT_EQ(w.color, 0xFFFFFFFFu);
  EXPECT_FALSE(windows.IsBusy());
  // StartAll shows the hidden layer and puts the start colour in place at once.
  windows.StartAll();
  EXPECT_TRUE(w.visible);
  EXPECT_EQ(w.color, 0x00000000u);
  EXPECT_TRUE(windows.IsBusy());
  windows.UpdateAll(25);
  EXPECT_EQ(w.color, 0x3F081018u);  // 255*25/100 = 63, 0x20*25/100 = 8, ...
  // 25 + 75 ms reach the 100 ms duration, so the target colour is set and the manager is idle.
  windows.UpdateAll(75);
  EXPECT_EQ(w.color, 0xFF204060u);
  EXPECT_FALSE(windows.IsBusy());
  // A layer of width 0 keeps its request through StartAll.
  CWindow& empty = *windows.GetWindow(3);
  empty.FadeTo(10, 0);
  windows.StartAll();
  EXPECT_EQ(empty.fadeState, AnimationState::Requested);
  EXPECT_FALSE(empty.visible);
}

TEST_F(LayerTest, DurationZeroEndsAtTheFirstUpdateWithTheTarget) {
  CWindow& w = *windows.GetWindow(0);
  ASSERT_EQ(w.Create(0, 0, 20, 20), 0);
  w.StartFade(0, 0x11223344, 0x55667788);
  w.MoveTo(0, 100, 200);
  windows.StartAll();
  EXPECT_EQ(w.color, 0x11223344u);
  // With duration 0, StartAll shows the start colour and the manager stays busy until an update,
  // even one of 0 ms, sets the targets.
  EXPECT_TRUE(windows.IsBusy());
  windows.UpdateAll(0);
  EXPECT_EQ(w.color, 0x55667788u);
  EXPECT_EQ(w.GetPosition(), (Point{100, 200}));
  EXPECT_FALSE(windows.IsBusy());
}

TEST_F(LayerTest, LongFadesDoNotOverflow) {
  CWindow& w = *windows.GetWindow(0);
  ASSERT_EQ(w.Create(0, 0, 20, 20), 0);
  w.StartFade(0xFFFFFFF0u, 0x00000000, 0xFFFFFFFF);
  windows.StartAll();
  // Three updates of 0x3FFFFFFF ms give 0xBFFFFFFD ms elapsed; 255 times that exceeds 32 bits, so
  // the product must be taken wider.
  for (int i = 0; i < 3; ++i) windows.UpdateAll(0xFFFFFFFFu / 4);
  // elapsed = 3 * (2^32 - 1) / 4; each channel 255 * elapsed / duration = 191.
  EXPECT_EQ(w.color, 0xBFBFBFBFu);
  // One more update takes elapsed past the duration: the fade ends on its target and goes idle.
  windows.UpdateAll(0xFFFFFFFFu);
  EXPECT_EQ(w.color, 0xFFFFFFFFu);
  EXPECT_EQ(w.fadeState, AnimationState::Idle);
}

TEST_F(LayerTest, MovesInterpolateCornersAndSkipFinishesAtTheNextUpdate) {
  CWindow& w = *windows.GetWindow(0);
  ASSERT_EQ(w.Create(0, 0, 100, 50), 0);
  w.SetPosition(10, 10);
  // Moves corner 0 by (100, -8) over 400 ms, from (10, 10) to (110, 2).
  w.MoveBy(400, 100, -8);
  windows.StartAll();
  windows.UpdateAll(100);
  // 100 ms of 400 is a quarter of the way: 10 + 0.25 * 100 = 35.
  EXPECT_FLOAT_EQ(w.cornerX[0], 0.75f * 10 + 0.25f * 110);
  // Corner 3 is bottom-right, moving from y 60 to 52.
  EXPECT_FLOAT_EQ(w.cornerY[3], 0.75f * 60 + 0.25f * 52);
  // SkipAll marks the move to finish, but the corners change only at the next update, so the
  // manager is still busy.
  windows.SkipAll();
  EXPECT_TRUE(windows.IsBusy());
  windows.UpdateAll(0);
  EXPECT_FALSE(windows.IsBusy());
  EXPECT_EQ(w.GetPosition(), (Point{110, 2}));
  // MoveCorners: a skew ends exactly at the given points.
  w.MoveCorners(10, {Point{0, 0}, Point{20, 50}, Point{100, 0}, Point{120, 50}});
  windows.StartAll();
  windows.UpdateAll(10);
  EXPECT_FLOAT_EQ(w.cornerX[1], 20.0f);
  EXPECT_FLOAT_EQ(w.cornerX[3], 120.0f);
  // The vertex is half a pixel left of corner 1 at x 20.
  EXPECT_FLOAT_EQ(w.Vertices()[1].x, 19.5f);
}

TEST_F(LayerTest, DirtyFlagsAndRedrawRequests) {
  EXPECT_TRUE(windows.NeedsRedraw());  // a new table redraws
  windows.DrawAll();
  EXPECT_FALSE(windows.NeedsRedraw());
  CWindow& w = *windows.GetWindow(1);
  ASSERT_EQ(w.Create(0, 0, 10, 10), 0);  // Destroy marks dirty
  EXPECT_TRUE(windows.NeedsRedraw());
  windows.DrawAll();
  // The layer is hidden, so a move requests no redraw.
  w.SetPosition(5, 5);  // hidden: no redraw
  EXPECT_FALSE(windows.NeedsRedraw());
  EXPECT_EQ(w.SetColor(0xFFFFFFFF), 1);
  // Showing the layer requests a redraw.
  w.SetVisible(true);
  EXPECT_TRUE(windows.NeedsRedraw());
  windows.DrawAll();
  // Changing the colour of a visible layer requests a redraw.
  EXPECT_EQ(w.SetColor(0x80FFFFFF), 0);
  EXPECT_TRUE(windows.NeedsRedraw());
}

TEST_F(LayerTest, HitTestFindsTheTopVisibleHitTestableLayer) {
  // Layers 1, 4 and 6 are 100 x 100 at x 50, 200 and 300, all at y 10.
  for (int id : {1, 4, 6}) {
    CWindow& w = *windows.GetWindow(id);
    ASSERT_EQ(w.Create(0, 0, 100, 100), 0);
    w.SetPosition(50 * id, 10);
    w.SetVisible(true);
  }
  Point p{799, 0};
  // Row 0 is above every layer, which start at y 10.
  EXPECT_EQ(windows.HitTest(p), -1);
  p = {800, 0};
  EXPECT_EQ(windows.HitTest(p), -1);
  p = {210, 50};  // layers 4 (200..300) only
  EXPECT_EQ(windows.HitTest(p), 4);
  // A hit also rewrites the point into the layer's own coordinates: (210 - 200, 50 - 10).
  EXPECT_EQ(p, (Point{10, 40}));
  p = {310, 50};  // layers 4 and 6 overlap: the higher id wins
  EXPECT_EQ(windows.HitTest(p), 6);
  // A layer that is not hit-testable is passed over like a hidden one.
  windows.GetWindow(6)->SetHitTestable(false);
  p = {310, 50};
  EXPECT_EQ(windows.HitTest(p), -1);  // 300 is outside layer 4
  p = {250, 50};
  windows.GetWindow(4)->SetVisible(false);
  EXPECT_EQ(windows.HitTest(p), -1);
  // Skewed corners are ignored: only corner 0 and the size count.
  CWindow& one = *windows.GetWindow(1);
  // Corner 0 is (50, 10) and the size 100 x 100, so x 50..149 and y 10..109 count, whatever the
  // other corners say.
  one.SetCorners(std::array<Point, 4>{Point{50, 10}, Point{400, 400}, Point{60, 10}, Point{500, 500}});
  p = {140, 100};
  EXPECT_EQ(windows.HitTest(p), 1);
  // After a swap the result is the storage slot.
  windows.Swap(1, 7, false);
  p = {140, 100};
  EXPECT_EQ(windows.HitTest(p), 1);
  // GetWindow follows the order, so position 7 now returns the layer the slot 1 hit names.
  EXPECT_EQ(windows.GetWindow(7), &one);
}

TEST_F(LayerTest, SwapWithItselfChangesNothingButMayRedraw) {
  windows.DrawAll();
  // Swapping a layer with itself reports success.
  EXPECT_EQ(windows.Swap(3, 3, true), 1);
  EXPECT_FALSE(windows.NeedsRedraw());  // neither layer visible
  windows.GetWindow(3)->Create(0, 0, 4, 4);
  windows.GetWindow(3)->SetVisible(true);
  windows.DrawAll();
  EXPECT_EQ(windows.Swap(3, 3, true), 1);
  EXPECT_TRUE(windows.NeedsRedraw());
  EXPECT_EQ(windows.Order(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // The table holds eight layers, so index 8 and -1 are rejected with 0 and give no window.
  EXPECT_EQ(windows.Swap(3, 8, true), 0);
  EXPECT_EQ(windows.Swap(-1, 0, true), 0);
  EXPECT_EQ(windows.GetWindow(8), nullptr);
  EXPECT_EQ(windows.GetWindow(-1), nullptr);
}

// Serialises the manager into a fresh byte vector, used both to inspect records and to compare two
// managers.
std::vector<uint8_t> BlockOf(const CWindowManager& windows) {
  std::vector<uint8_t> block;
  ByteWriter w(block);
  windows.Save(w);
  return block;
}

TEST_F(LayerTest, SaveBlockRoundTripsAndRepaintsFromTheBackground) {
  CImage& img = *(images.SetCount(1), images.Get(0));
  FillPattern(img, 64, 64);
  CWindow& a = *windows.GetWindow(2);
  ASSERT_EQ(a.Create(0, 0, 30, 20), 0);
  a.SetPosition(100, 200);
  a.SetColor(0x80FFFFFF);
  a.SetBackgroundImage(0, 3, 4);
  a.SetHitTestable(false);
  a.SetVisible(true);
  CWindow& b = *windows.GetWindow(5);
  ASSERT_EQ(b.Create(0, 0, 10, 10), 0);
  b.SetBackgroundColor(0xFF112233);
  // After this swap, slot 2's layer is at position 5 and slot 5's at position 2.
  windows.Swap(2, 5, false);

  const std::vector<uint8_t> block = BlockOf(windows);
  ASSERT_EQ(block.size(), windows.SaveSize());
  // A 4-byte count, eight 4-byte order entries and eight 64-byte records: 4 + 32 + 512 = 548.
  ASSERT_EQ(block.size(), 8u * 68 + 4);
  // Slot 2's record: flags visible | alphaBlend (no hit-testing), 30 x 20,
  // corner 0 x = 100.0f.
  const uint8_t* rec = block.data() + 4 + 8 * 4 + 2 * 64;
  EXPECT_EQ(rec[0], 3);
  EXPECT_EQ(rec[4], 30);
  uint32_t x0;
  std::memcpy(&x0, rec + 12, 4);
  // Corner 0's x is stored as the raw bits of a float.
  EXPECT_EQ(x0, std::bit_cast<uint32_t>(100.0f));

  CWindowManager other;
  other.Bind(&display, &images);
  ByteReader r(block);
  ASSERT_TRUE(other.Load(r));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(other.Order(), windows.Order());
  // Saving the loaded manager again must give the same bytes, order included.
  EXPECT_EQ(BlockOf(other), block);
  // Position 5 returns the layer from slot 2 because the order was restored.
  CWindow& a2 = *other.GetWindow(5);
  EXPECT_TRUE(a2.visible);
  EXPECT_FALSE(a2.hitTestable);
  EXPECT_EQ(a2.color, 0x80FFFFFFu);
  EXPECT_EQ(a2.Vertices()[0].diffuse, 0x80FFFFFFu);
  EXPECT_EQ(a2.GetPosition(), (Point{100, 200}));
  // The texels are rebuilt from the saved background picture and offset, so texel (0, 0) shows
  // picture (3, 4).
  EXPECT_EQ(Texel(a2, 0, 0), PatternColour(3, 4));
  CWindow& b2 = *other.GetWindow(2);
  EXPECT_FALSE(b2.visible);
  EXPECT_EQ(Texel(b2, 9, 9), 0xFF112233u);
  // Width-0 layers stay constructed and hidden.
  EXPECT_EQ(other.GetWindow(0)->width, 0);
  EXPECT_FALSE(other.GetWindow(0)->visible);
  EXPECT_EQ(other.GetWindow(0)->tileCount, 0);
}

// One damage to a good save block: a 32-bit value written little-endian over the bytes at `at`.
struct DamagedBlock {
  const char* what;
  size_t at;  // byte offset of a u32 to replace
  uint32_t value;
};

TEST_F(LayerTest, DamagedSaveBlocksFailAndChangeNothing) {
  // A good block: 8 layers, slots 2 and 5 created, layers 2 and 5 swapped.
  ASSERT_EQ(windows.GetWindow(2)->Create(0, 0, 30, 20), 0);
  ASSERT_EQ(windows.GetWindow(5)->Create(0, 0, 10, 10), 0);
  windows.Swap(2, 5, false);
  const std::vector<uint8_t> block = BlockOf(windows);
  // Records start after the count and the eight order entries, and each record is 64 bytes long.
  const size_t slot0 = 4 + 8 * 4;  // records start after the count and the order
  const size_t slot2 = slot0 + 2 * 64;

  // The layers being loaded into: two, the second created, shown and painted.
  CWindowManager other;
  other.Bind(&display, &images);
  // The target manager differs from the block (two layers, not eight), so a partial load would
  // show in its count, its layer or its texels.
  other.Init(2);
  CWindow* kept = other.GetWindow(1);
  ASSERT_EQ(kept->Create(5, 6, 20, 20), 0);
  kept->SetBackgroundColor(0xFF445566);
  kept->Clear(nullptr, true);
  kept->SetVisible(true);
  const std::vector<uint8_t> before = BlockOf(other);

  const uint32_t nan = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
  const uint32_t inf = std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity());
  const DamagedBlock cases[] = {
      {"count the block cannot hold", 0, 0x40000008},
      {"negative count", 0, 0xFFFFFFFF},
      {"count one more than the layers", 0, 9},
      {"order entry naming slot 9 of 8", 4, 9},
      {"negative order entry", 4 + 4 * 3, 0xFFFFFFFF},
      {"slot named twice in the order", 4, 1},
      {"unknown flag bit", slot2, 0x8 | 1},
      {"negative width", slot2 + 4, 0xFFFFFFE2},
      {"width beyond any layer", slot2 + 4, 0x100000},
      {"created width with no height", slot2 + 8, 0},
      {"height on a layer of width 0", slot0 + 8, 5},
      {"corner that is not a number", slot2 + 12, nan},
      {"infinite corner", slot2 + 4 * 10, inf},
  };
  // Checks the count, that slot 1 is still the same object, the saved bytes and a painted texel.
  auto expectUnchanged = [&](const std::string& what) {
    EXPECT_EQ(other.Count(), 2) << what;
    EXPECT_EQ(other.GetWindow(1), kept) << what;
    EXPECT_EQ(BlockOf(other), before) << what;
    EXPECT_EQ(Texel(*kept, 19, 19), 0xFF445566u) << what;
  };
  for (const auto& c : cases) {
    auto bad = block;
    StoreLe32(bad.data() + c.at, c.value);
    ByteReader r(bad);
    EXPECT_FALSE(other.Load(r)) << c.what;
    // A rejected block must also leave the reader in its failed state.
    EXPECT_FALSE(r.ok()) << c.what;
    expectUnchanged(c.what);
  }
  // Every length shorter than the block, down to 0 bytes, must fail without changing anything.
  for (size_t n = 0; n < block.size(); ++n) {
    ByteReader r(block.data(), n);
    EXPECT_FALSE(other.Load(r)) << "cut to " << n << " bytes";
    expectUnchanged("cut to " + std::to_string(n) + " bytes");
  }
  // The good block itself loads.
  ByteReader r(block);
  ASSERT_TRUE(other.Load(r));
  // Loading the good block afterwards replaces the two layers: position 5 holds slot 2's 30-wide
  // layer.
  EXPECT_EQ(other.GetWindow(5)->width, 30);
}

TEST_F(LayerTest, CreateScaledStretchesABlackLayerAndFiltersOnlyWhileDrawing) {
  CWindow& w = *windows.GetWindow(0);
  // Content 320 x 240 stretched to fill 800 x 600.
  ASSERT_EQ(w.CreateScaled(Rect{0, 0, 800, 600}, Rect{0, 0, 320, 240}), 0);
  // The content's larger side is 320, which gives a tile size of 512.
  EXPECT_EQ(w.tileSize, 512);  // the limit is the content's larger side
  EXPECT_TRUE(w.visible);
  EXPECT_EQ(w.magFilter, render::kTexfLinear);
  EXPECT_EQ(w.minFilter, render::kTexfPoint);
  EXPECT_EQ(Texel(w, 319, 239), 0xFF000000u);
  // The quad's bottom-right spans the screen, not the 320 x 240 content.
  EXPECT_FLOAT_EQ(w.Vertices()[3].x, 799.5f);
  std::vector<std::string> trace;
  display.device->SetTrace(&trace);
  ASSERT_TRUE(Compose());
  display.device->SetTrace(nullptr);
  // The filter is set while the layer is drawn and put back afterwards, so the layers drawn later
  // are not filtered.
  EXPECT_EQ(display.device->GetSamplerStates().magFilter, 1u);  // reset after the layer
  bool linear = false;
  for (const auto& t : trace) linear |= t.find("SetSamplerState 0 5 2") != std::string::npos;
  EXPECT_TRUE(linear) << ::testing::PrintToString(trace);
  EXPECT_EQ(FramePixel(400, 300), 0x000000u);
}

TEST_F(LayerTest, ComposedFrameAndItsThumbnail) {
  CWindow& w = *windows.GetWindow(0);
  ASSERT_EQ(w.Create(0, 0, 800, 600), 0);
  w.SetBackgroundColor(0xFF306090);
  w.Clear(nullptr, true);
  w.SetVisible(true);
  CWindow& top = *windows.GetWindow(1);
  ASSERT_EQ(top.Create(0, 0, 400, 300), 0);
  top.SetBackgroundColor(0x80FFFFFF);
  top.Clear(nullptr, true);
  top.SetVisible(true);
  ASSERT_TRUE(Compose());
  // White at alpha 128 over 0x306090, each channel rounded.
  auto over = [](uint32_t d) { return (255 * 128 + d * 127 + 127) / 255; };
  EXPECT_EQ(FramePixel(10, 10), over(0x30) << 16 | over(0x60) << 8 | over(0x90));
  // (400, 300) is just past the 400 x 300 top layer, so it shows the bottom layer unchanged.
  EXPECT_EQ(FramePixel(400, 300), 0x306090u);
  CImage thumb;
  // The thumbnail is 160 x 120 at three bytes a pixel, in blue, green, red order.
  ASSERT_EQ(thumb.CaptureScreen(display.device.get(), 160, 120), 0);
  // Pixel (100, 100) of the thumbnail lies beyond the 80 x 60 corner that the top layer covers at
  // one fifth scale.
  const uint8_t* p = thumb.pixels + 100 * thumb.pitch + 100 * 3;  // bottom right: plain
  EXPECT_EQ(p[0], 0x90);
  EXPECT_EQ(p[2], 0x30);
  // The first byte is the blue of the thumbnail's top-left, which lies under the translucent white
  // layer.
  EXPECT_EQ(thumb.pixels[0], over(0x90));
}

}  // namespace
}  // namespace velka
