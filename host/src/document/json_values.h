// Values and containers as JSON: the one format the host stores them in (preferences,
// documents).
//
// A value is an object with one key naming its type:
//   {"empty": null}  {"int32": 3}  {"int64": 5000000000}  {"float": 0.1}
//   {"vector": [1, 2, 3]}  {"string": "UTF-8 text"}  {"filename": "/path"}
//   {"container": {"id": 0, "entries": [...]}}  {"link": 0}
//   {"custom": 1000481, "data": ...}
// A container is {"id": its id, "entries": [value objects with an added "id", in storage
// order]}, so order and entries sharing an id survive.
// Floats round-trip exactly; NaN and infinities are written as "nan", "inf" and "-inf".
// Links do not persist: a link is written as 0 and reads back as a link to nothing.
// Custom data types go through the codec registered for their type; a custom value without
// a codec is left out when writing and skipped when reading.
//
// Writing streams through a JsonWriter; reading walks the text with simdjson's On Demand
// parser, so no tree of the whole text is built beside what is read.
#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "document/json_writer.h"
#include "host/container.h"

namespace headless {

using JsonValue = simdjson::ondemand::value;
using JsonObject = simdjson::ondemand::object;
using JsonArray = simdjson::ondemand::array;

// JSON that is not what the reader expects (or no JSON at all); the text says what is wrong.
struct JsonMalformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void ThrowMalformed(const std::string& why);

// Values nest at most this deep (containers in containers, custom data in custom data).
inline constexpr int kMaxValueDepth = 200;
// The parser's own bound on nesting: above every limit of the readers, below the stack's.
inline constexpr size_t kMaxJsonDepth = 4096;

// Readers of one JSON value; each throws JsonMalformed, naming what it expected.
// `what` names the value in the message ("points", "a name").
JsonObject ObjectOf(JsonValue v, const char* what);
JsonArray ArrayOf(JsonValue v, const char* what);
Int64 Int64Of(JsonValue v);
Int32 Int32Of(JsonValue v);
// A number, or one of "nan", "inf", "-inf".
Float FloatOf(JsonValue v);
std::string_view TextOf(JsonValue v, const char* what);
// A list of three numbers (as FloatOf reads them); `bad` says what is wrong otherwise.
Vector VectorOf(JsonValue v, const char* bad);
// Throws for any error of simdjson's (`what` names the expected kind for a type error).
void Check(simdjson::error_code error, const char* what);
template <typename T>
T Take(simdjson::simdjson_result<T>&& result, const char* what) {
  T value{};
  Check(std::move(result).get(value), what);
  return value;
}

// The value under `key`, looked up in any order; nullopt when there is none.
std::optional<JsonValue> FieldOf(JsonObject& object, const char* key);
// The key of a field, unescaped (valid while the parser lives).
std::string_view KeyOf(simdjson::ondemand::field& field);

// Parses `text` and hands its root value to `read`; throws JsonMalformed for text that is no
// JSON, or trailing text after the value.
void ParseJson(std::string_view text, const std::function<void(JsonValue)>& read);

struct CustomJsonCodec {
  // Writes the data as one value; false when it cannot be written (the value is then left
  // out, and whatever the codec wrote is dropped).
  std::function<bool(const CustomDataType& data, JsonWriter& out)> toJson;
  // Builds the value (out.SetCustomDataType); false or JsonMalformed when the JSON is
  // malformed. `depth` is the nesting of the value, for ReadValue and ReadContainer.
  std::function<bool(JsonValue in, GeData& out, int depth)> fromJson;
};

// Adds or replaces the codec of a custom type. Answers true, so that a unit can register
// while it loads: `const bool registered = RegisterCustomJsonCodec(type, {...});`.
bool RegisterCustomJsonCodec(Int32 customType, CustomJsonCodec codec);

// Numbers as values are written: NaN and infinities as "nan", "inf" and "-inf".
void WriteFloat(JsonWriter& out, Float f);
void WriteVector(JsonWriter& out, const Vector& v);  // [x, y, z]

// False (and nothing written) for a value that cannot be written: a custom type without a
// codec.
bool WriteValue(JsonWriter& out, const GeData& value);
void WriteContainer(JsonWriter& out, const BaseContainer& bc);

enum class JsonRead { Ok, Skipped, Malformed };
// Skipped: a custom type without a codec (out is left empty). Throws JsonMalformed.
JsonRead ReadValue(JsonValue in, GeData& out, int depth = 0);
// Skipped entries are simply not there. Throws JsonMalformed.
BaseContainer ReadContainer(JsonValue in, int depth = 0);

// The same on whole texts. Nullopt for a value that cannot be written.
std::optional<std::string> ValueToJsonText(const GeData& value, JsonStyle style = {});
std::string ContainerToJsonText(const BaseContainer& bc, JsonStyle style = {});
// Malformed: `error` says why (and out is left empty).
JsonRead ValueFromJsonText(std::string_view text, GeData& out, std::string* error = nullptr);
// False when malformed (`error` says where); out is then left as it was.
bool ContainerFromJsonText(std::string_view text, BaseContainer& out, std::string* error = nullptr);

}  // namespace headless
