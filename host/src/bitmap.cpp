/*
 * Backs bitmaps with a byte vector of four bytes per pixel (red, green, blue, alpha) and reads and
 * writes them as TIFF through libtiff, whose error messages are routed into the host transcript.
 * Every Init builds its pixels in a local vector and moves it in only on success, so a failed Init
 * leaves the bitmap as it was. Icons live in the host state's icon map: RegisterIcon stores a copy
 * of a rectangle of a bitmap, and GetIcon answers from that map, drawing and caching a built-in
 * icon for the two ids it knows when nothing is registered.
 */
#include "host/bitmap.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "host/file.h"
#include "state.h"

namespace {

// Side limit for both Init overloads; images read from files are also held to kMaxPixels, 2^24
// pixels, so 4096 x 4096 is the largest square a file may have.
constexpr Int32 kMaxSide = 32768;
constexpr UInt64 kMaxPixels = UInt64{1} << 24;

// Out-of-range channel values saturate: 300 gives 255, -5 gives 0.
UChar Clamp8(Int32 v) { return static_cast<UChar>(std::clamp(v, 0, 255)); }

// libtiff's own messages would go to stderr; its errors become transcript notes instead,
// its warnings go nowhere.
void NoteTiffError(thandle_t, const char* module, const char* format, va_list args) {
  // Without a current host the message is dropped; text longer than the buffer is cut to 511
  // characters by vsnprintf.
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  host->transcript().Add({headless::TranscriptEntry::Kind::Note,
                          std::string("libtiff: ") + (module ? module : "") + ": " + text, 0, 0});
}

void QuietLibtiff() {
  // Installed once per process: the null handlers silence libtiff's default output, and the
  // extended handler receives the errors.
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFFSetErrorHandlerExt(NoteTiffError);
  });
}

using TiffHandle = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

}  // namespace

// ---- BaseBitmap -----------------------------------------------------------------------

BaseBitmap* BaseBitmap::Alloc() { return HostNew<BaseBitmap>(); }

void BaseBitmap::Free(BaseBitmap*& bmp) { HostDelete(bmp); }

IMAGERESULT BaseBitmap::Init(Int32 w, Int32 h, Int32) {
  // Sides outside 1..32768 are refused before anything is allocated; the third argument is not
  // used.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return IMAGERESULT::PARAMETER;
  std::vector<UChar> pixels;
  // An allocation failure is answered as OUTOFMEMORY instead of escaping as an exception.
  try {
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  } catch (const std::bad_alloc&) {
    return IMAGERESULT::OUTOFMEMORY;
  }
  // A new bitmap is black and opaque: the pixels start at zero and this loop sets every fourth
  // byte, the alpha, to 255.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  w_ = w;
  h_ = h;
  pixels_ = std::move(pixels);
  return IMAGERESULT::OK;
}

IMAGERESULT BaseBitmap::Init(const Filename& name, Int32 frame) {
  QuietLibtiff();
  if (!GeFExist(name)) return IMAGERESULT::NOTEXISTING;
  TiffHandle tif(TIFFOpen(name.ToUtf8().c_str(), "r"), &TIFFClose);
  if (!tif) return IMAGERESULT::WRONGTYPE;
  // Frame 0 reads the directory TIFFOpen starts at; a higher frame selects that directory index
  // and gives FILESTRUCTURE when the file has fewer.
  if (frame > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(frame))) return IMAGERESULT::FILESTRUCTURE;

  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  // Missing size tags leave w or h at 0 and are refused here together with oversized images.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || UInt64{w} * h > kMaxPixels)
    return IMAGERESULT::FILESTRUCTURE;

  std::vector<uint32_t> raster;
  std::vector<UChar> pixels;
  try {
    raster.resize(size_t{w} * h);
    pixels.resize(size_t{w} * h * 4);
  } catch (const std::bad_alloc&) {
    return IMAGERESULT::OUTOFMEMORY;
  }
  // libtiff converts the file's layout to packed RGBA words, top row first; the loop below splits
  // each word into four bytes.
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
    return IMAGERESULT::FILESTRUCTURE;
  for (size_t i = 0; i < raster.size(); ++i) {
    pixels[i * 4 + 0] = static_cast<UChar>(TIFFGetR(raster[i]));
    pixels[i * 4 + 1] = static_cast<UChar>(TIFFGetG(raster[i]));
    pixels[i * 4 + 2] = static_cast<UChar>(TIFFGetB(raster[i]));
    pixels[i * 4 + 3] = static_cast<UChar>(TIFFGetA(raster[i]));
  }
  w_ = static_cast<Int32>(w);
  h_ = static_cast<Int32>(h);
  pixels_ = std::move(pixels);
  return IMAGERESULT::OK;
}

// Coordinates outside the bitmap read as 0 in every channel; null outputs are skipped.
void BaseBitmap::GetPixel(Int32 x, Int32 y, UInt16* r, UInt16* g, UInt16* b) const {
  const bool inside = Inside(x, y);
  const UChar* p = inside ? &pixels_[Offset(x, y)] : nullptr;
  if (r) *r = inside ? p[0] : 0;
  if (g) *g = inside ? p[1] : 0;
  if (b) *b = inside ? p[2] : 0;
}

void BaseBitmap::SetPixel(Int32 x, Int32 y, Int32 r, Int32 g, Int32 b) {
  // Writes outside the bitmap are ignored.
  if (!Inside(x, y)) return;
  UChar* p = &pixels_[Offset(x, y)];
  p[0] = Clamp8(r);
  p[1] = Clamp8(g);
  p[2] = Clamp8(b);
}

UInt16 BaseBitmap::GetAlpha(Int32 x, Int32 y) const { return Inside(x, y) ? pixels_[Offset(x, y) + 3] : 0; }

