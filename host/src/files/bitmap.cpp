/*
 * Keeps an image as a flat buffer of four bytes (R, G, B, A) per pixel, rows top first, and reads
 * and writes it as TIFF through libtiff. Loading reads a file's 8-bit straight RGB or RGBA strips
 * directly and hands every other layout to libtiff's RGBA reader. Both paths fill the same
 * top-left-first buffer, and it replaces the bitmap's contents only on success. Saving always
 * writes LZW-compressed 8-bit RGBA marked as straight alpha, so a saved file reads back through
 * the direct path. Icons live in the host state's map: registered icons are copies, and the two
 * built-in icons are drawn on first request and cached there.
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

#include "core/state.h"
#include "host/file.h"
#include "host/memory.h"

namespace {

// Both Init forms limit each side to 32768. Images from files are also limited to 2^24 pixels,
// which is 64 MiB of RGBA.
constexpr Int32 kMaxSide = 32768;
constexpr UInt64 kMaxPixels = UInt64{1} << 24;

// Examples: 300 becomes 255 and -5 becomes 0.
UChar Clamp8(Int32 v) { return static_cast<UChar>(std::clamp(v, 0, 255)); }

// libtiff's own messages would go to stderr; its errors become transcript notes instead,
// its warnings go nowhere.
void NoteTiffError(thandle_t, const char* module, const char* format, va_list args) {
  // With no current host the message is dropped. Longer text is cut to 511 characters by
  // vsnprintf.
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  host->transcript().Add({headless::TranscriptEntry::Kind::Note,
                          std::string("libtiff: ") + (module ? module : "") + ": " + text, 0, 0});
}

// call_once installs the handlers a single time, however many Init and Save calls arrive and from
// whichever threads.
void QuietLibtiff() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFFSetErrorHandlerExt(NoteTiffError);
  });
}

using TiffHandle = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

// extra points into libtiff's storage for the current directory, so a layout is only used while
// its TIFF stays open.
struct TiffLayout {
  uint16_t photometric = 0, bitsPerSample = 0, samples = 0, planar = 0, orientation = 0;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  // Only the first extra sample decides whether the alpha is straight.
  bool unassociatedAlpha() const { return extraCount > 0 && extra[0] == EXTRASAMPLE_UNASSALPHA; }
};

TiffLayout LayoutOf(TIFF* tif) {
  TiffLayout l;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &l.extraCount, &l.extra);
  return l;
}

// 8-bit RGB or RGBA with straight alpha in strips, as Save writes and most tools do, is read
// as stored: libtiff's RGBA reader would premultiply the colours and lose them under partial
// alpha.
bool ReadStraightRgb8(TIFF* tif, const TiffLayout& l, uint32_t w, uint32_t h, std::vector<UChar>& pixels) {
  // Example: a width of 100 with 4 samples gives a 400-byte row. If libtiff's scanline size
  // differs, the read fails and Init returns FILESTRUCTURE; it does not fall back to the other
  // reader.
  std::vector<UChar> row(size_t{w} * l.samples);
  if (TIFFScanlineSize64(tif) != static_cast<uint64_t>(row.size())) return false;
  for (uint32_t y = 0; y < h; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) != 1) return false;
    for (uint32_t x = 0; x < w; ++x) {
      UChar* p = &pixels[(size_t{y} * w + x) * 4];
      const UChar* q = &row[size_t{x} * l.samples];
      p[0] = q[0];
      p[1] = q[1];
      p[2] = q[2];
      // A three-sample file gets fully opaque alpha.
      p[3] = l.samples == 4 ? q[3] : 255;
    }
  }
  return true;
}

// Any other layout libtiff knows, through its RGBA reader.
bool ReadAnyLayout(TIFF* tif, const TiffLayout& l, uint32_t w, uint32_t h, std::vector<UChar>& pixels) {
  // libtiff packs each pixel into one 32-bit word. The pixel cap checked in Init keeps this buffer
  // under 64 MiB.
  std::vector<uint32_t> raster(size_t{w} * h);
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) return false;
  const bool straighten = l.unassociatedAlpha();
  for (size_t i = 0; i < raster.size(); ++i) {
    UChar* p = &pixels[i * 4];
    const uint32_t a = TIFFGetA(raster[i]);
    const uint32_t rgb[3] = {TIFFGetR(raster[i]), TIFFGetG(raster[i]), TIFFGetB(raster[i])};
    for (int c = 0; c < 3; ++c)
      p[c] = static_cast<UChar>(straighten && a > 0 && a < 255 ? std::min<uint32_t>(255, (rgb[c] * 255 + a / 2) / a)
                                                                : rgb[c]);
    p[3] = static_cast<UChar>(a);
  }
  return true;
}

bool ReadPixels(TIFF* tif, uint32_t w, uint32_t h, std::vector<UChar>& pixels) {
  const TiffLayout l = LayoutOf(tif);
  // The direct path needs contiguous 8-bit RGB in strips, rows stored top first, and either no
  // extra sample or one straight alpha as the fourth sample.
  const bool straightRgb8 = l.photometric == PHOTOMETRIC_RGB && l.bitsPerSample == 8 &&
                            l.planar == PLANARCONFIG_CONTIG && l.orientation == ORIENTATION_TOPLEFT &&
                            !TIFFIsTiled(tif) &&
                            ((l.samples == 3 && l.extraCount == 0) || (l.samples == 4 && l.unassociatedAlpha()));
  return straightRgb8 ? ReadStraightRgb8(tif, l, w, h, pixels) : ReadAnyLayout(tif, l, w, h, pixels);
}

}  // namespace

// ---- BaseBitmap -----------------------------------------------------------------------

BaseBitmap* BaseBitmap::Alloc() { return HostNew<BaseBitmap>(); }

void BaseBitmap::Free(BaseBitmap*& bmp) { HostDelete(bmp); }

IMAGERESULT BaseBitmap::Init(Int32 w, Int32 h, Int32) {
  // A new bitmap starts black and opaque. Sides outside 1..32768 are refused, and the previous
  // pixels stay.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return IMAGERESULT::PARAMETER;
  std::vector<UChar> pixels;
  try {
    // If allocation fails, the bitmap keeps its old size and pixels.
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  } catch (const std::bad_alloc&) {
    return IMAGERESULT::OUTOFMEMORY;
  }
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
  // Frames 0 and below read the first directory. A frame number the file does not have gives
  // FILESTRUCTURE.
  if (frame > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(frame))) return IMAGERESULT::FILESTRUCTURE;

  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  // A missing size tag leaves 0, which is refused here like an oversized image.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || UInt64{w} * h > kMaxPixels)
    return IMAGERESULT::FILESTRUCTURE;

  std::vector<UChar> pixels;
  try {
    pixels.resize(size_t{w} * h * 4);
    if (!ReadPixels(tif.get(), w, h, pixels)) return IMAGERESULT::FILESTRUCTURE;
  } catch (const std::bad_alloc&) {
    return IMAGERESULT::OUTOFMEMORY;
  }
  w_ = static_cast<Int32>(w);
  h_ = static_cast<Int32>(h);
  pixels_ = std::move(pixels);
  return IMAGERESULT::OK;
}

// Coordinates outside the image give 0 for every requested channel. Null output pointers are
// skipped.
void BaseBitmap::GetPixel(Int32 x, Int32 y, UInt16* r, UInt16* g, UInt16* b) const {
  const bool inside = Inside(x, y);
  const UChar* p = inside ? &pixels_[Offset(x, y)] : nullptr;
  if (r) *r = inside ? p[0] : 0;
  if (g) *g = inside ? p[1] : 0;
  if (b) *b = inside ? p[2] : 0;
}

// Writes colour only and keeps alpha. Calls outside the image do nothing.
void BaseBitmap::SetPixel(Int32 x, Int32 y, Int32 r, Int32 g, Int32 b) {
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

// A bitmap that was never initialised clones to another uninitialised one.
BaseBitmap* BaseBitmap::GetClone() const {
  if (w_ == 0) return Alloc();
  return GetClonePart(0, 0, w_, h_);
}

BaseBitmap* BaseBitmap::GetClonePart(Int32 x, Int32 y, Int32 w, Int32 h) const {
  // Written as x > w_ - w so that x + w cannot overflow. Example: with w_ = 16, x = 10 and w = 8,
  // 10 > 8, so the call returns null.
  if (w < 1 || h < 1 || x < 0 || y < 0 || x > w_ - w || y > h_ - h) return nullptr;
  BaseBitmap* part = Alloc();
  if (!part || part->Init(w, h) != IMAGERESULT::OK) {
    Free(part);
    return nullptr;
  }
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  // Copies one source row slice per destination row. Rows are contiguous, so each slice is w * 4
  // bytes.
  for (Int32 row = 0; row < h; ++row)
    std::copy_n(&pixels_[Offset(x, y + row)], rowBytes, &part->pixels_[part->Offset(0, row)]);
  return part;
}

Bool BaseBitmap::Save(const Filename& name) const {
  QuietLibtiff();
  const std::string path = name.ToUtf8();
  // An empty bitmap or an empty path saves nothing.
  if (w_ < 1 || path.empty()) return false;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  // Marks the alpha as unassociated, so the colours are stored unpremultiplied.
  const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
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
  // A file that was only partly written is removed, so a failed save leaves no file at that path.
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// ---- AutoBitmap -----------------------------------------------------------------------

AutoBitmap::AutoBitmap(const String& fileName) {
  // Loads from the "res" folder under the plug-in path. bmp_ stays unset when the path, the name
  // or the load fails.
  const Filename folder = GeGetPluginPath();
  if (!folder.IsPopulated() || fileName.IsEmpty()) return;
  HostOwned<BaseBitmap> bmp(BaseBitmap::Alloc());  // kept only when it loads
  if (bmp && bmp->Init(folder + "res" + fileName) == IMAGERESULT::OK) bmp_ = bmp.release();
}

// ---- icons ----------------------------------------------------------------------------

namespace {

// The ids for which DrawBuiltinIcon draws an icon; GetIcon falls back to it for ids not yet in the
// map.
constexpr Int32 kNullObjectIcon = 5140;
constexpr Int32 kInstanceIcon = 5126;

// The host's own 16 x 16 type icons, drawn on first use: a grey cross for the null object,
// a blue framed square for the instance. Transparent around the drawing.
std::unique_ptr<BaseBitmap> DrawBuiltinIcon(Int32 id) {
  if (id != kNullObjectIcon && id != kInstanceIcon) return nullptr;
  std::unique_ptr<BaseBitmap> bmp(BaseBitmap::Alloc());
  if (!bmp || bmp->Init(16, 16) != IMAGERESULT::OK) return nullptr;
  const auto within = [](Int32 v, Int32 lo, Int32 hi) { return v >= lo && v <= hi; };
  for (Int32 y = 0; y < 16; ++y) {
    for (Int32 x = 0; x < 16; ++x) {
      // The drawing fills the 12 x 12 square from 2 to 13. The null icon inks 2-pixel bars at rows
      // and columns 7 to 8. The instance icon inks the square's border plus a 4 x 4 centre from 6
      // to 9.
      const bool inside = within(x, 2, 13) && within(y, 2, 13);
      const bool ink = id == kNullObjectIcon
                           ? inside && (within(x, 7, 8) || within(y, 7, 8))
                           : inside && (x == 2 || x == 13 || y == 2 || y == 13 || (within(x, 6, 9) && within(y, 6, 9)));
      // Every pixel gets the colour, and alpha alone decides which pixels show.
      if (id == kNullObjectIcon) bmp->SetPixel(x, y, 200, 200, 200);
      else bmp->SetPixel(x, y, 120, 170, 230);
      bmp->SetAlpha(x, y, ink ? 255 : 0);
    }
  }
  return bmp;
}

}  // namespace

// Stores a copy of the given region, so the caller keeps bmp. Registering an existing id replaces
// that id's icon.
Bool RegisterIcon(Int32 id, BaseBitmap* bmp, Int32 x, Int32 y, Int32 w, Int32 h, Int32) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host || !bmp) return false;
  std::unique_ptr<BaseBitmap> copy(bmp->GetClonePart(x, y, w, h));
  if (!copy) return false;
  host->state().icons[id] = {std::move(copy), ICONDATAFLAGS::NONE};
  return true;
}

// data->bmp points into the host's map. It stays valid until RegisterIcon replaces that id.
// Built-ins are cached on first request with APPLYCOLORPROFILE, while registered icons carry NONE.
Bool GetIcon(Int32 id, IconData* data) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host || !data) return false;
  auto& icons = host->state().icons;
  auto it = icons.find(id);
  if (it == icons.end()) {
    std::unique_ptr<BaseBitmap> builtin = DrawBuiltinIcon(id);
    if (!builtin) return false;
    it = icons.emplace(id, headless::Icon{std::move(builtin), ICONDATAFLAGS::APPLYCOLORPROFILE}).first;
  }
  data->bmp = it->second.bitmap.get();
  data->x = 0;
  data->y = 0;
  data->w = data->bmp->GetBw();
  data->h = data->bmp->GetBh();
  data->flags = it->second.flags;
  return true;
}
