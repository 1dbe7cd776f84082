/*
 * Builds JSON text in a growing buffer, `text_`, whose first `used_` characters are the text. Each
 * value goes through BeforeValue, which either keeps it after a key or starts a new indented line.
 * `open_` records for each open bracket whether a member came before, which decides the comma and
 * whether the closing bracket gets its own line. With a sink, a closed bracket or a scalar other
 * than null hands the buffer over once it reaches a block and restarts it, and Finish hands over
 * the rest. Without a sink, the whole text stays in `text_`.
 */
#include "document/json_writer.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace headless {
namespace {

// nlohmann keeps 512 indent characters and pads deeper indents with spaces; so do we.
constexpr size_t kIndentChars = 512;

// Printable ASCII without quote and backslash goes out as it is; anything else takes the
// escaping (and UTF-8 check) the files were always written with.
bool Plain(std::string_view s) {
  // Example: abc is copied as is, while a text holding a quote or a non-ASCII byte goes through
  // nlohmann.
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

JsonWriter::JsonWriter(JsonStyle style, int depth)
    : style_(style), baseDepth_(static_cast<size_t>(depth < 0 ? 0 : depth)) {}

// The block grows with the text: a small document never clears a whole block.
JsonWriter::JsonWriter(JsonStyle style, Sink sink) : style_(style), sink_(std::move(sink)) {}

void JsonWriter::Fail(std::string why) {
  if (error_.empty()) error_ = std::move(why);
}

// Doubling keeps growth amortized, and the 256 extra characters spare many small writes; an empty
// buffer asked for 24 becomes 280 characters.
void JsonWriter::Grow(size_t n) { text_.resize(std::max(text_.size() * 2, used_ + n + 256)); }

void JsonWriter::Put(std::string_view text) {
  std::memcpy(Room(text.size()), text.data(), text.size());
  used_ += text.size();
}

void JsonWriter::Flush() {
  // Once the writer has failed, no more text reaches the sink, but `used_` is still reset so the
  // buffer does not keep growing.
  if (!Failed() && !sink_(Text())) Fail("the text could not be written");
  used_ = 0;
}

bool JsonWriter::Finish() {
  // Without a sink nothing is handed over, and the text stays readable through Text().
  if (sink_ && !Failed() && used_ > 0 && !sink_(Text())) Fail("the text could not be written");
  if (sink_) used_ = 0;
  return !Failed();
}

void JsonWriter::NextLine() {
  // Example: indentStep 2 at depth 3 gives n = 6, so a comma if needed, a line break and six
  // indent characters.
  const size_t n = (baseDepth_ + open_.size()) * static_cast<size_t>(style_.indentStep);
  // lines_ is rebuilt only when too short, and a longer one serves every shallower indent through
  // its first n + 1 characters; past 512 characters the indent is padded with spaces, so 600 tab
  // steps give 512 tabs and 88 spaces.
  if (lines_.size() < n + 1) {
    lines_.assign(1, '\n');
    lines_.append(std::min(n, kIndentChars), style_.indentChar);
    lines_.resize(n + 1, ' ');
  }
  // The extra character is for the comma, which is written only when the bracket already holds a
  // member.
  char* p = Room(n + 2);
  if (open_.back()) *p++ = ',';
  std::memcpy(p, lines_.data(), n + 1);
  used_ += n + 1 + (open_.back() ? 1 : 0);
  open_.back() = true;
}

void JsonWriter::BeforeValue() {
  // A value right after a key stays on the key's line.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!open_.empty()) NextLine();  // else the outermost value
}

void JsonWriter::Key(std::string_view key) {
  // A key needs an open bracket, since NextLine reads open_.back().
  NextLine();
  Quoted(key);
  Put(": ");
  afterKey_ = true;
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  *Room(1) = bracket;
  ++used_;
  open_.push_back(false);
}

void JsonWriter::Close(char bracket) {
  const bool filled = open_.back();
  open_.pop_back();
  // An empty bracket closes on the same line, giving {} or [].
  if (filled) {
    const size_t n = (baseDepth_ + open_.size()) * static_cast<size_t>(style_.indentStep);
    std::memcpy(Room(n + 1), lines_.data(), n + 1);  // lines_ holds a deeper indent already
    used_ += n + 1;
  }
  *Room(1) = bracket;
  ++used_;
  MaybeFlush();
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  // 24 characters hold any 64-bit integer with its sign, which takes at most 20.
  char* p = Room(24);
  used_ = static_cast<size_t>(std::to_chars(p, p + 24, value).ptr - text_.data());
  MaybeFlush();
}

void JsonWriter::UInt(uint64_t value) {
  BeforeValue();
  char* p = Room(24);
  used_ = static_cast<size_t>(std::to_chars(p, p + 24, value).ptr - text_.data());
  MaybeFlush();
}

void JsonWriter::Number(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    // Non-finite numbers become null, as nlohmann writes them; WriteFloat turns them into strings
    // before they get here.
    Put("null");
  } else {
    // nlohmann's own Grisu2 output: the same digits and layout ("1.0", "1e-05") as ever.
    char* p = Room(64);
    used_ = static_cast<size_t>(nlohmann::detail::to_chars(p, p + 64, value) - text_.data());
  }
  MaybeFlush();
}

void JsonWriter::String(std::string_view utf8) {
  BeforeValue();
  Quoted(utf8);
  MaybeFlush();
}

void JsonWriter::Quoted(std::string_view utf8) {
  if (Plain(utf8)) {
    char* p = Room(utf8.size() + 2);
    *p++ = '"';
    std::memcpy(p, utf8.data(), utf8.size());
    p[utf8.size()] = '"';
    used_ += utf8.size() + 2;
    return;
  }
  const auto handler = style_.replaceInvalidUtf8 ? nlohmann::json::error_handler_t::replace
                                                 : nlohmann::json::error_handler_t::strict;
  try {
    // A compact dump of a JSON string: the quoted, escaped text, with valid non-ASCII UTF-8 kept
    // as is.
    Put(nlohmann::json(std::string(utf8)).dump(-1, ' ', false, handler));
  } catch (const nlohmann::json::exception&) {
    Fail("a text is not valid UTF-8");
    // Empty quotes keep the output valid JSON where the text would have been.
    Put("\"\"");
  }
}

void JsonWriter::Null() {
  BeforeValue();
  Put("null");
}

void JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  Put(json);
  MaybeFlush();
}

}  // namespace headless
