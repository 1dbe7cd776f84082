// A user area showing one image of the module's "res" folder, and the modal-dialog base that
// carries the two header images of the options dialog.
#pragma once
#include "host/bitmap.h"
#include "host/dialog.h"

// Host colour of the area behind an image.
inline constexpr Int32 COLOR_LOGO_BACKGROUND = 1000;
// Drawing mode of the image.
inline constexpr Int32 LOGO_BLIT_MODE = 257;

class LogoBmp : public GeUserArea {
 public:
  LogoBmp();
  ~LogoBmp() override;

  // Loads res/<fileName> of the module; false (sizes unchanged) when it does not load.
  Bool LoadImage(const String& fileName);

  Bool GetMinSize(Int32& w, Int32& h) override;
  void Sized(Int32 w, Int32 h) override;
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;

  BaseBitmap* bitmap = nullptr;  // owned
  Int32 areaWidth = 0;
  Int32 areaHeight = 0;
  Int32 bitmapWidth = 32;
  Int32 bitmapHeight = 32;
};

class cDlgHeader : public GeModalDialog {
 public:
  // Members go in reverse order, so the name image goes before the logo.
  LogoBmp logo;
  LogoBmp name;
};
