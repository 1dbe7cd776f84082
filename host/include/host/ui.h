// Console, status bar, message boxes, input events and the mouse pointer.
#pragma once
#include "host/container.h"

// One call gives exactly one console line, in call order.
void GeConsoleOut(const String& line);

void StatusSetText(const String& text);
void StatusSetBar(Int32 percent);
void StatusClear();
void StatusReset();

enum GEMB : Int32 {
  GEMB_OK = 0,
  GEMB_OKCANCEL = 1,
  GEMB_YESNOCANCEL = 3,
  GEMB_YESNO = 4,
  GEMB_ICONSTOP = 16,
  GEMB_ICONQUESTION = 32,
  GEMB_ICONEXCLAMATION = 48,
  GEMB_ICONASTERISK = 64,
};
enum GEMB_R : Int32 {
  GEMB_R_UNDEFINED = 0, GEMB_R_OK = 1, GEMB_R_CANCEL = 2, GEMB_R_ABORT = 3,
  GEMB_R_RETRY = 4, GEMB_R_IGNORE = 5, GEMB_R_YES = 6, GEMB_R_NO = 7,
};
// Buttons are the low four bits of the flags, the icon the next four: the cancel question
// GEMB_YESNO | GEMB_ICONQUESTION is 36.
constexpr Int32 GEMB_BUTTONS_MASK = 0x0F;
// A modal box; the host's user script answers. Default: the first button, except that a
// question (Yes/No, Yes/No/Cancel) answers No, so nothing is cancelled or deleted unasked.
// After a Ctrl-C Escape the next question answers Yes (see headless::Host::PostInterrupt).
GEMB_R GeOutString(const String& text, Int32 flags);
// An exclamation box with the calling module's resource string of that id.
void MessageDialog(Int32 stringId);
void MessageDialog(const String& text);
// Shows text for editing; true when confirmed (default: cancel).
Bool TextEntryDialog(String* text, const String& title = String());

constexpr Int32 BFM_INPUT_KEYBOARD = 1801812322;  // 'kbrd'
constexpr Int32 BFM_INPUT_CHANNEL = 1768973430;   // 'inpv' container id of the key
constexpr Int32 KEY_ESC = 61723;
// Takes the next pending event of that device; false when none.
Bool GetInputEvent(Int32 device, BaseContainer& result);

// Queues a scene update; consecutive updates with the same flags coalesce.
enum class EVENT : Int32 { NONE = 0, FORCEREDRAW = 1, ANIMATE = 2, NOEXPRESSION = 4 };
void EventAdd(EVENT flags = EVENT::NONE);

enum MOUSE_POINTER : Int32 { MOUSE_HIDE = 0, MOUSE_SHOW = 1, MOUSE_NORMAL = 2, MOUSE_BUSY = 3 };
void SetMousePointer(Int32 kind);

// Milliseconds since the host started, monotonic.
Int32 GeGetTimer();
