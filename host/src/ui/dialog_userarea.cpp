// User areas: laid out and drawn by their dialog, every drawing call recorded.
#include <algorithm>

#include "ui/dialog_internal.h"

using headless::DialogAccess;
using headless::DrawCall;
using Kind = headless::DrawCall::Kind;

namespace {
// The headless font.
constexpr Int32 kCharWidth = 7;
constexpr Int32 kFontHeight = 12;
// The size of an area that names no minimum size.
constexpr Int32 kDefaultWidth = 100;
constexpr Int32 kDefaultHeight = 40;
}  // namespace

namespace headless {

// Sizes the area, then paints it once: its own minimum size, or 100 by 40 when GetMinSize returns
// false, is widened to the layout gadget's width and height if the area is attached; e.g. minimum
// 50 by 60 with a gadget width of 120 gives 120 by 60.
void DialogAccess::Lay(GeUserArea& area) {
  Int32 w = 0, h = 0;
  if (!area.GetMinSize(w, h)) {
    w = kDefaultWidth;
    h = kDefaultHeight;
  }
  if (area.dialog_) {
    const DialogImpl& d = Impl(*area.dialog_);
    const auto it = std::find_if(d.areas.begin(), d.areas.end(), [&](const AttachedArea& a) { return a.area == &area; });
    if (const Gadget* g = it == d.areas.end() ? nullptr : d.layout.Find(it->gadget)) {
      w = std::max(w, g->width);
      h = std::max(h, g->height);
    }
  }
  // Negative sizes are clamped to 0 before Sized and DrawMsg see them.
  area.width_ = std::max(w, 0);
  area.height_ = std::max(h, 0);
  area.Sized(area.width_, area.height_);
  Paint(area);
}

// painting_ stops reentry when drawing asks for another paint; drawn_ is cleared so it holds only
// this pass's calls, and drawCount_ counts the passes.
void DialogAccess::Paint(GeUserArea& area) {
  if (area.painting_) return;
  area.painting_ = true;
  area.drawn_.clear();
  ++area.drawCount_;
  // The rectangle is inclusive, so a 100-pixel-wide area spans x from 0 to 99.
  area.DrawMsg(0, 0, area.width_ - 1, area.height_ - 1, BaseContainer(BFM_DRAW));
  area.painting_ = false;
}

}  // namespace headless

GeUserArea::GeUserArea() = default;

// Removes this area from its dialog's list so the dialog keeps no pointer to a destroyed area.
GeUserArea::~GeUserArea() {
  if (!dialog_) return;
  auto& areas = DialogAccess::Impl(*dialog_).areas;
  areas.erase(std::remove_if(areas.begin(), areas.end(), [&](const auto& a) { return a.area == this; }), areas.end());
}

void GeUserArea::Redraw(Bool threaded) {
  // Paints at once, and only while the dialog is open.
  if (dialog_ && DialogAccess::Impl(*dialog_).open) DialogAccess::Paint(*this);
}

Bool GeUserArea::OffScreenOn() {
  Record({.kind = Kind::OffScreenOn});
  return true;
}

void GeUserArea::DrawSetPen(Int32 colorId) { Record({.kind = Kind::SetPen, .color = GeData(colorId)}); }

void GeUserArea::DrawSetPen(const Vector& color) { Record({.kind = Kind::SetPen, .color = GeData(color)}); }

void GeUserArea::DrawSetPen(const GeData& color) { Record({.kind = Kind::SetPen, .color = color}); }

void GeUserArea::DrawRectangle(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  Record({.kind = Kind::Rectangle, .x1 = x1, .y1 = y1, .x2 = x2, .y2 = y2});
}

void GeUserArea::DrawLine(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  Record({.kind = Kind::Line, .x1 = x1, .y1 = y1, .x2 = x2, .y2 = y2});
}

void GeUserArea::DrawBitmap(BaseBitmap* bmp, Int32 dx, Int32 dy, Int32 dw, Int32 dh, Int32 sx, Int32 sy, Int32 sw,
                            Int32 sh, Int32 mode) {
  Record({.kind = Kind::Bitmap, .x1 = dx, .y1 = dy, .w = dw, .h = dh, .sx = sx, .sy = sy, .sw = sw, .sh = sh,
          .mode = mode, .bitmap = bmp});
}

// The font id is stored in the record's mode field.
void GeUserArea::DrawSetFont(Int32 fontId) { Record({.kind = Kind::SetFont, .mode = fontId}); }

void GeUserArea::DrawSetTextCol(Int32 foreground, Int32 background) {
  Record({.kind = Kind::SetTextColor, .color = GeData(foreground), .background = background});
}

void GeUserArea::DrawText(const String& text, Int32 x, Int32 y, Int32 flags) {
  Record({.kind = Kind::Text, .x1 = x, .y1 = y, .mode = flags, .text = text});
}

Int32 GeUserArea::DrawGetFontHeight() const { return kFontHeight; }

// A fixed 7 pixels per character, e.g. "abc" is 21; capping the length keeps the product within
// Int32.
Int32 GeUserArea::DrawGetTextWidth(const String& text) const {
  return static_cast<Int32>(std::min<Int>(text.GetLength(), 100000000) * kCharWidth);
}
