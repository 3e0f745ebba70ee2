// The image and layer command groups run through the interpreter: operands,
// cells, scaled durations, error codes and the first title's differences.
#include <gtest/gtest.h>

#include "engine/image/ggp_writer.h"
#include "engine/shell/services.h"
#include "tests/layers/layer_fixture.h"
#include "tests/support/scenario.h"

namespace velka {
namespace {

using test::ScriptRig;
using testing_layers::PatternColour;

// A rig whose engine has a software device, the layer hooks and a 64 x 32
// picture "PIC.GGP" (pattern pixels) with cells:
//   1: placed at (5, 6), source (0, 0), 8 x 4
//   2: placed at (20, 10), source (16, 8), 4 x 2
class CommandTest : public ::testing::Test {
 protected:
  // Velka2Profile is the default; the subclass further down passes a different profile.
  explicit CommandTest(const Profile& profile = Velka2Profile()) : rig_(profile) {}

  void SetUp() override {
    CImage pic;
    testing_layers::FillPattern(pic, 64, 32);
    std::vector<CellRecord> cells = {{5, 6, 0, 0, 8, 4}, {20, 10, 16, 8, 4, 2}};
    // The picture is stored in the "GRP" folder as a GGP file that includes the two cells.
    rig_.folder.AddFile("GRP", "PIC.GGP", ggp::MakeGgp(pic.pixels, 64, 32, GT_ARGB, &cells));
    Engine& e = rig_.engine;
    ASSERT_EQ(e.display.CreateDirect3D(), 0);
    ASSERT_EQ(e.display.CreateDevice(true, true), 0);
    InitTables(e);
  }

  // Runs `source` (with "end" appended) as START.SNR.
  void Run(const std::string& source) {
    // A new name each time: the interpreter caches scripts by name.
    std::string name = "S" + std::to_string(++runs_) + ".SNR";
    // The appended "end" is what lets the script stop, and Run checks that it did.
    rig_.folder.AddScript(name, source + "\nend\n");
    ASSERT_EQ(rig_.Start(name), 0);
    // Eight integer variables are provided after Start for scripts that set or read them.
    rig_.script().ints.Resize(8);
    rig_.Run();
    ASSERT_TRUE(rig_.script().stop());
  }
  uint32_t Code() const { return rig_.engine.pendingError.code; }
  int StringId() const { return rig_.engine.pendingError.stringId; }
  CWindow& Layer(int id) { return *rig_.engine.windows.GetWindow(id); }

