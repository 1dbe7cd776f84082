/*
 * Formats printf-style text into a fixed stack buffer, strips line feeds and hands the result to
 * the host console as one line. Problem lines go through the same path but are skipped once an
 * allocation failure has been noted. The file also holds the Escape check, which asks the user
 * before reporting a cancel, and a status bar setter that turns done and total into a clamped
 * percentage.
 */
#include "Zenkit_Console.h"

#include <cstdarg>
#include <cstdio>

#include "Zenkit_OutOfMemory.h"
#include "c4d_symbols.h"
#include "host/resource.h"
#include "host/ui.h"

namespace {
constexpr int kConsoleBufferSize = 2048;

void ConsoleVPrintf(const char* format, va_list args) {
  if (!format) format = "";
  char buffer[kConsoleBufferSize];
  // vsnprintf cuts longer output at 2047 bytes and terminates it; a negative result leaves the
  // buffer contents unspecified, so it is emptied.
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (written < 0) buffer[0] = '\0';
  StrRemoveNewlines(buffer);
  GeConsoleOut(String(static_cast<const char*>(buffer)));
}
}  // namespace

void ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ConsoleVPrintf(format, args);
  va_end(args);
}

void ConsoleProblemf(const char* format, ...) {
  // After an out-of-memory failure, problem lines would blame the file for entries memory dropped.
  if (OutOfMemoryNoted()) return;
  va_list args;
  va_start(args, format);
  ConsoleVPrintf(format, args);
  va_end(args);
}

void ConsolePrintString(const String& text) { GeConsoleOut(text); }

void StrRemoveNewlines(char* text) {
  if (!text) return;
  char* out = text;
  for (const char* in = text; *in; ++in)
    if (*in != '\n') *out++ = *in;
  *out = '\0';
}

Bool CheckUserCancel() {
  BaseContainer event;
  if (!GetInputEvent(BFM_INPUT_KEYBOARD, event)) return false;
  if (event.GetInt32(BFM_INPUT_CHANNEL, 0) != KEY_ESC) return false;

  ConsolePrintf("%s", kLine37Equals);
  ConsolePrintf("CANCELED");
  ConsolePrintf("%s", kLine37Equals);
  // The separator block is printed before the question, so a No answer still leaves it in the log
  // while the import goes on.
  if (GeOutString(GeLoadString(IDS_ASK_CANCEL), GEMB_YESNO | GEMB_ICONQUESTION) != GEMB_R_YES) return false;
  EventAdd();
  return true;
}

void SetProgress(Int32 done, Int32 total) {
  if (total <= 0) return;
  // For example, done 3 and total 8 give 37.5, and the bar is set to 37.
  const double percent = static_cast<double>(done) / total * 100.0;
  // The bar takes 0 to 100; clamping also keeps the conversion defined for odd input.
  StatusSetBar(static_cast<Int32>(percent < 0.0 ? 0.0 : percent > 100.0 ? 100.0 : percent));
}
