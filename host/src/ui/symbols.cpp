#include "ui/symbols.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "files/file_util.h"

namespace headless {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsIdentStart(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

void SkipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
}

// Blanks out // and /* */ comments, keeping the line breaks.
std::string WithoutComments(std::string_view source) {
  std::string text(source);
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '/') continue;
    if (text[i + 1] == '/') {
      for (; i < text.size() && text[i] != '\n'; ++i) text[i] = ' ';
    } else if (text[i + 1] == '*') {
      text[i] = text[i + 1] = ' ';
      for (i += 2; i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/'); ++i)
        if (text[i] != '\n') text[i] = ' ';
      if (i + 1 < text.size()) text[i] = text[i + 1] = ' ';
    }
  }
  return text;
}

// Where the keyword `enum` next stands as a word of its own, from `from` on; npos when nowhere.
size_t FindEnumKeyword(std::string_view text, size_t from) {
  constexpr std::string_view kEnum = "enum";
  for (size_t pos = text.find(kEnum, from); pos != std::string_view::npos; pos = text.find(kEnum, pos + 1)) {
    const size_t after = pos + kEnum.size();
    if ((pos == 0 || !IsIdentChar(text[pos - 1])) && (after == text.size() || !IsIdentChar(text[after])))
      return pos;
  }
  return std::string_view::npos;
}

// A C++ integer literal (decimal, hex or octal) that fits in 64 bits.
bool ParseNumber(const std::string& literal, Int64& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(literal.c_str(), &end, 0);
  return errno == 0 && end == literal.c_str() + literal.size();
}

// One enumerator: `IDENT` or `IDENT = [-+]NUMBER` (0x hex digits or decimal digits), nothing else
// but white space around its parts. False for any other item.
bool SplitEnumerator(std::string_view item, std::string_view& name, std::string_view& literal) {
  size_t i = 0;
  SkipSpace(item, i);
  const size_t nameStart = i;
  if (i == item.size() || !IsIdentStart(item[i])) return false;
  while (i < item.size() && IsIdentChar(item[i])) ++i;
  name = item.substr(nameStart, i - nameStart);
  literal = {};
  SkipSpace(item, i);
  if (i == item.size()) return true;
  if (item[i] != '=') return false;
  ++i;
  SkipSpace(item, i);
  const size_t literalStart = i;
  if (i < item.size() && (item[i] == '-' || item[i] == '+')) ++i;
  if (i + 1 < item.size() && item[i] == '0' && (item[i + 1] == 'x' || item[i + 1] == 'X') &&
      i + 2 < item.size() && IsHexDigit(item[i + 2])) {
    for (i += 2; i < item.size() && IsHexDigit(item[i]); ++i) {}
  } else {
    const size_t digits = i;
    while (i < item.size() && IsDigit(item[i])) ++i;
    if (i == digits) return false;
  }
  literal = item.substr(literalStart, i - literalStart);
  SkipSpace(item, i);
  return i == item.size();
}

// The enumerators between an enum's braces.
void ReadEnumBody(std::string_view body, Symbols& symbols) {
  bool counting = false;  // whether `previous` holds the value of the enumerator before
  Int64 previous = 0;
  while (!body.empty()) {
    const size_t comma = body.find(',');
    const std::string_view item = body.substr(0, comma);
    body = comma == std::string_view::npos ? std::string_view() : body.substr(comma + 1);
    size_t first = 0;
    SkipSpace(item, first);
    if (first == item.size()) continue;
    std::string_view name, literal;
    const bool plain = SplitEnumerator(item, name, literal);
    // A value we cannot compute: what follows cannot be counted on.
    if (plain && !literal.empty()) counting = ParseNumber(std::string(literal), previous);
    else if (plain && counting && previous < INT64_MAX) ++previous;
    else counting = false;
    if (counting && previous >= INT32_MIN && previous <= INT32_MAX)
      symbols.emplace(std::string(name), static_cast<Int32>(previous));
  }
}

}  // namespace

Symbols ParseSymbols(std::string_view header) {
  Symbols symbols;
  const std::string text = WithoutComments(header);
  const std::string_view all(text);
  size_t pos = 0;
  while ((pos = FindEnumKeyword(all, pos)) != std::string_view::npos) {
    const size_t open = all.find('{', pos);
    if (open == std::string_view::npos) break;
    const size_t close = all.find('}', open);
    ReadEnumBody(all.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1),
                 symbols);
    if (close == std::string_view::npos) break;
    pos = close + 1;
  }
  return symbols;
}

Symbols ReadSymbolsFile(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return {};
  return ParseSymbols(text);
}

}  // namespace headless
