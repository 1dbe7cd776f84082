// A JSON writer that streams: values go out as they are written, in the layout nlohmann's
// dump(indent) gives (one value per line, `"key": value`, `[]` and `{}` when empty), so files
// written before it came in are reproduced byte for byte, numbers included.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace headless {

struct JsonStyle {
  char indentChar = ' ';
  int indentStep = 1;
  // Text that is not valid UTF-8 is written with replacement characters; otherwise the writer
  // fails (see Failed).
  bool replaceInvalidUtf8 = false;
};

class JsonWriter {
 public:
  // Takes the text in blocks; false when it cannot be kept (the writer then fails).
  using Sink = std::function<bool(std::string_view)>;

  // Keeps the text (Text()); `depth` is the nesting the text is to be placed at (see Raw).
  explicit JsonWriter(JsonStyle style = {}, int depth = 0);
  // Hands the text to `sink` in blocks as it grows; Finish hands over the rest.
  JsonWriter(JsonStyle style, Sink sink);

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void Int(int64_t value);
  void UInt(uint64_t value);
  // A finite number, in the shortest form that reads back to the same bits.
  void Number(double value);
  void String(std::string_view utf8);
  void Null();
  // A value written by another writer of this style at this writer's depth (see Depth).
  void Raw(std::string_view json);

  int Depth() const { return static_cast<int>(baseDepth_ + open_.size()); }
  const JsonStyle& Style() const { return style_; }
  // The text kept so far (all of it when there is no sink).
  std::string_view Text() const { return {text_.data(), used_}; }
  // Hands the rest to the sink; false when the writer failed.
  bool Finish();
  bool Failed() const { return !error_.empty(); }
  // Marks the writer failed, e.g. when a piece of its text came from another writer that
  // failed. Only the first reason is kept.
  void Fail(std::string why);
  const std::string& Error() const { return error_; }

 private:
  void BeforeValue();
  // A new line and the indent of the open object's or array's members; a comma first when
  // a member came before.
  void NextLine();
  void Quoted(std::string_view utf8);
  // Space for n more characters at text_.data() + used_.
  char* Room(size_t n) {
    if (text_.size() - used_ < n) Grow(n);
    return text_.data() + used_;
  }
  void Grow(size_t n);
  void Put(std::string_view text);
  void Open(char bracket);
  void Close(char bracket);
  // Hands a full block to the sink.
  void MaybeFlush() {
    if (sink_ && used_ >= kBlock) Flush();
  }
  void Flush();
  static constexpr size_t kBlock = size_t{1} << 20;

  JsonStyle style_;
  Sink sink_;
  std::string text_;  // the text is its first used_ characters
  size_t used_ = 0;
  std::string lines_;  // a line break and indent characters
  std::vector<bool> open_;  // per open object or array: whether it holds anything yet
  size_t baseDepth_ = 0;
  bool afterKey_ = false;
  std::string error_;
};

}  // namespace headless
