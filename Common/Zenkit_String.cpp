#include "Zenkit_String.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Zenkit_OutOfMemory.h"

namespace {

// Calls addPart for every part of source in order. The separator counts as one character;
// the rest after the last separator is always a part, so "" gives one empty part.
template <typename AddPart>
void ForEachSplitPart(const String& source, const String& separator, AddPart addPart) {
  Int start = 0;
  Int pos = 0;
  // An empty separator would match everywhere: the whole source is then the only part.
  while (!separator.IsEmpty() && source.FindFirst(separator, &pos, start)) {
    addPart(source.SubStr(start, pos - start));
    start = pos + 1;
  }
  addPart(source.SubStr(start, source.GetLength()));
}

// atol's reading: leading white space, an optional sign, digits up to the first other
// character. strtol reads the same way but keeps out-of-range values defined.
Int32 ParseLeadingInteger(const String& part) {
  char* text = part.GetCStringCopy(STRINGENCODING::UTF8);
  if (!text) return 0;
  const long value = std::strtol(text, nullptr, 10);
  HostFree(text);
  return static_cast<Int32>(value);
}

String DecodeCString(const char* text, STRINGENCODING encoding) {
  String result;
  result.SetCString(text, -1, encoding);
  return result;
}

}  // namespace

void StrSplitToArray(const String& source, const String& separator, maxon::BaseArray<String>& parts) {
  parts.Flush();
  ForEachSplitPart(source, separator, [&parts](const String& part) {
    parts.Append(part);  // a part left out for want of memory is counted by the host
  });
}

ZenkitVector<String> StrSplitToVector(const String& source, const String& separator) {
  ZenkitVector<String> parts;
  ForEachSplitPart(source, separator, [&parts](const String& part) { parts.Push(part); });
  return parts;
}

ZenkitVector<Int32> StrSplitToIntVector(const String& source, const String& separator) {
  ZenkitVector<Int32> values;
  ForEachSplitPart(source, separator,
                   [&values](const String& part) { values.Push(ParseLeadingInteger(part)); });
  return values;
}

Bool StrEqual(const String& a, const String& b) {
  return a.Compare(b, STRINGCOMPARISON::UNICODE_NUMBERS) == 0;
}

Bool StrIsEmpty(const String& text) { return text.GetLength() == 0; }

Bool FilenameIsEmpty(const Filename& name) { return StrIsEmpty(name.GetString()); }

Bool StrContains(const String& text, const String& wanted) {
  Int pos = 0;
  return text.FindFirst(wanted, &pos, 0);
}

String StrFromUtf8(const char* text) { return DecodeCString(text, STRINGENCODING::UTF8); }

String StrFromBit7Hex(const char* text) { return DecodeCString(text, STRINGENCODING::BIT7HEX); }

String StrRemoveWhitespace(const String& text) {
  std::u32string kept;
  kept.reserve(static_cast<size_t>(text.GetLength()));
  for (Int i = 0; i < text.GetLength(); ++i) {
    const Utf32Char c = text.GetChar(i);
    // isspace is defined only for byte values; code points above 255 are never white space.
    if (c <= 0xFF && std::isspace(static_cast<int>(c))) continue;
    kept += c;
  }
  return String(std::move(kept));
}

StrUtf8::StrUtf8(const String& text) : copy_(text.GetCStringCopy(STRINGENCODING::UTF8)) {}

StrUtf8::~StrUtf8() { HostFree(copy_); }

void StrCopyUtf8(char* target, Int size, const String& text) {
  const StrUtf8 copy(text);
  const size_t length = strnlen(copy.Get(), static_cast<size_t>(size - 1));
  std::memcpy(target, copy.Get(), length);
  target[length] = 0;
}

String StrFileComponent(const String& name) {
  const std::u32string& text = name.CodePoints();
  const size_t cut = text.find_last_of(U"/\\");
  const std::u32string last = cut == std::u32string::npos ? text : text.substr(cut + 1);
  if (last.empty() || last == U"." || last == U"..") return String();
  return String(last);
}
