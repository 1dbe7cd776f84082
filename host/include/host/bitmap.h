// Bitmaps (TIFF files, read and written with libtiff) and the host's icon collection.
#pragma once
#include <vector>

#include "host/memory.h"
#include "host/string.h"

enum class IMAGERESULT : Int32 {
  OK = 1,
  NOTEXISTING = -1,  // no such file
  WRONGTYPE = 2,     // not a TIFF image
  OUTOFMEMORY = 3,
  FILESTRUCTURE = 5,  // a TIFF image that cannot be read, or too large
  PARAMETER = 6,      // sizes out of range
};

// 8-bit RGBA pixels, rows from the top.
class BaseBitmap {
 public:
  // Null on failure. Free frees and nulls.
  static BaseBitmap* Alloc();
  static void Free(BaseBitmap*& bmp);

  // Loads a TIFF image; frame is the image's directory index (-1 or 0: the first).
  // Anything but OK leaves the bitmap as it was.
  IMAGERESULT Init(const Filename& name, Int32 frame = -1);
  // A blank w x h bitmap, black and opaque (sides 1 to 32768). The depth is always 32.
  IMAGERESULT Init(Int32 w, Int32 h, Int32 depth = 32);

  Int32 GetBw() const { return w_; }
  Int32 GetBh() const { return h_; }
  // Channels 0 to 255. Outside the bitmap GetPixel answers 0 and SetPixel does nothing;
  // SetPixel clamps values to 0..255.
  void GetPixel(Int32 x, Int32 y, UInt16* r, UInt16* g, UInt16* b) const;
  void SetPixel(Int32 x, Int32 y, Int32 r, Int32 g, Int32 b);
  UInt16 GetAlpha(Int32 x, Int32 y) const;
  void SetAlpha(Int32 x, Int32 y, Int32 a);
  // Rows from the top, 4 bytes (R, G, B, A) per pixel; null when empty.
  const UChar* GetPixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }

  // Copies; null on failure or (GetClonePart) when the region is empty or leaves the bitmap.
  BaseBitmap* GetClone() const;
  BaseBitmap* GetClonePart(Int32 x, Int32 y, Int32 w, Int32 h) const;

  // Writes an RGBA TIFF file (LZW); false on failure, leaving no file behind.
  Bool Save(const Filename& name) const;

  ~BaseBitmap() = default;
  BaseBitmap(const BaseBitmap&) = delete;
  BaseBitmap& operator=(const BaseBitmap&) = delete;

 private:
  template <typename T, typename... Args> friend T* HostNew(Args&&... args);
  BaseBitmap() = default;
  size_t Offset(Int32 x, Int32 y) const { return (static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)) * 4; }
  bool Inside(Int32 x, Int32 y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

  Int32 w_ = 0, h_ = 0;
  std::vector<UChar> pixels_;
};

// An image of the calling module's "res" folder, freed at scope end; converts to a null
// bitmap when the image does not load (or no module is calling).
class AutoBitmap {
 public:
  explicit AutoBitmap(const String& fileName);
  ~AutoBitmap() { BaseBitmap::Free(bmp_); }
  AutoBitmap(const AutoBitmap&) = delete;
  AutoBitmap& operator=(const AutoBitmap&) = delete;
  operator BaseBitmap*() const { return bmp_; }

 private:
  BaseBitmap* bmp_ = nullptr;
};

// Icon flags. The host always keeps its own copy of an icon's region, so COPY only states
// that the caller may free its bitmap at once.
namespace ICONFLAG {
constexpr Int32 NONE = 0;
constexpr Int32 COPY = 1;
}  // namespace ICONFLAG
constexpr Int32 ICONFLAG_COPY = ICONFLAG::COPY;

// Set on the host's built-in icons: their colours are meant for the screen's colour profile.
namespace ICONDATAFLAGS {
constexpr Int32 NONE = 0;
constexpr Int32 APPLYCOLORPROFILE = 2;
}  // namespace ICONDATAFLAGS
constexpr Int32 ICONDATAFLAGS_APPLYCOLORPROFILE = ICONDATAFLAGS::APPLYCOLORPROFILE;

struct IconData {
  BaseBitmap* bmp = nullptr;  // host-owned; valid until the id is registered again
  Int32 x = 0, y = 0, w = 0, h = 0;
  Int32 flags = ICONDATAFLAGS::NONE;
};

// Registers the region (x, y, w, h) of bmp as icon id; registering an id again replaces it.
// False when bmp is null or the region is empty or leaves the bitmap.
Bool RegisterIcon(Int32 id, BaseBitmap* bmp, Int32 x, Int32 y, Int32 w, Int32 h, Int32 flags = ICONFLAG::NONE);
// Fills data for a registered icon or a built-in type icon (null object 5140, instance
// 5126, 16 x 16); false for any other id.
Bool GetIcon(Int32 id, IconData* data);
