#include "host/string.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/memory.h"

namespace {

// Picks one to four bytes by range. For example, U+00E9 becomes 0xC0|(0xE9>>6)=0xC3, then
// 0x80|(0xE9&0x3F)=0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Malformed sequences decode to U+FFFD, one per bad byte.
std::u32string DecodeUtf8(const unsigned char* p, size_t n) {
  std::u32string out;
  // Each input byte yields at most one code point, so n is an upper bound on the output size.
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) { out += b; ++i; continue; }
    // Lead bytes 0xC0 and 0xC1 can only start overlong two-byte forms, so they get length 0 like
    // stray continuation bytes 0x80 to 0xBF. Bytes from 0xF8 up are cleared by the next line.
    int len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (b >= 0xF8) len = 0;
    char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + static_cast<size_t>(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false; else c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, values above U+10FFFF and surrogates. For
    // example, E0 80 80 decodes to 0, which is below 0x800, so the output is three U+FFFD: one for
    // the lead byte and one for each continuation byte.
    if (ok && ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
               (c >= 0xD800 && c <= 0xDFFF)))
      ok = false;
    // Advancing by a single byte makes the following bytes be examined again as possible lead
    // bytes.
    if (!ok) { out += U'\uFFFD'; ++i; continue; }
    out += c;
    i += static_cast<size_t>(len);
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\uXXXX" (and "\UXXXXXXXX") escapes; everything else is taken byte for byte.
std::u32string DecodeBit7Hex(const char* p, size_t n) {
  std::u32string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\\' && i + 1 < n && (p[i + 1] == 'u' || p[i + 1] == 'U')) {
      const size_t digits = p[i + 1] == 'u' ? 4 : 8;
      if (i + 2 + digits <= n) {
        char32_t c = 0;
        bool ok = true;
        for (size_t k = 0; k < digits && ok; ++k) {
          const int h = HexValue(p[i + 2 + k]);
          ok = h >= 0;
          c = (c << 4) | static_cast<char32_t>(h < 0 ? 0 : h);
        }
        if (ok) { out += c; i += 1 + digits; continue; }
      }
    }
    out += static_cast<unsigned char>(p[i]);
  }
  return out;
}

std::string Encode(const std::u32string& text, STRINGENCODING enc) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    switch (enc) {
      case STRINGENCODING::UTF8: AppendUtf8(out, c); break;
      case STRINGENCODING::XBIT: out += c <= 0xFF ? static_cast<char>(c) : '?'; break;
      case STRINGENCODING::BIT7HEX:
        if (c < 0x80) {
          out += static_cast<char>(c);
        } else {
          char buf[16];
          std::snprintf(buf, sizeof buf, c <= 0xFFFF ? "\\u%04x" : "\\U%08x", static_cast<unsigned>(c));
          out += buf;
        }
        break;
    }
  }
  return out;
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Code point order, with runs of digits compared by their value.
int CompareNumbersAware(const std::u32string& a, const std::u32string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Leading zeros are skipped while keeping at least one digit. A longer remaining run is the
    // larger number, and runs of equal length are compared digit by digit. So "a9" < "a10", and
    // "x7" < "x007" because only the run length differs.
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == U'0') ++si;
      while (sj + 1 < ej && b[sj] == U'0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      for (size_t k = 0; k < ei - si; ++k)
        if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
      // Same value: fewer leading zeros first, then go on.
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i;
    ++j;
  }
  // When one string runs out first, the shorter one sorts first.
  if (i == a.size() && j == b.size()) return 0;
  return i == a.size() ? -1 : 1;
}

// Strips bytes for which isspace holds from both ends of the UTF-8 form. ParseToFloat and
// ParseToInt64 use it to allow surrounding blanks.
std::string TrimmedUtf8(const String& s) {
  std::string t = s.ToUtf8();
  size_t b = 0, e = t.size();
  while (b < e && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(t[e - 1]))) --e;
  return t.substr(b, e - b);
}

}  // namespace

// A null pointer leaves the string as default-constructed, without calling SetCString.
String::String(const char* utf8) {
  if (utf8) SetCString(utf8, -1, STRINGENCODING::UTF8);
}

String::String(std::string_view utf8)
    : text_(DecodeUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size())), set_(true) {}

