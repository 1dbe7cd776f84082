/*
 * Exercises the host's bitmap type end to end: saving a TIFF and reading it back, loading a TIFF
 * assembled byte by byte, loads that must fail without touching the bitmap or printing to stderr,
 * failed saves, cloning, icon registration and lookup, and loading a module resource through
 * AutoBitmap. Every test works in the fixture's home folder, reached through File. Pattern fills a
 * bitmap so that no two pixels match, and PixelAt reads colour and alpha together, so a whole
 * pixel is compared with one equality. Each bitmap is held in a BitmapPtr, so it is released
 * through BaseBitmap::Free when the test ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/state.h"
#include "host/bitmap.h"
#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;

// Lets unique_ptr release a bitmap from BaseBitmap::Alloc through BaseBitmap::Free rather than
// delete.
struct BitmapDeleter {
  void operator()(BaseBitmap* b) const { BaseBitmap::Free(b); }
};
using BitmapPtr = std::unique_ptr<BaseBitmap, BitmapDeleter>;

struct Rgba {
  UInt16 r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// Colour and alpha come from separate getters, so both are read and packed into one Rgba that the
// defaulted == can compare.
Rgba PixelAt(const BaseBitmap& bmp, Int32 x, Int32 y) {
  Rgba p{};
  bmp.GetPixel(x, y, &p.r, &p.g, &p.b);
  p.a = bmp.GetAlpha(x, y);
  return p;
}

// Every pixel different, alpha too, so a swapped axis or channel shows.
BitmapPtr Pattern(Int32 w, Int32 h) {
  BitmapPtr bmp(BaseBitmap::Alloc());
  // EXPECT rather than ASSERT because ASSERT cannot return from a function that returns a value; a
  // failed Init is reported and the helper carries on.
  EXPECT_EQ(bmp->Init(w, h), IMAGERESULT::OK);
  for (Int32 y = 0; y < h; ++y)
    for (Int32 x = 0; x < w; ++x) {
      // Pixel (1, 1), for example, gets red 10, green 20, blue 253 and alpha 102, the value the
      // failed-load test checks has survived.
      bmp->SetPixel(x, y, x * 10, y * 20, 255 - x - y);
      bmp->SetAlpha(x, y, 100 + x + y);
    }
  return bmp;
}

// A 2 x 2 8-bit grey TIFF, the way other tools write one, byte by byte.
std::string GreyTiff() {
  std::string t;
  // Appends the low byte first, so every number is little-endian: put(122, 4) appends the bytes
  // 122, 0, 0, 0.
  const auto put = [&t](UInt32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) t += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  t = "II*";
  put(0, 1);
  put(8, 4);  // the directory follows the header
  // Each row is a tag, a value type (3 for two bytes, 4 for four) and one value; the offset 122
  // and the size 4 must match the four grey bytes appended at the end.
  const UInt32 entries[][3] = {{256, 3, 2}, {257, 3, 2}, {258, 3, 8},   {259, 3, 1}, {262, 3, 1},
                               {273, 4, 122}, {277, 3, 1}, {278, 3, 2}, {279, 4, 4}};
  // The two-byte entry count must equal the number of rows in entries.
  put(9, 2);
  for (const auto& e : entries) {
    put(e[0], 2);  // tag
    put(e[1], 2);  // SHORT or LONG
    put(1, 4);     // one value, stored in place
    // Every entry fills 12 bytes: a two-byte value is followed by two zero bytes of padding, while
    // a four-byte value fills the slot.
    put(e[2], e[1] == 3 ? 2 : 4);
    if (e[1] == 3) put(0, 2);
  }
  put(0, 4);  // no further directory; pixels start at 8 + 2 + 9 * 12 + 4 = 122
  // Row by row: (0, 0) is 0, (1, 0) is 85, (0, 1) is 170 and (1, 1) is 255.
  for (const int grey : {0, 85, 170, 255}) put(static_cast<UInt32>(grey), 1);
  return t;
}

class BitmapTest : public kovex_test::HostFixture {
 protected:
  Filename File(const char* name) const { return Filename((home() / name).string().c_str()); }
};

TEST_F(BitmapTest, SavedTiffLoadsBackPixelForPixel) {
  const BitmapPtr original = Pattern(5, 3);
  ASSERT_TRUE(original->Save(File("pattern.tif")));
  BitmapPtr loaded(BaseBitmap::Alloc());
  // Capture spans the whole load, so any message printed while reading makes the comparison below
  // fail.
  testing::internal::CaptureStderr();
  ASSERT_EQ(loaded->Init(File("pattern.tif")), IMAGERESULT::OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(loaded->GetBw(), 5);
  ASSERT_EQ(loaded->GetBh(), 3);
  for (Int32 y = 0; y < 3; ++y)
    for (Int32 x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(*loaded, x, y), PixelAt(*original, x, y)) << x << "," << y;
}

TEST_F(BitmapTest, OtherLayoutsLoadThroughTheGeneralReader) {
  // The temporary stream is flushed and closed at the end of the statement, before Init opens the
  // file.
  std::ofstream(File("grey.tif").ToUtf8(), std::ios::binary) << GreyTiff();
  BitmapPtr bmp(BaseBitmap::Alloc());
  ASSERT_EQ(bmp->Init(File("grey.tif")), IMAGERESULT::OK);
  ASSERT_EQ(bmp->GetBw(), 2);
  // A grey file with no alpha loads as equal red, green and blue with full alpha 255.
  EXPECT_EQ(PixelAt(*bmp, 1, 0), (Rgba{85, 85, 85, 255}));
  EXPECT_EQ(PixelAt(*bmp, 0, 1), (Rgba{170, 170, 170, 255}));
}

TEST_F(BitmapTest, FailedLoadLeavesTheBitmapAsItWasAndPrintsNothing) {
  ASSERT_TRUE(Pattern(4, 4)->Save(File("good.tif")));
  std::ifstream in(File("good.tif").ToUtf8(), std::ios::binary);
  const std::string tiff((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Keeps only the first half of a valid file, so the file opens but ends partway through.
  std::ofstream(File("cut.tif").ToUtf8(), std::ios::binary) << tiff.substr(0, tiff.size() / 2);
  std::ofstream(File("text.tif").ToUtf8(), std::ios::binary) << "not an image";
  // A folder whose name looks like an image.
  fs::create_directory(home() / "folder.tif");

  const struct {
    const char* file;
    Int32 frame;
  } cases[] = {{"missing.tif", -1}, {"text.tif", -1}, {"cut.tif", -1}, {"folder.tif", -1}, {"good.tif", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A fresh 2 x 2 pattern for each case, so any change a failed load makes shows in the size or
    // in pixel (1, 1).
    const BitmapPtr bmp = Pattern(2, 2);
    testing::internal::CaptureStderr();
    EXPECT_NE(bmp->Init(File(c.file), c.frame), IMAGERESULT::OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libtiff must stay quiet";
    EXPECT_EQ(bmp->GetBw(), 2);
    EXPECT_EQ(bmp->GetBh(), 2);
    EXPECT_EQ(PixelAt(*bmp, 1, 1), (Rgba{10, 20, 253, 102}));
  }
  // Of the failure results, only a missing file is pinned to NOTEXISTING.
  EXPECT_EQ(Pattern(2, 2)->Init(File("missing.tif")), IMAGERESULT::NOTEXISTING);
}

TEST_F(BitmapTest, SaveFailsCleanly) {
  BitmapPtr empty(BaseBitmap::Alloc());
  // A bitmap that never had Init holds no pixels; its save must fail and leave no file behind.
  EXPECT_FALSE(empty->Save(File("empty.tif")));
  EXPECT_FALSE(Pattern(2, 2)->Save(File("no/such/folder.tif")));
  EXPECT_FALSE(fs::exists(home() / "empty.tif"));
}

TEST_F(BitmapTest, CloneIsIndependent) {
  const BitmapPtr original = Pattern(3, 2);
  const BitmapPtr clone(original->GetClone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(PixelAt(*clone, 2, 1), PixelAt(*original, 2, 1));
  // Writing to the clone must leave the original as it was, which fails if the two share pixels.
  clone->SetPixel(2, 1, 0, 0, 0);
  EXPECT_NE(PixelAt(*clone, 2, 1), PixelAt(*original, 2, 1));
}

// The module's type image: two 16 x 16 icons side by side, registered as copies of each half.
TEST_F(BitmapTest, IconsAreCopiesOfTheirRegion) {
  BitmapPtr types(BaseBitmap::Alloc());
  ASSERT_EQ(types->Init(32, 16), IMAGERESULT::OK);
  for (Int32 y = 0; y < 16; ++y)
    for (Int32 x = 0; x < 32; ++x) types->SetPixel(x, y, x < 16 ? 255 : 0, y, x < 16 ? 0 : 255);
  ASSERT_TRUE(RegisterIcon(1033710, types.get(), 0, 0, 16, 16, ICONFLAG::COPY));
  ASSERT_TRUE(RegisterIcon(1033711, types.get(), 16, 0, 16, 16, ICONFLAG::COPY));
  // Freeing the source before any icon is read shows that COPY left the host with its own pixels.
  types.reset();  // the host keeps its own pixels

  IconData left, right;
  ASSERT_TRUE(GetIcon(1033710, &left));
  ASSERT_TRUE(GetIcon(1033711, &right));
  ASSERT_NE(left.bmp, nullptr);
  EXPECT_EQ(left.bmp->GetBw(), 16);
  EXPECT_EQ(left.bmp->GetBh(), 16);
  EXPECT_EQ(left.w, 16);
  EXPECT_EQ(left.flags, ICONDATAFLAGS::NONE);
  // Last column of the left icon, row 7; alpha reads 255 although the source never set it.
  EXPECT_EQ(PixelAt(*left.bmp, left.x + 15, left.y + 7), (Rgba{255, 7, 0, 255}));
  EXPECT_EQ(PixelAt(*right.bmp, right.x, right.y + 9), (Rgba{0, 9, 255, 255}));

  // Registering again replaces; regions outside the bitmap are refused.
  const BitmapPtr logo = Pattern(50, 50);
  EXPECT_TRUE(RegisterIcon(1033710, logo.get(), 0, 0, 50, 50, ICONFLAG::COPY));
  ASSERT_TRUE(GetIcon(1033710, &left));
  EXPECT_EQ(left.bmp->GetBw(), 50);
  // Starting at column 1 with width 50 runs one column past the 50-wide logo.
  EXPECT_FALSE(RegisterIcon(1051411, logo.get(), 1, 0, 50, 50, ICONFLAG::COPY));
  EXPECT_FALSE(RegisterIcon(1051411, logo.get(), 0, 0, 0, 10, ICONFLAG::COPY));
  EXPECT_FALSE(RegisterIcon(1051411, nullptr, 0, 0, 16, 16, ICONFLAG::COPY));
  // None of the three refused registrations created the id.
  EXPECT_FALSE(GetIcon(1051411, &left));
}

TEST_F(BitmapTest, BuiltInTypeIconsExist) {
  for (const Int32 id : {5140, 5126}) {
    SCOPED_TRACE(id);
    IconData icon;
    ASSERT_TRUE(GetIcon(id, &icon));
    EXPECT_EQ(icon.w, 16);
    EXPECT_EQ(icon.h, 16);
    EXPECT_EQ(icon.flags, ICONDATAFLAGS::APPLYCOLORPROFILE);
  }
  IconData none;
  EXPECT_FALSE(GetIcon(5100, &none));
  // A failed lookup leaves bmp null.
  EXPECT_EQ(none.bmp, nullptr);
}

TEST_F(BitmapTest, AutoBitmapLoadsFromTheCallingModulesResFolder) {
  kovex_test::TempDir folder;
  fs::create_directory(folder.path() / "res");
  ASSERT_TRUE(Pattern(32, 16)->Save(Filename((folder.path() / "res" / "Kovex_type.tif").string().c_str())));
  headless::Module module;
  module.folder = folder.path().string();
  {
    // For its lifetime the scope makes module the calling module, so AutoBitmap looks in that
    // module's res folder.
    headless::ModuleScope scope(host().state(), &module);
    AutoBitmap types(String("Kovex_type.tif"));
    ASSERT_NE(static_cast<BaseBitmap*>(types), nullptr);
    EXPECT_EQ(static_cast<BaseBitmap*>(types)->GetBw(), 32);
    EXPECT_EQ(static_cast<BaseBitmap*>(AutoBitmap(String("Kovex_missing.tif"))), nullptr);
  }
  // Once the scope has ended there is no calling module, so the same name loads nothing.
  EXPECT_EQ(static_cast<BaseBitmap*>(AutoBitmap(String("Kovex_type.tif"))), nullptr) << "no calling module";
}

}  // namespace