void BaseBitmap::SetAlpha(Int32 x, Int32 y, Int32 a) {
  if (Inside(x, y)) pixels_[Offset(x, y) + 3] = Clamp8(a);
}

BaseBitmap* BaseBitmap::GetClone() const {
  // A bitmap without pixels (width 0) clones to a fresh empty one, since GetClonePart refuses
  // widths below 1.
  if (w_ == 0) return Alloc();
  return GetClonePart(0, 0, w_, h_);
}

BaseBitmap* BaseBitmap::GetClonePart(Int32 x, Int32 y, Int32 w, Int32 h) const {
  // The rectangle must lie fully inside: with w_ = 10, x = 7 and w = 4, 7 > 6 refuses it.
  // Comparing with w_ - w avoids forming x + w.
  if (w < 1 || h < 1 || x < 0 || y < 0 || x > w_ - w || y > h_ - h) return nullptr;
  BaseBitmap* part = Alloc();
  if (!part || part->Init(w, h) != IMAGERESULT::OK) {
    Free(part);
    return nullptr;
  }
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  // Each row of the rectangle is copied as one run of w * 4 bytes.
  for (Int32 row = 0; row < h; ++row)
    std::copy_n(&pixels_[Offset(x, y + row)], rowBytes, &part->pixels_[part->Offset(0, row)]);
  return part;
}

Bool BaseBitmap::Save(const Filename& name) const {
  QuietLibtiff();
  const std::string path = name.ToUtf8();
  // A bitmap without pixels or an empty path writes nothing.
  if (w_ < 1 || path.empty()) return false;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  // Four 8-bit samples per pixel, the fourth declared as unassociated alpha, LZW compressed; any
  // failing tag stops the write.
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w_)) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h_)) &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra) &&
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  // libtiff may encode in place, so each row goes through a scratch copy.
  std::vector<UChar> row(static_cast<size_t>(w_) * 4);
  for (Int32 y = 0; ok && y < h_; ++y) {
    std::copy_n(&pixels_[Offset(0, y)], row.size(), row.data());
    ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  ok = ok && TIFFFlush(tif) == 1;
  TIFFClose(tif);
  // A failed write leaves no partial file behind.
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// ---- AutoBitmap -----------------------------------------------------------------------

AutoBitmap::AutoBitmap(const String& fileName) {
  // The image is looked up in the res folder below the module's path; bmp_ is set only when it
  // loads.
  const Filename folder = GeGetPluginPath();
  if (!folder.IsPopulated() || fileName.IsEmpty()) return;
  BaseBitmap* bmp = BaseBitmap::Alloc();
  if (bmp && bmp->Init(folder + "res" + fileName) == IMAGERESULT::OK) bmp_ = bmp;
  else BaseBitmap::Free(bmp);
}

// ---- icons ----------------------------------------------------------------------------

namespace {

// The host's own 16 x 16 type icons, drawn once on first use.
std::unique_ptr<BaseBitmap> DrawBuiltinIcon(Int32 id) {
  // Only these two ids have a built-in drawing; any other id gives null.
  if (id != 5140 && id != 5126) return nullptr;
  std::unique_ptr<BaseBitmap> bmp(BaseBitmap::Alloc());
  if (!bmp || bmp->Init(16, 16) != IMAGERESULT::OK) return nullptr;
  for (Int32 y = 0; y < 16; ++y) {
    for (Int32 x = 0; x < 16; ++x) {
      bool ink;
      if (id == 5140) {
        ink = (x == 7 || x == 8 || y == 7 || y == 8) && x > 1 && x < 14 && y > 1 && y < 14;  // a cross
      } else {
        const bool frame = (x == 2 || x == 13 || y == 2 || y == 13) && x >= 2 && x <= 13 && y >= 2 && y <= 13;
        ink = frame || (x >= 6 && x <= 9 && y >= 6 && y <= 9);  // a framed square
      }
      // Every pixel gets the colour; the alpha alone shapes the icon, 255 on ink and 0 elsewhere.
      if (id == 5140) bmp->SetPixel(x, y, 200, 200, 200);
      else bmp->SetPixel(x, y, 120, 170, 230);
      bmp->SetAlpha(x, y, ink ? 255 : 0);
    }
  }
  return bmp;
}

}  // namespace

Bool RegisterIcon(Int32 id, BaseBitmap* bmp, Int32 x, Int32 y, Int32 w, Int32 h, Int32) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host || !bmp) return false;
  // The host keeps its own copy of the rectangle, so the caller still owns bmp; a rectangle that
  // does not fit inside fails here.
  std::unique_ptr<BaseBitmap> copy(bmp->GetClonePart(x, y, w, h));
  if (!copy) return false;
  // Registering an id again replaces the earlier icon.
  host->state().icons[id] = {std::move(copy), ICONDATAFLAGS::NONE};
  return true;
}

Bool GetIcon(Int32 id, IconData* data) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host || !data) return false;
  auto& icons = host->state().icons;
  auto it = icons.find(id);
  // A registered icon wins over the built-in drawing; the built-in one is drawn on first request
  // and cached in the map, so later calls answer the same bitmap.
  if (it == icons.end()) {
    std::unique_ptr<BaseBitmap> builtin = DrawBuiltinIcon(id);
    if (!builtin) return false;
    it = icons.emplace(id, headless::Icon{std::move(builtin), ICONDATAFLAGS::APPLYCOLORPROFILE}).first;
  }
  // data->bmp points into the host's map and stays owned by it; the whole bitmap is answered, from
  // its top-left corner.
  data->bmp = it->second.bitmap.get();
  data->x = 0;
  data->y = 0;
  data->w = data->bmp->GetBw();
  data->h = data->bmp->GetBh();
  data->flags = it->second.flags;
  return true;
}