// Marks the string as set even when text is null, which leaves it empty. A negative count means
// the text ends at its first zero byte. Otherwise exactly count bytes are read, including any zero
// bytes.
void String::SetCString(const char* text, Int count, STRINGENCODING enc) {
  set_ = true;
  text_.clear();
  if (!text) return;
  const size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  switch (enc) {
    case STRINGENCODING::UTF8:
      text_ = DecodeUtf8(reinterpret_cast<const unsigned char*>(text), n);
      break;
    case STRINGENCODING::BIT7HEX:
      text_ = DecodeBit7Hex(text, n);
      break;
    case STRINGENCODING::XBIT:
      text_.reserve(n);
      for (size_t i = 0; i < n; ++i) text_ += static_cast<unsigned char>(text[i]);
      break;
  }
}

char* String::GetCStringCopy(STRINGENCODING enc) const {
  // Empty text gives null rather than an empty C string. Otherwise the caller receives a
  // zero-terminated HostAlloc buffer.
  if (text_.empty()) return nullptr;
  const std::string bytes = Encode(text_, enc);
  char* out = static_cast<char*>(HostAlloc(static_cast<Int>(bytes.size() + 1), __FILE__, __LINE__));
  if (!out) return nullptr;
  std::memcpy(out, bytes.c_str(), bytes.size() + 1);
  return out;
}

std::string String::ToUtf8() const { return Encode(text_, STRINGENCODING::UTF8); }

Utf32Char String::GetChar(Int index) const {
  // Any index outside [0, length) yields 0.
  return index >= 0 && index < GetLength() ? text_[static_cast<size_t>(index)] : 0;
}

// A negative start is treated as 0. A start equal to the length still searches, so an empty needle
// is found at the end. Only a start past the end fails without searching.
Bool String::FindFirst(const String& what, Int* pos, Int start) const {
  if (start < 0) start = 0;
  if (start > GetLength()) { if (pos) *pos = -1; return false; }
  const size_t at = text_.find(what.text_, static_cast<size_t>(start));
  if (pos) *pos = at == std::u32string::npos ? -1 : static_cast<Int>(at);
  return at != std::u32string::npos;
}

