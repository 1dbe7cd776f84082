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
#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/container.h"

namespace headless {

// Keys keep their insertion order, so the files read the way they were written.
using Json = nlohmann::ordered_json;

struct CustomJsonCodec {
  // False when the data cannot be written; the value is then left out.
  std::function<bool(const CustomDataType& data, Json& out)> toJson;
  // Builds the value (out.SetCustomDataType); false when the JSON is malformed.
  std::function<bool(const Json& in, GeData& out)> fromJson;
};

// Adds or replaces the codec of a custom type. Answers true, so that a unit can register
// while it loads: `const bool registered = RegisterCustomJsonCodec(type, {...});`.
bool RegisterCustomJsonCodec(Int32 customType, CustomJsonCodec codec);

// Nullopt for a value that cannot be written (a custom type without a codec).
std::optional<Json> ValueToJson(const GeData& value);
Json ContainerToJson(const BaseContainer& bc);

enum class JsonRead { Ok, Skipped, Malformed };
// Skipped: a custom type without a codec (out is left empty). Malformed: `error` says why.
JsonRead ValueFromJson(const Json& j, GeData& out, std::string* error = nullptr);
// False when malformed (`error` says where); skipped entries are simply not there.
bool ContainerFromJson(const Json& j, BaseContainer& out, std::string* error = nullptr);

}  // namespace headless
