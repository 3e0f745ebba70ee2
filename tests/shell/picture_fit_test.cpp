// Fitting the game picture into a window of any size, and mapping window
// points back to game pixels.
#include "platform/real/picture_fit.h"

#include <gtest/gtest.h>

namespace velka::platform {
namespace {

TEST(PictureFit, WholeMultiplesWhenTheyFitElseFourThirdsWithBars) {
  struct Case {
    int w, h;
    PictureRect want;
  } cases[] = {
      {800, 600, {0, 0, 800, 600}},        // exact
      {1600, 1200, {0, 0, 1600, 1200}},    // exactly twice
      {1920, 1080, {560, 240, 800, 600}},  // twice is too tall: once, centred
      {2000, 1300, {200, 50, 1600, 1200}},
      {3840, 2160, {720, 180, 2400, 1800}},  // three times: 2160 / 600 = 3
      {640, 600, {0, 60, 640, 480}},         // too narrow: bars above and below
      {800, 500, {67, 0, 666, 500}},         // too low: bars left and right
      {400, 300, {0, 0, 400, 300}},
      {1, 1, {0, 0, 1, 1}},
      {0, 600, {0, 0, 0, 0}},
      {800, -1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitPicture(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(PictureFit, WindowPointsMapToGamePixelsClampedToThePicture) {
  const PictureRect once{560, 240, 800, 600}, twice{200, 50, 1600, 1200}, small{67, 0, 666, 500};
  struct Case {
    PictureRect r;
    int x, y, gx, gy;
  } cases[] = {
      {once, 560, 240, 0, 0},       {once, 1359, 839, 799, 599},
      {once, 960, 540, 400, 300},   {once, 0, 0, 0, 0},
      {once, 1919, 1079, 799, 599}, {once, 559, 900, 0, 599},
      {twice, 201, 51, 0, 0},       {twice, 202, 52, 1, 1},
      {twice, 1000, 650, 400, 300}, {twice, 1799, 1249, 799, 599},
      {small, 400, 250, 400, 300},  {small, 732, 499, 798, 598},
      {small, 733, 499, 799, 598},  {small, 10, -5, 0, 0},
  };
  for (const Case& c : cases) {
    Point p = WindowToGame(c.r, c.x, c.y);
    EXPECT_EQ(p.x, c.gx) << c.x << "," << c.y << " in " << c.r.w << "x" << c.r.h;
    EXPECT_EQ(p.y, c.gy) << c.x << "," << c.y << " in " << c.r.w << "x" << c.r.h;
  }
  EXPECT_EQ(WindowToGame(PictureRect{}, 5, 5).x, 0);  // an empty window maps nowhere
}

TEST(PictureFit, GamePixelsMapToWindowPointsThatMapBack) {
  for (PictureRect r : {FitPicture(800, 600), FitPicture(1920, 1080), FitPicture(2000, 1300)}) {
    for (Point g : {Point{0, 0}, Point{1, 1}, Point{399, 300}, Point{799, 599}}) {
      Point w = GameToWindow(r, g.x, g.y);
      Point back = WindowToGame(r, w.x, w.y);
      EXPECT_EQ(back.x, g.x) << r.w;
      EXPECT_EQ(back.y, g.y) << r.w;
    }
  }
}

}  // namespace
}  // namespace velka::platform
