// String helpers of the Zenkit library: emptiness, equality, decoding and splitting.
// An unset String is treated exactly like the empty String everywhere.
#pragma once
#include "Zenkit_Vector.h"
#include "host/memory.h"
#include "host/string.h"

// Splits at a one-character separator: n separators give n + 1 parts, empty parts stay.
// The array is emptied first; a part the array cannot take is dropped.
void StrSplitToArray(const String& source, const String& separator, maxon::BaseArray<String>& parts);
// The same walk into a new vector the caller owns.
ZenkitVector<String> StrSplitToVector(const String& source, const String& separator);
// Each part read as a decimal integer the way atol reads it (no digits give 0).
ZenkitVector<Int32> StrSplitToIntVector(const String& source, const String& separator);

// Whole-string equality in UNICODE_NUMBERS mode.
Bool StrEqual(const String& a, const String& b);
Bool StrIsEmpty(const String& text);
Bool FilenameIsEmpty(const Filename& name);
Bool StrContains(const String& text, const String& wanted);

// Decode a NUL-terminated text; null gives an empty String.
String StrFromUtf8(const char* text);
String StrFromBit7Hex(const char* text);

// A UTF-8 copy of a String for console lines and C interfaces; never null.
class StrUtf8 {
 public:
  explicit StrUtf8(const String& text);
  ~StrUtf8();
  StrUtf8(const StrUtf8&) = delete;
  StrUtf8& operator=(const StrUtf8&) = delete;
  const char* Get() const { return copy_ ? copy_ : ""; }

 private:
  char* copy_;
};

// At most size - 1 bytes of the UTF-8 text into `target`, always terminated.
void StrCopyUtf8(char* target, Int size, const String& text);

// The last path component of a file name that comes from outside, with either separator;
// empty when nothing usable is left ("", ".", ".."), so nothing lands outside its folder.
String StrFileComponent(const String& name);

// Leaves out every character that isspace() classifies as white space (codes 9-13 and 32).
String StrRemoveWhitespace(const String& text);
