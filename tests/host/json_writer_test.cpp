#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "document/json_writer.h"

namespace {

using Json = nlohmann::ordered_json;

// Writes `j` through the writer, value by value, as the host's savers do.
void Write(const Json& j, headless::JsonWriter& out) {
  switch (j.type()) {
    case Json::value_t::object:
      out.BeginObject();
      for (const auto& [key, value] : j.items()) {
        out.Key(key);
        Write(value, out);
      }
      out.EndObject();
      return;
    case Json::value_t::array:
      out.BeginArray();
      for (const Json& value : j) Write(value, out);
      out.EndArray();
      return;
    case Json::value_t::string: out.String(j.get_ref<const std::string&>()); return;
    case Json::value_t::number_integer: out.Int(j.get<int64_t>()); return;
    case Json::value_t::number_unsigned: out.UInt(j.get<uint64_t>()); return;
    case Json::value_t::number_float: out.Number(j.get<double>()); return;
    default: out.Null(); return;
  }
}

// Files saved before the writer streamed were nlohmann's dump(indent); the writer gives the same
// bytes: layout, number forms, escapes and the replacement of text that is not UTF-8.
TEST(JsonWriter, WritesWhatNlohmannsDumpWrote) {
  Json numbers = Json::array();
  for (const double d : {0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, 1e-5, 1e-4, 123456789012345.0, 1e15, 1e16, 1e17, 1e21,
                         -2.5e-300, 5e-324, 2.2250738585072009e-308, 1.7976931348623157e308, 3.14159, 100.0, 0.000123})
    numbers.push_back(d);
  for (const float f : {0.1f, 1.3f, 2.75f, 10.5f, 1e-7f}) numbers.push_back(static_cast<double>(f));
  numbers.push_back(std::numeric_limits<int64_t>::min());
  numbers.push_back(std::numeric_limits<uint64_t>::max());
  numbers.push_back(-7);
  Json deep = Json::array();
  for (int i = 0; i < 600; ++i) deep = Json::array({deep, i});  // past nlohmann's 512 indent characters
  const Json doc = {
      {"text", {"plain", "", "quote \" backslash \\ slash /", "\b\f\n\r\t", std::string("\x01\x1f\x7f", 3),
                std::string("nul \0 inside", 12), "Grüße 日本 𝄞"}},
      {"numbers", numbers},
      {"empty", {{"list", Json::array()}, {"object", Json::object()}, {"null", nullptr}}},
      {"deep", deep},
  };
  const struct {
    char indent;
    int step;
  } styles[] = {{' ', 1}, {'\t', 1}, {' ', 4}, {' ', 0}};
  for (const auto& style : styles) {
    SCOPED_TRACE(std::string("indent '") + style.indent + "' x " + std::to_string(style.step));
    headless::JsonWriter out({.indentChar = style.indent, .indentStep = style.step});
    Write(doc, out);
    ASSERT_TRUE(out.Finish()) << out.Error();
    EXPECT_EQ(out.Text(), doc.dump(style.step, style.indent));
  }

  // Text that is not UTF-8: replaced where the style says so, else the writer fails.
  const Json bad = {{"name", std::string("a\xff" "b\xe2\x82")}, {"surrogate", std::string("\xed\xa0\x80")}};
  headless::JsonWriter replacing({.replaceInvalidUtf8 = true});
  Write(bad, replacing);
  EXPECT_EQ(replacing.Text(), bad.dump(1, ' ', false, Json::error_handler_t::replace));
  headless::JsonWriter strict;
  Write(bad, strict);
  EXPECT_FALSE(strict.Finish());
  EXPECT_FALSE(strict.Error().empty());
}

// A streamed writer hands its text over in blocks; together they are the whole text, and a
// sink that cannot keep them fails the writer.
TEST(JsonWriter, StreamsInBlocksAndReportsASinkThatFails) {
  std::string streamed;
  int blocks = 0;
  headless::JsonWriter out({}, [&](std::string_view text) {
    streamed += text;
    ++blocks;
    return true;
  });
  headless::JsonWriter kept;
  for (headless::JsonWriter* w : {&out, &kept}) {
    w->BeginArray();
    for (int i = 0; i < 300000; ++i) w->Number(i * 0.5);
    w->EndArray();
  }
  EXPECT_TRUE(out.Finish());
  EXPECT_GT(blocks, 2);
  EXPECT_EQ(streamed, kept.Text());

  headless::JsonWriter failing({}, [](std::string_view) { return false; });
  failing.BeginArray();
  for (int i = 0; i < 300000; ++i) failing.Int(i);
  failing.EndArray();
  EXPECT_FALSE(failing.Finish());
}

}  // namespace
