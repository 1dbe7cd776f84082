/*
 * Checks the header's bitmap area: each image of the module loads with its pixel size, a missing
 * image keeps a 32 by 32 minimum while drawing still fills the area with the background pen, and a
 * loaded image is blitted centred. LogoBmp is driven in the order the host uses, LoadImage, then
 * Sized, then DrawMsg, and the recorded display list is inspected. A last check finds the manual
 * among the resources.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOVEX_import_c4d_DlgHeader.h"
#include "host/bitmap.h"
#include "host/file.h"
#include "host_fixture.h"

namespace {

using Call = headless::DrawCall;
using kovex_test::HostFixture;

class LogoTest : public HostFixture {
 protected:
  // The module must load before any test runs, and a failed load stops the test before any image
  // is touched.
  void SetUp() override { ASSERT_TRUE(LoadKovexModule()); }
};

TEST_F(LogoTest, ImagesOfTheModuleLoadWithTheirSizes) {
  struct Case {
    const char* file;
    Int32 w, h;
  };
  const std::vector<Case> cases = {
      {"Kovex_logo.tif", 50, 50},    {"Kovex_name.tif", 300, 50},     {"Kovex_warning.tif", 32, 32},
      {"Kovex_type.tif", 32, 16},    {"Kovex_tag.tif", 32, 32},       {"Kovex_window.tif", 32, 32},
      {"Kovex_nosort.tif", 32, 32},  {"Kovex_noupdate.tif", 32, 32},  {"Kovex_sort.tif", 32, 32},
      {"Kovex_delnull.tif", 32, 32}, {"Kovex_update.tif", 32, 32},
  };
  for (const Case& c : cases) {
    LogoBmp area;
    EXPECT_TRUE(area.LoadImage(c.file)) << c.file;
    EXPECT_EQ(area.bitmapWidth, c.w) << c.file;
    EXPECT_EQ(area.bitmapHeight, c.h) << c.file;
  }
}

TEST_F(LogoTest, MissingImageKeepsTheDefaultSizeAndStillFillsTheArea) {
  LogoBmp area;
  EXPECT_FALSE(area.LoadImage("Kovex_missing.tif"));
  Int32 w = 0, h = 0;
  EXPECT_TRUE(area.GetMinSize(w, h));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  // Sized comes before DrawMsg so the area has its size; the draw covers 0 to 39, so the
  // background rectangle must end at x2 = 39.
  area.Sized(40, 40);
  area.DrawMsg(0, 0, 39, 39, BaseContainer());
  const auto& calls = area.DisplayList();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, Call::Kind::OffScreenOn);
  EXPECT_EQ(calls[1].kind, Call::Kind::SetPen);
  EXPECT_EQ(calls[1].color.GetInt32(), COLOR_LOGO_BACKGROUND);
  EXPECT_EQ(calls[2].kind, Call::Kind::Rectangle);
  EXPECT_EQ(calls[2].x2, 39);
}

// Centred by integer halving: an odd difference goes one pixel to the top left, and an image
// larger than its area starts outside it.
TEST_F(LogoTest, ImageIsCentredInItsArea) {
  struct Case {
    Int32 areaW, areaH, x, y;
  };
  // Worked: a 50 by 50 image in a 61 by 53 area gives x = (61-50)/2 = 5 and y = (53-50)/2 = 1, and
  // in a 40 by 50 area x = -5 and y = 0.
  for (const Case& c : std::vector<Case>{{60, 60, 5, 5}, {61, 53, 5, 1}, {40, 50, -5, 0}}) {
    LogoBmp area;
    ASSERT_TRUE(area.LoadImage("Kovex_logo.tif"));
    area.Sized(c.areaW, c.areaH);
    area.DrawMsg(0, 0, c.areaW - 1, c.areaH - 1, BaseContainer());
    // The blit comes after the background fill, so the last call is the one checked.
    const Call& blit = area.DisplayList().back();
    ASSERT_EQ(blit.kind, Call::Kind::Bitmap);
    EXPECT_EQ(blit.x1, c.x) << c.areaW;
    EXPECT_EQ(blit.y1, c.y) << c.areaH;
    EXPECT_EQ(blit.w, 50);
    EXPECT_EQ(blit.sw, 50);
    EXPECT_EQ(blit.mode, LOGO_BLIT_MODE);
  }
}

TEST_F(LogoTest, ManualShipsWithTheResources) {
  EXPECT_TRUE(GeFExist(GeGetPluginPath() + "res" + "ArchiCAD-C4D_Manual.htm"));
}

}  // namespace
