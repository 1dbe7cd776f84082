/*
 * Builds pretty-printed JSON text step by step in nlohmann's layout. open_ holds one flag per open
 * container telling whether it has a member yet, which chooses between "\n" and ",\n" and decides
 * whether the closing bracket gets its own line; afterKey_ lets the value after Key skip that
 * separator. With a sink, text is handed over in blocks once a complete value takes it past
 * kBlock, and Finish sends the rest and reports the first failure kept. Key is valid only inside
 * an open object and must be followed by exactly one value.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace headless {
namespace {

// Text is handed to the sink in blocks of about this size.
constexpr size_t kBlock = size_t{1} << 20;

// nlohmann keeps 512 indent characters and pads deeper indents with spaces; so do we.
constexpr size_t kIndentChars = 512;

// Printable ASCII without quote and backslash goes out as it is; anything else takes the
// escaping (and UTF-8 check) the files were always written with.
bool Plain(std::string_view s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

// Without a sink the text stays in memory; baseDepth_ indents everything as if nested that deep,
// and a negative depth counts as 0.
JsonWriter::JsonWriter(JsonStyle style, int depth)
    : style_(style), baseDepth_(static_cast<size_t>(depth < 0 ? 0 : depth)) {}

JsonWriter::JsonWriter(JsonStyle style, Sink sink) : style_(style), sink_(std::move(sink)) {
  // Leaves room for one block plus the overshoot of the value that pushes the text past it.
  text_.reserve(kBlock + kBlock / 4);
}

void JsonWriter::Fail(std::string why) {
  if (error_.empty()) error_ = std::move(why);
}

void JsonWriter::MaybeFlush() {
  if (!sink_ || text_.size() < kBlock) return;
  // The text is cleared even after a failure, so memory stays bounded while nothing more is
  // written.
  if (!Failed() && !sink_(text_)) Fail("the text could not be written");
  text_.clear();
}

bool JsonWriter::Finish() {
  if (sink_ && !Failed() && !text_.empty() && !sink_(text_)) Fail("the text could not be written");
  // Without a sink the text is left for the caller.
  if (sink_) text_.clear();
  return !Failed();
}

void JsonWriter::Indent(size_t depth) {
  const size_t n = depth * static_cast<size_t>(style_.indentStep);
  if (indent_.size() < n) {
    // The cache only grows: its first 512 characters are indentChar and the rest spaces, so
    // indentStep 2 at depth 300 gives 512 of indentChar and then 88 spaces.
    indent_.assign(std::min(n, kIndentChars), style_.indentChar);
    indent_.resize(n, ' ');
  }
  text_.append(indent_, 0, n);
}

void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (open_.empty()) return;  // the outermost value
  // The first member of a container starts on a new line, and later ones follow a comma.
  text_ += open_.back() ? ",\n" : "\n";
  open_.back() = true;
  Indent(baseDepth_ + open_.size());
}

void JsonWriter::Key(std::string_view key) {
  text_ += open_.back() ? ",\n" : "\n";
  open_.back() = true;
  Indent(baseDepth_ + open_.size());
  Quoted(key);
  text_ += ": ";
  afterKey_ = true;
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  text_ += bracket;
  open_.push_back(false);
}

void JsonWriter::Close(char bracket) {
  const bool filled = open_.back();
  open_.pop_back();
  // An empty container closes on the same line as "{}" or "[]"; a filled one puts its bracket on a
  // new line at the parent's indent.
  if (filled) {
    text_ += '\n';
    Indent(baseDepth_ + open_.size());
  }
  text_ += bracket;
  MaybeFlush();
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  char buffer[24];
  text_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  MaybeFlush();
}

void JsonWriter::UInt(uint64_t value) {
  BeforeValue();
  char buffer[24];
  text_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  MaybeFlush();
}

void JsonWriter::Number(double value) {
  BeforeValue();
  // Non-finite numbers become null, as nlohmann's dump writes them.
  if (!std::isfinite(value)) {
    text_ += "null";
  } else {
    // nlohmann's own Grisu2 output: the same digits and layout ("1.0", "1e-05") as ever.
    char buffer[64];
    text_.append(buffer, nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value));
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
    text_ += '"';
    text_ += utf8;
    text_ += '"';
  } else {
    const auto handler = style_.replaceInvalidUtf8 ? nlohmann::json::error_handler_t::replace
                                                   : nlohmann::json::error_handler_t::strict;
    try {
      // Dumping a JSON string yields it quoted and escaped; replace substitutes U+FFFD for invalid
      // UTF-8, while strict throws.
      text_ += nlohmann::json(std::string(utf8)).dump(-1, ' ', false, handler);
    } catch (const nlohmann::json::exception&) {
      Fail("a text is not valid UTF-8");
      // An empty string keeps the output well formed after the failure.
      text_ += "\"\"";
    }
  }
}

void JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
}

void JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  text_ += json;
  MaybeFlush();
}

}  // namespace headless
