// Console log, progress and the Escape check of the Zenkit library. One call prints one line.
#pragma once
#include "host/string.h"

// The fixed separator lines the modules print.
inline constexpr char kLine37Equals[] = "=====================================";
inline constexpr char kLine55Dashes[] = "-------------------------------------------------------";
inline constexpr char kLine40Dashes[] = "----------------------------------------";
// Printed with its line feed, which ConsolePrintf removes like any other.
inline constexpr char kLine43DashesNewline[] = "-------------------------------------------\n";
inline constexpr char kBannerLine37Equals[] = "! =====================================";
inline constexpr char kBannerLine37Dashes[] = "! -------------------------------------";

static_assert(sizeof(kLine37Equals) == 37 + 1 && sizeof(kLine55Dashes) == 55 + 1);
static_assert(sizeof(kLine40Dashes) == 40 + 1 && sizeof(kLine43DashesNewline) == 43 + 2);
static_assert(sizeof(kBannerLine37Equals) == 2 + 37 + 1 && sizeof(kBannerLine37Dashes) == 2 + 37 + 1);

// Formats printf-style into 2048 bytes (longer output is cut at 2047), removes every line
// feed and prints the result as one console line.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a line about a problem with the file's data ("Error: ...", "Warning: ...",
// "Fatal: ..."), left out once an allocation failed: a table entry missing for want of memory
// is no fault of the file, and the import ends with its out-of-memory message instead.
void ConsoleProblemf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints the String unchanged as one console line.
void ConsolePrintString(const String& text);
// Removes every line feed (byte 10) in place, closing the gaps; null is left alone.
void StrRemoveNewlines(char* text);

// True when the user pressed Escape and then answered Yes to the cancel question. Takes one
// pending keyboard event; any other key, or none, gives false.
Bool CheckUserCancel();
// Status bar at the integer part of done / total x 100; a total of 0 or less changes nothing.
void SetProgress(Int32 done, Int32 total);
