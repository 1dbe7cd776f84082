// Text and path values of the host API.
#pragma once
#include <string>
#include <string_view>
#include "host/types.h"

enum class STRINGENCODING : Int32 { XBIT = 0, BIT7HEX = 3, UTF8 = 4 };
enum class STRINGCOMPARISON : Int32 { MEMORY = 0, CASEINSENSITIVE = 1, UNICODE_NUMBERS = 2 };

// A Unicode text held as code points. A default String is "unset"; every comparison and
// query treats unset exactly like empty.
class String {
 public:
  String() = default;
  String(const char* utf8);                    // decodes UTF-8; null gives an unset String
  String(std::string_view utf8);
  explicit String(std::u32string codePoints) : text_(std::move(codePoints)), set_(true) {}

  void SetCString(const char* text, Int count = -1, STRINGENCODING enc = STRINGENCODING::XBIT);
  // A new NUL-terminated copy from the host allocator (free with HostFree); null when empty.
  char* GetCStringCopy(STRINGENCODING enc = STRINGENCODING::XBIT) const;
  std::string ToUtf8() const;  // convenience for the host and tests

  Bool IsSet() const { return set_; }
  Bool IsEmpty() const { return text_.empty(); }
  Int GetLength() const { return static_cast<Int>(text_.size()); }
  Utf32Char GetChar(Int index) const;  // 0 outside the text
  Utf32Char operator[](Int index) const { return GetChar(index); }
  const std::u32string& CodePoints() const { return text_; }

  Bool FindFirst(const String& what, Int* pos, Int start = 0) const;
  String SubStr(Int start, Int count) const;  // cut at the end
  String Left(Int count) const { return SubStr(0, count); }
  void Insert(Int pos, const String& text);
  String ToUpper() const;
  String ToLower() const;

  // UNICODE_NUMBERS: equal only when identical; order by code points with digit runs by value.
  Int32 Compare(const String& other, STRINGCOMPARISON mode) const;
  Int32 ComparePart(const String& other, STRINGCOMPARISON mode, Int position = 0, Int count = -1) const;
  // The classic three-way comparison: code point order, 0 when equal.
  Int32 Compare(const String& other) const;
  Bool operator==(const String& o) const { return text_ == o.text_; }
  Bool operator!=(const String& o) const { return text_ != o.text_; }
  Bool operator<(const String& o) const { return Compare(o) < 0; }

  String operator+(const String& o) const;
  String& operator+=(const String& o);

  // Decimal number without unit; a text that is no number gives 0 (and *error true).
  Float ParseToFloat(Bool* error = nullptr) const;
  Int64 ParseToInt64(Bool* error = nullptr) const;

  static String IntToString(Int64 value);
  // As many integer digits as needed (at least intDigits, padded with fill), at most
  // `decimals` decimals: trailing zeros of the fraction are dropped.
  static String FloatToString(Float value, Int32 intDigits = -1, Int32 decimals = 3, Utf32Char fill = ' ');

 private:
  std::u32string text_;
  Bool set_ = false;
};
inline String operator+(const char* a, const String& b) { return String(a) + b; }

enum class FILESELECTTYPE : Int32 { ANYTHING = 0, IMAGES = 1, SCENES = 2 };
enum class FILESELECT : Int32 { LOAD = 0, SAVE = 1, DIRECTORY = 2 };

// A path value: empty when its text is empty.
class Filename {
 public:
  Filename() = default;
  Filename(const String& path) : path_(path) {}
  Filename(const char* path) : path_(path) {}

  String GetString() const { return path_; }
  void SetString(const String& path) { path_ = path; }
  Bool IsPopulated() const { return !path_.IsEmpty(); }
  std::string ToUtf8() const { return path_.ToUtf8(); }

  Filename GetFile() const;          // last path component
  String GetFileString() const;      // last path component as text
  Filename GetDirectory() const;     // everything before the last component
  String GetSuffix() const;          // without the dot; empty when none
  Bool CheckSuffix(const String& suffix) const;  // letter case ignored
  void ClearSuffix();
  void SetSuffix(const String& suffix);

  // Answered by the host's user script; false on cancel.
  Bool FileSelect(FILESELECTTYPE type, FILESELECT flags, const String& title, const String& forcedSuffix = String());

  Bool operator==(const Filename& o) const { return path_ == o.path_; }
  Bool operator!=(const Filename& o) const { return path_ != o.path_; }
  Filename& operator+=(const Filename& name);

 private:
  String path_;
};
// The right side becomes the last component of the left.
Filename operator+(const Filename& folder, const Filename& name);
inline Filename operator+(const Filename& folder, const String& name) { return folder + Filename(name); }
inline Filename operator+(const Filename& folder, const char* name) { return folder + Filename(name); }