  ScriptRig rig_;
  int runs_ = 0;
};

using testing_layers::ReadTexel;

TEST_F(CommandTest, LoadBlitAndBlendIntoALayer) {
  Run(R"(
    img.count 2
    img.load 1, "PIC"
    layer.count 4
    layer.create 2, 40, 20
    layer.bgcolor 2, 255, 1, 2, 3
    layer.clear 2
    img.blit 1, 2, 10, 4, -3, 0, 20, 10
  )");
  // Worked mapping from the checks: source (10, 4) lands at layer (-3, 0), so layer (0, 0) shows
  // picture (13, 4) and layer (16, 9) shows picture (29, 13). The 20 x 10 span ends before layer
  // column 17, which keeps the background colour.
  EXPECT_EQ(Code(), 0u);
  CWindow& w = Layer(2);
  EXPECT_EQ(w.width, 40);
  EXPECT_EQ(ReadTexel(w, 0, 0), PatternColour(13, 4));
  EXPECT_EQ(ReadTexel(w, 16, 9), PatternColour(29, 13));
  EXPECT_EQ(ReadTexel(w, 17, 0), 0xFF010203u);
  // The name loaded without an extension is stored with ".GGP" added.
  EXPECT_EQ(rig_.engine.images.Get(1)->name, "PIC.GGP");
}

TEST_F(CommandTest, NegativeCellDrawsAtItsOwnPlacement) {
  Run(R"(
    img.count 1
    img.load 0, "PIC.GGP"
    layer.count 1
    layer.create 0, 40, 20
    img.blitcell 0, -2, 0, 1, 1
    img.blitcell 0, 1, 0, 30, 15
  )");
  EXPECT_EQ(Code(), 0u);
  CWindow& w = Layer(0);
  // Cell -2 draws cell 2 at its own placement (20, 10) from source (16, 8), and its 1, 1 operands
  // have no effect.
  EXPECT_EQ(ReadTexel(w, 20, 10), PatternColour(16, 8));
  EXPECT_EQ(ReadTexel(w, 23, 11), PatternColour(19, 9));
  EXPECT_EQ(ReadTexel(w, 24, 11), 0u);  // the cell is 4 wide
  EXPECT_EQ(ReadTexel(w, 1, 1), 0u);    // x and y were ignored
  // Cell 1 at (30, 15) covers 8 x 4 texels, so (37, 18) shows source (7, 3).
  EXPECT_EQ(ReadTexel(w, 30, 15), PatternColour(0, 0));
  EXPECT_EQ(ReadTexel(w, 37, 18), PatternColour(7, 3));
}

TEST_F(CommandTest, CellSetUpSizesAndBacksTheLayer) {
  Run(R"(
    img.count 1
    img.load 0, "PIC"
    layer.count 3
    layer.setupcell 1, 0, 0, 0, -2, 1
  )");
  EXPECT_EQ(Code(), 0u);
  CWindow& w = Layer(1);
  // Negative cell -2 sets the layer to that cell's size and placement, fills it from the cell's
  // source area and shows the layer.
  EXPECT_EQ(w.width, 4);
  EXPECT_EQ(w.height, 2);
  EXPECT_EQ(w.GetPosition(), (Point{20, 10}));
  EXPECT_TRUE(w.visible);
  EXPECT_EQ(ReadTexel(w, 3, 1), PatternColour(19, 9));
}

TEST_F(CommandTest, FadeDurationsAreScaledIn64Bits) {
  rig_.script().animationTimeScale = 1500;
  Run(R"(
    layer.count 2
    layer.create 0, 10, 10
    layer.fade 0, 500, 0, 0, 0, 0, 300, 255, -5, 255
    layer.moveby 1, 7, 0, 0
  )");
  EXPECT_EQ(Code(), 0u);
  CWindow& w = Layer(0);
  EXPECT_EQ(w.fadeState, AnimationState::Requested);
  // The time scale reads as thousandths: 500 * 1500 / 1000 = 750.
  EXPECT_EQ(w.fadeDuration, 750u);
  // Values above 255 become 255, negative ones 0.
  EXPECT_EQ(w.fadeTo, 0xFFFF00FFu);

  ScriptRig& r = rig_;
  r.script().animationTimeScale = 3000;
  Run(R"(
    layer.count 1
    layer.create 0, 10, 10
    layer.fadeto 0, 1000000000, 255, 255, 255, 255
    layer.move 0, -20, 5, 5
  )");
  // 1000000000 * 3000 = 3e12 does not fit in 32 bits, but the scaled 3000000000 fits an unsigned
  // 32-bit duration.
  EXPECT_EQ(Layer(0).fadeDuration, 3000000000u);
  // A negative move duration is stored as 0.
  EXPECT_EQ(Layer(0).moveDuration, 0u);
}

struct ColourCase {
  const char* command;
  uint32_t CWindow::*colour;
};

TEST_F(CommandTest, EveryColourOperandKeepsEachPartWithin0To255) {
  // A = -1, R = 300, G = -70, B = 128 give 0x00FF0080: no part reaches into
  // another.
  const ColourCase cases[] = {
      {"layer.bgcolor 0, -1, 300, -70, 128", &CWindow::backgroundColor},
      {"layer.fade 0, 10, -1, 300, -70, 128, 0, 0, 0, 0", &CWindow::fadeFrom},
      {"layer.fade 0, 10, 0, 0, 0, 0, -1, 300, -70, 128", &CWindow::fadeTo},
      {"layer.fadeto 0, 10, -1, 300, -70, 128", &CWindow::fadeTo},
      {"layer.setupcolor 0, 0, 0, 4, 4, -1, 300, -70, 128, 1", &CWindow::backgroundColor},
  };
  // Each command runs in a fresh script so the colour field checked belongs only to that command.
  for (const auto& c : cases) {
    Run(std::string("layer.count 1\nlayer.create 0, 4, 4\n") + c.command);
    EXPECT_EQ(Code(), 0u) << c.command;
    EXPECT_EQ(Layer(0).*c.colour, 0x00FF0080u) << c.command;
  }
}

TEST_F(CommandTest, ColourSetUpRaisesNegativeValuesToZero) {
  Run(R"(
    layer.count 1
    layer.setupcolor 0, 10, 20, 8, 8, 300, -1, 128, -70, 1
  )");
  EXPECT_EQ(Code(), 0u);
  // Worked: A = 300 becomes 255, R = -1 becomes 0, G = 128 stays 0x80 and B = -70 becomes 0,
  // giving 0xFF008000.
  EXPECT_EQ(Layer(0).backgroundColor, 0xFF008000u);
  EXPECT_EQ(ReadTexel(Layer(0), 7, 7), 0xFF008000u);
  EXPECT_EQ(Layer(0).GetPosition(), (Point{10, 20}));
}

TEST_F(CommandTest, VisibleRangeStopsAtTheFirstMissingLayer) {
  Run(R"(
    layer.count 5
    layer.visiblerange 3, 5, 1
  )");
  // Layers 3 and 4 are made visible before the missing layer 5 raises the error, so the earlier
  // effects stay.
  EXPECT_TRUE(Layer(3).visible);
  EXPECT_TRUE(Layer(4).visible);
  EXPECT_EQ(Code(), 0x01021300u);
  EXPECT_EQ(StringId(), 30008);
}

TEST_F(CommandTest, VisibilityJumpsNeverFailOnMissingLayers) {
  Run(R"(
    layer.count 2
    layer.visible 1, 1
    set 0, 0
    layer.ifvisible 9, #1
    set 0, 1
    layer.ifhidden 0, #0
    set 0, 2
  #0:
    layer.ifvisible 1, #1
    set 0, 3
  #1:
    layer.isvisible 1, 1
    layer.isvisible 7, 2
  )");
  EXPECT_EQ(Code(), 0u);
  // Trace: the jump on missing layer 9 is not taken and sets nothing off, so 1 is stored. Hidden
  // layer 0 then jumps to #0, and visible layer 1 jumps to #1. The missing layer 7 reads as 0.
  EXPECT_EQ(rig_.script().ints.Get(0), 1);
  EXPECT_EQ(rig_.script().ints.Get(1), 1);
  EXPECT_EQ(rig_.script().ints.Get(2), 0);
}

struct ErrorCase {
  const char* source;
  uint32_t code;
};

TEST_F(CommandTest, ErrorCodes) {
  const ErrorCase cases[] = {
      {"img.count 1\nimg.load 1, \"PIC\"", 0x01010100},
      {"img.count 1\nimg.load 0, \"NONE\"", 0x01010101},
      {"img.count 1\nimg.clear 3", 0x01010200},
      {"img.count 1\nlayer.count 1\nimg.blit 2, 0, 0, 0, 0, 0, 1, 1", 0x01010300},
      {"img.count 1\nlayer.count 1\nimg.blit 0, 1, 0, 0, 0, 0, 1, 1", 0x01010301},
      {"img.count 1\nlayer.count 1\nimg.blitblend 0, 1, 0, 0, 0, 0, 1, 1", 0x01010400},
      {"img.count 1\nimg.blendonto 1, 0, 0, 0, 0, 0, 1, 1", 0x01010500},
      {"img.count 1\nimg.blendonto 0, 1, 0, 0, 0, 0, 1, 1", 0x01010501},
      {"img.count 1\nimg.copyrect 0, 1, 0, 0, 0, 0, 1, 1", 0x01010601},
      {"img.count 1\nimg.loadvar 4, 0", 0x01010800},
      {"img.count 1\nstr.count 1\nstr.set 0, \"NOPE\"\nimg.loadvar 0, 0", 0x01010801},
      {"img.count 2\nimg.clearrange 0, 2", 0x01010900},
      {"img.count 1\nimg.load 0, \"PIC\"\nlayer.count 1\nimg.blitcell 0, 3, 0, 0, 0", 0x01010A01},
      {"img.count 1\nimg.load 0, \"PIC\"\nlayer.count 1\nimg.blitcell 0, -1, 1, 0, 0", 0x01010A02},
      {"img.count 1\nlayer.count 1\nimg.blitcellblend 0, 0, 0, 0, 0", 0x01010B01},  // no table at all
      {"img.count 2\nimg.load 0, \"PIC\"\nimg.blendcell 0, 1, 2, 0, 0", 0x01010C01},
      {"img.count 2\nimg.load 0, \"PIC\"\nimg.copycell 0, 9, 1, 0, 0", 0x01010D02},
      {"layer.count 1\nlayer.create 1, 4, 4", 0x01020200},
      {"layer.count 1\nlayer.create 0, 100000, 4", 0x01020201},
      {"layer.count 1\nlayer.pos 1, 0, 0", 0x01020300},
      {"layer.count 1\nlayer.corners -1, 0, 0, 0, 0, 0, 0, 0, 0", 0x01020400},
      {"layer.count 1\nlayer.fade 3, 0, 0, 0, 0, 0, 0, 0, 0, 0", 0x01020B00},
      {"layer.count 1\nlayer.fadeto 3, 0, 0, 0, 0, 0", 0x01021000},
      {"layer.count 1\nlayer.moveby 3, 0, 0, 0", 0x01021100},
      {"layer.count 2\nlayer.swap 0, 2, 1", 0x01021200},
      {"layer.count 1\nlayer.setup 0, 0, 0, 100000, 1, 0, 0, 0, 1", 0x01021401},
      {"img.count 1\nlayer.count 1\nlayer.setupcell 0, 0, 0, 1, 0, 1", 0x01021500},
      {"img.count 1\nimg.load 0, \"PIC\"\nlayer.count 1\nlayer.setupcell 0, 0, 0, 0, 3, 1", 0x01021501},
      {"img.count 1\nimg.load 0, \"PIC\"\nlayer.count 1\nlayer.setupcell 1, 0, 0, 0, 1, 1", 0x01021502},
      {"layer.count 1\nlayer.setupcolor 4, 0, 0, 1, 1, 0, 0, 0, 0, 1", 0x01021600},
  };
  // Each case gets a new rig so no error or table state carries over, and the appended "set 0, 1"
  // only runs if the error did not stop the script.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.source);
    ScriptRig rig;
    InitTables(rig.engine);
    ASSERT_EQ(rig.engine.display.CreateDirect3D(), 0);
    ASSERT_EQ(rig.engine.display.CreateDevice(true, true), 0);
    CImage pic;
    testing_layers::FillPattern(pic, 8, 8);
    std::vector<CellRecord> cells = {{0, 0, 0, 0, 2, 2}};
    rig.folder.AddFile("GRP", "PIC.GGP", ggp::MakeGgp(pic.pixels, 8, 8, GT_ARGB, &cells));
    rig.folder.AddScript("START.SNR", std::string(c.source) + "\nset 0, 1\nend\n");
    ASSERT_EQ(rig.Start(), 0);
    rig.script().ints.Resize(1);
    rig.Run();
    EXPECT_EQ(rig.engine.pendingError.code, c.code);
    EXPECT_EQ(rig.engine.pendingError.stringId, 30008);
    EXPECT_EQ(rig.script().ints.Get(0), 0);  // the scenario stopped at the error
  }
}

class VelkaSysCommandTest : public CommandTest {
 protected:
  VelkaSysCommandTest() : CommandTest(VelkaSysProfile()) {}
};

TEST_F(VelkaSysCommandTest, BlitReportsBadLayerWithTheBadImageCode) {
  Run("img.count 1\nimg.load 0, \"PIC\"\nlayer.count 1\nimg.blit 0, 3, 0, 0, 0, 0, 1, 1");
  // This is the code the Velka2 table uses for a bad image index, here reported for a bad layer.
  EXPECT_EQ(Code(), 0x01010300u);
  // The first title's images have no cells even when the file has a table.
  CellRecord c;
  EXPECT_FALSE(rig_.engine.images.Get(0)->GetCell(0, c));
}

TEST_F(VelkaSysCommandTest, GroupsEndAt0108And0211) {
  // Both commands are unsupported in this profile: the script still stops, sets no error code, and
  // leaves an explanatory text.
  for (const char* source : {"img.count 2\nimg.clearrange 0, 1", "layer.count 2\nlayer.swap 0, 1, 0"}) {
    SCOPED_TRACE(source);
    ScriptRig rig(VelkaSysProfile());
    rig.folder.AddScript("START.SNR", std::string(source) + "\nend\n");
    ASSERT_EQ(rig.Start(), 0);
    rig.Run();
    EXPECT_TRUE(rig.script().stop());
    EXPECT_EQ(rig.engine.pendingError.code, 0u);
    EXPECT_NE(rig.engine.pendingError.text, "");  // the unsupported-command text
  }
}

TEST_F(CommandTest, WaitAllHoldsUntilTransitionsEndAndEscapeSkipsThem) {
  rig_.folder.AddScript("START.SNR", R"(
    layer.count 1
    layer.create 0, 10, 10
    layer.fadeto 0, 1000, 0, 0, 0, 0
    layer.moveby 0, 2000, 100, 0
    startall
    waitall
    set 0, 1
    end
  )");
  ASSERT_EQ(rig_.Start(), 0);
  rig_.script().ints.Resize(1);
  // The fade runs 1000 and the move 2000. After 50 steps the wait still holds, the layers are busy
  // and the set has not run.
  rig_.Run(50);
  EXPECT_FALSE(rig_.script().stop());
  EXPECT_TRUE(rig_.engine.windows.IsBusy());
  EXPECT_TRUE(Layer(0).visible);
  EXPECT_EQ(rig_.script().ints.Get(0), 0);
  // Time passes: the fade ends, the move does not, the wait holds.
  rig_.engine.windows.UpdateAll(1500);
  rig_.Run(5);
  EXPECT_EQ(rig_.script().ints.Get(0), 0);
  // Escape skips: the next update finishes the move and the wait ends.
  rig_.host.Keys().KeyDown(platform::vk::kEscape);
  rig_.engine.input.Sample();
  rig_.Run(5);
  rig_.engine.windows.UpdateAll(0);
  EXPECT_FALSE(rig_.engine.windows.IsBusy());
  EXPECT_EQ(Layer(0).GetPosition(), (Point{100, 0}));
  rig_.Run();
  EXPECT_EQ(rig_.script().ints.Get(0), 1);
}

}  // namespace
}  // namespace velka
