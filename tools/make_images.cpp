// Writes the module's TIFF images into a res folder with the host's own bitmap writer:
//   make_images <res folder>
// The images are checked in; run this again only to change them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/bitmap.h"
#include "host/headless.h"

namespace {

struct Rgb {
  Int32 r, g, b;
};

constexpr Rgb kBlue{32, 84, 160};
constexpr Rgb kWhite{250, 250, 250};
constexpr Rgb kOrange{235, 130, 30};
constexpr Rgb kGrey{90, 90, 90};
constexpr Rgb kYellow{245, 200, 40};
constexpr Rgb kBlack{20, 20, 20};
constexpr Rgb kRed{200, 40, 40};
constexpr Rgb kGreen{40, 150, 70};

// 5 x 7 glyphs, one string per row, '#' = ink.
struct Glyph {
  char c;
  const char* rows[7];
};
// Text looks characters up here by exact match; a character with no glyph draws nothing but still
// takes its width.
constexpr Glyph kFont[] = {
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

// Writes every pixel of the w by h rectangle at (x0, y0) with no clipping.
void Fill(BaseBitmap& bmp, Int32 x0, Int32 y0, Int32 w, Int32 h, Rgb c) {
  for (Int32 y = y0; y < y0 + h; ++y)
    for (Int32 x = x0; x < x0 + w; ++x) bmp.SetPixel(x, y, c.r, c.g, c.b);
}

void Text(BaseBitmap& bmp, const char* text, Int32 x, Int32 y, Int32 scale, Rgb c) {
  // Each glyph covers 5 by 7 cells of scale pixels and the pen moves 6 * scale, leaving one scaled
  // column between letters; "KOVEX" at scale 5 from x = 10 ends at 10 + 4 * 30 + 25 = 155.
  for (; *text; ++text, x += 6 * scale) {
    for (const Glyph& g : kFont) {
      if (g.c != *text) continue;
      for (Int32 row = 0; row < 7; ++row)
        for (Int32 col = 0; col < 5; ++col)
          if (g.rows[row][col] == '#') Fill(bmp, x + col * scale, y + row * scale, scale, scale, c);
    }
  }
}

BaseBitmap* Canvas(Int32 w, Int32 h, Rgb background) {
  BaseBitmap* bmp = BaseBitmap::Alloc();
  // Allocation or Init failure ends the process, so callers never see null.
  if (!bmp || bmp->Init(w, h) != IMAGERESULT::OK) std::exit(1);
  Fill(*bmp, 0, 0, w, h, background);
  return bmp;
}

// Takes ownership: the bitmap is saved and freed here, and a failed save ends the process with
// status 1.
void Write(BaseBitmap* bmp, const std::string& folder, const char* name) {
  if (!bmp->Save(Filename((folder + "/" + name).c_str()))) {
    std::fprintf(stderr, "cannot write %s\n", name);
    std::exit(1);
  }
  BaseBitmap::Free(bmp);
}

// A 32 x 32 icon: a coloured tile with one letter.
void Icon(const std::string& folder, const char* name, Rgb tile, const char* letter) {
  BaseBitmap* bmp = Canvas(32, 32, kWhite);
  Fill(*bmp, 2, 2, 28, 28, tile);
  // At scale 2 a letter is 10 by 14 pixels, so drawn at (11, 9) it spans x 11 to 20 and y 9 to 22
  // inside the 28-pixel tile.
  Text(*bmp, letter, 11, 9, 2, kWhite);
  Write(bmp, folder, name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_images <res folder>\n");
    return 2;
  }
  // The host is created before any bitmap and lives until main returns.
  headless::Host host;
  const std::string res = argv[1];

  BaseBitmap* logo = Canvas(50, 50, kBlue);
  // The white square overdrawn by the blue one at (8, 8) leaves a four-pixel white frame.
  Fill(*logo, 4, 4, 42, 42, kWhite);
  Fill(*logo, 8, 8, 34, 34, kBlue);
  Text(*logo, "K", 13, 11, 4, kOrange);
  Write(logo, res, "Kovex_logo.tif");

  BaseBitmap* name = Canvas(300, 50, kWhite);
  Fill(*name, 0, 44, 300, 6, kOrange);
  Text(*name, "KOVEX", 10, 5, 5, kBlue);
  Write(name, res, "Kovex_name.tif");

  BaseBitmap* warning = Canvas(32, 32, kWhite);
  // Row y is (y - 2) + 1 pixels wide starting at 16 - (y - 2) / 2: one pixel at x = 16 for y = 2,
  // up to 28 pixels from x = 3 for y = 29, giving a triangle.
  for (Int32 y = 2; y < 30; ++y) Fill(*warning, 16 - (y - 2) / 2, y, (y - 2) + 1, 1, kYellow);
  Text(*warning, "!", 11, 10, 2, kBlack);
  Write(warning, res, "Kovex_warning.tif");

  // Two 16 x 16 type icons side by side.
  BaseBitmap* type = Canvas(32, 16, kWhite);
  Fill(*type, 1, 1, 14, 14, kGreen);
  Fill(*type, 17, 1, 14, 14, kGrey);
  Write(type, res, "Kovex_type.tif");

  Icon(res, "Kovex_tag.tif", kBlue, "K");
  Icon(res, "Kovex_window.tif", kOrange, "K");
  Icon(res, "Kovex_nosort.tif", kGrey, "O");
  Icon(res, "Kovex_noupdate.tif", kRed, "X");
  Icon(res, "Kovex_sort.tif", kGreen, "O");
  Icon(res, "Kovex_delnull.tif", kRed, "E");
  Icon(res, "Kovex_update.tif", kBlue, "V");
  return 0;
}
