/*
 * Loads one image from the module's res folder into a host bitmap, reports the image size as the
 * area's minimum size, and on each draw fills the area with the background colour and blits the
 * image centred in the size last passed to Sized.
 */
#include "KOVEX_import_c4d_DlgHeader.h"

#include "Zenkit_OutOfMemory.h"
#include "host/file.h"

LogoBmp::LogoBmp() : bitmap(BaseBitmap::Alloc()) {}

LogoBmp::~LogoBmp() { BaseBitmap::Free(bitmap); }

Bool LogoBmp::LoadImage(const String& fileName) {
  if (!bitmap) return false;
  const Filename path = GeGetPluginPath() + "res" + Filename(fileName);
  if (bitmap->Init(path, -1) != IMAGERESULT::OK) return false;
  bitmapWidth = bitmap->GetBw();
  bitmapHeight = bitmap->GetBh();
  return true;
}

Bool LogoBmp::GetMinSize(Int32& w, Int32& h) {
  w = bitmapWidth;
  h = bitmapHeight;
  return true;
}

void LogoBmp::Sized(Int32 w, Int32 h) {
  areaWidth = w;
  areaHeight = h;
}

void LogoBmp::DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer&) {
  CatchOutOfMemory([&] {
    OffScreenOn();
    // With no bitmap allocated nothing is drawn, not even the background.
    if (!bitmap) return;
    DrawSetPen(COLOR_LOGO_BACKGROUND);
    DrawRectangle(x1, y1, x2, y2);
    // Integer halving: an odd difference puts the image one pixel towards the top left.
    DrawBitmap(bitmap, (areaWidth - bitmapWidth) / 2, (areaHeight - bitmapHeight) / 2, bitmapWidth, bitmapHeight, 0, 0,
               bitmapWidth, bitmapHeight, LOGO_BLIT_MODE);
  });
}