// A count that reaches past the end is cut by substr: "abc".SubStr(1, 10) gives "bc".
String String::SubStr(Int start, Int count) const {
  if (start < 0) start = 0;
  if (start >= GetLength() || count <= 0) return String(std::u32string());
  return String(text_.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

void String::Insert(Int pos, const String& text) {
  // The position is clamped into [0, length], so out-of-range positions prepend or append.
  if (pos < 0) pos = 0;
  if (pos > GetLength()) pos = GetLength();
  text_.insert(static_cast<size_t>(pos), text.text_);
  set_ = true;
}

// Maps only ASCII a-z and the Latin-1 range 0xE0 to 0xFE, excluding 0xF7. For example, 0xE9
// becomes 0xC9. ToLower mirrors this and excludes 0xD7.
String String::ToUpper() const {
  std::u32string t = text_;
  for (char32_t& c : t) {
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 32;
  }
  return String(std::move(t));
}

String String::ToLower() const {
  std::u32string t = text_;
  for (char32_t& c : t) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 32;
  }
  return String(std::move(t));
}

// CASEINSENSITIVE compares uppercased copies with the limited mapping of ToUpper. MEMORY, and any
// value not listed, falls back to plain code point order.
Int32 String::Compare(const String& other, STRINGCOMPARISON mode) const {
  switch (mode) {
    case STRINGCOMPARISON::UNICODE_NUMBERS:
      return CompareNumbersAware(text_, other.text_);
    case STRINGCOMPARISON::CASEINSENSITIVE:
      return ToUpper().Compare(other.ToUpper());
    case STRINGCOMPARISON::MEMORY:
      break;
  }
  return Compare(other);
}

Int32 String::ComparePart(const String& other, STRINGCOMPARISON mode, Int position, Int count) const {
  // Position 0 with a negative count compares the whole string. Any other negative count means "to
  // the end".
  const String mine = position == 0 && count < 0 ? *this : SubStr(position, count < 0 ? GetLength() : count);
  return mine.Compare(other, mode);
}

Int32 String::Compare(const String& other) const {
  const int r = text_.compare(other.text_);
  // The result is normalised to -1, 0 or 1 whatever magnitude compare returns.
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

String String::operator+(const String& o) const {
  String r(text_ + o.text_);
  return r;
}

String& String::operator+=(const String& o) {
  text_ += o.text_;
  set_ = true;
  return *this;
}

// The whole trimmed text must be consumed and errno must stay 0. " 2.5 " gives 2.5, while "2.5x"
// or empty text gives 0 with *error set to true.
Float String::ParseToFloat(Bool* error) const {
  const std::string t = TrimmedUtf8(*this);
  char* end = nullptr;
  errno = 0;
  const double v = t.empty() ? 0.0 : std::strtod(t.c_str(), &end);
  const bool ok = !t.empty() && end && *end == '\0' && errno == 0;
  if (error) *error = !ok;
  return ok ? v : 0.0;
}

Int64 String::ParseToInt64(Bool* error) const {
  const std::string t = TrimmedUtf8(*this);
  char* end = nullptr;
  errno = 0;
  // Base 10 only. A value outside the long long range sets errno, which reports an error and
  // returns 0.
  const long long v = t.empty() ? 0 : std::strtoll(t.c_str(), &end, 10);
  const bool ok = !t.empty() && end && *end == '\0' && errno == 0;
  if (error) *error = !ok;
  return ok ? v : 0;
}

String String::IntToString(Int64 value) { return String(std::to_string(value)); }

// Decimals are clamped to 0..17, and the 400-byte buffer fits the roughly 309 integer digits of
// the largest double plus sign, point and decimals. Trailing zeros and a bare point are removed:
// 2.5 with 3 decimals gives "2.500", then "2.5". -0.0001 with 2 decimals gives "-0.00", then "-0",
// then "0". intDigits pads on the left with fill, and a minus sign counts as an integer character:
// 7.25 with intDigits 3 and fill '0' gives "007.25".
String String::FloatToString(Float value, Int32 intDigits, Int32 decimals, Utf32Char fill) {
  if (decimals < 0) decimals = 0;
  if (decimals > 17) decimals = 17;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string t = buf;
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  if (t == "-0") t.erase(0, 1);  // no negative zero
  String result(t);
  if (intDigits > 0) {
    const size_t dot = t.find('.');
    const Int have = static_cast<Int>(dot == std::string::npos ? t.size() : dot);
    if (have < intDigits) result = String(std::u32string(static_cast<size_t>(intDigits - have), fill)) + result;
  }
  return result;
}

// ---- Filename -------------------------------------------------------------------------

namespace {
Int LastSeparator(const String& s) {
  for (Int i = s.GetLength() - 1; i >= 0; --i)
    if (s[i] == U'/' || s[i] == U'\\') return i;
  return -1;
}
// Position of the suffix dot within the last component, or -1.
Int SuffixDot(const String& s) {
  const Int sep = LastSeparator(s);
  // Only the last dot inside the final component counts. "a.tar.gz" has suffix "gz", while
  // ".profile" and "dir.x/file" have none.
  for (Int i = s.GetLength() - 1; i > sep; --i)
    if (s[i] == U'.') return i > sep + 1 ? i : -1;  // a leading dot is no suffix
  return -1;
}
}  // namespace

Filename Filename::GetFile() const { return Filename(GetFileString()); }

String Filename::GetFileString() const {
  const Int sep = LastSeparator(path_);
  // A path with no separator is returned whole. "a/b/c.txt" gives "c.txt".
  return sep < 0 ? path_ : path_.SubStr(sep + 1, path_.GetLength());
}

Filename Filename::GetDirectory() const {
  const Int sep = LastSeparator(path_);
  if (sep < 0) return Filename();
  // With no separator the result is empty. A path whose only separator is its first character
  // keeps that separator as the directory: "/f" gives "/" and "a/b" gives "a".
  return Filename(path_.SubStr(0, sep == 0 ? 1 : sep));
}

String Filename::GetSuffix() const {
  const Int dot = SuffixDot(path_);
  return dot < 0 ? String("") : path_.SubStr(dot + 1, path_.GetLength());
}

Bool Filename::CheckSuffix(const String& suffix) const {
  // The suffix is compared through ToUpper. Requiring a real suffix dot keeps an empty suffix from
  // matching a path that has none.
  return GetSuffix().ToUpper() == suffix.ToUpper() && SuffixDot(path_) >= 0;
}

void Filename::ClearSuffix() {
  const Int dot = SuffixDot(path_);
  if (dot >= 0) path_ = path_.SubStr(0, dot);
}

void Filename::SetSuffix(const String& suffix) {
  ClearSuffix();
  // An empty suffix only removes the old one, without leaving a trailing dot.
  if (!suffix.IsEmpty()) path_ = path_ + String(".") + suffix;
}

Filename& Filename::operator+=(const Filename& name) {
  *this = *this + name;
  return *this;
}

// An empty side returns the other side unchanged. A "/" is added only when the folder does not
// already end in a separator: "tex" + "a.png" gives "tex/a.png".
Filename operator+(const Filename& folder, const Filename& name) {
  const String f = folder.GetString();
  if (f.IsEmpty()) return name;
  if (name.GetString().IsEmpty()) return folder;
  const Utf32Char last = f[f.GetLength() - 1];
  return Filename(last == U'/' || last == U'\\' ? f + name.GetString() : f + String("/") + name.GetString());
}
