/*
 * Converts values and containers to type-tagged JSON objects and back. Writing recurses from
 * ContainerToJsonAt into ValueToJsonAt, and reading recurses from ContainerFromJsonAt into
 * ValueFromJsonAt while counting container depth against kMaxDepth. Custom data types go through
 * codecs held in one registry keyed by type id. The public entry points start reading at depth
 * zero and turn nlohmann exceptions into malformed results.
 */
#include "json_values.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace headless {

using json = Json;

namespace {

// Deeper nesting than any real container: a bound for files from outside.
constexpr int kMaxDepth = 200;

// The map is constructed on first use, so codecs registered from other units' static initialisers
// find it ready whatever their initialisation order.
std::unordered_map<Int32, CustomJsonCodec>& Codecs() {
  static std::unordered_map<Int32, CustomJsonCodec> codecs;
  return codecs;
}

// JSON has no literal for NaN or infinity, so these become the strings that FloatFromJson accepts
// back.
json FloatToJson(Float f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  return f;
}

// Accepts any JSON number, integers included, or exactly one of the three special strings; on
// false, out is untouched.
bool FloatFromJson(const json& j, Float& out) {
  if (j.is_number()) {
    out = j.get<Float>();
    return true;
  }
  if (!j.is_string()) return false;
  const std::string& s = j.get_ref<const std::string&>();
  if (s == "nan") out = std::numeric_limits<Float>::quiet_NaN();
  else if (s == "inf") out = std::numeric_limits<Float>::infinity();
  else if (s == "-inf") out = -std::numeric_limits<Float>::infinity();
  else return false;
  return true;
}

bool Int64FromJson(const json& j, Int64& out) {
  // nlohmann stores non-negative parsed integers as unsigned, so those are range-checked first:
  // 9223372036854775808 fails. Floating numbers such as 3.0 are rejected.
  if (j.is_number_unsigned()) {
    const auto u = j.get<UInt64>();
    if (u > static_cast<UInt64>(std::numeric_limits<Int64>::max())) return false;
    out = static_cast<Int64>(u);
    return true;
  }
  if (!j.is_number_integer()) return false;
  out = j.get<Int64>();
  return true;
}

bool Int32FromJson(const json& j, Int32& out) {
  Int64 v = 0;
  // The value is narrowed after a 64-bit read, so 3000000000 fails rather than wrapping.
  if (!Int64FromJson(j, v) || v < std::numeric_limits<Int32>::min() || v > std::numeric_limits<Int32>::max())
    return false;
  out = static_cast<Int32>(v);
  return true;
}

// Always answers false, so callers can return it directly; the reason is kept only when error is
// non-null.
bool Fail(std::string* error, std::string what) {
  if (error) *error = std::move(what);
  return false;
}

json ContainerToJsonAt(const BaseContainer& bc);

std::optional<json> ValueToJsonAt(const GeData& v) {
  switch (v.GetType()) {
    case DA_NIL: return json{{"empty", nullptr}};
    case DA_LONG: return json{{"int32", v.GetInt32()}};
    case DA_LLONG: return json{{"int64", v.GetInt64()}};
    case DA_REAL: return json{{"float", FloatToJson(v.GetFloat())}};
    case DA_VECTOR: {
      const Vector& p = v.GetVector();
      return json{{"vector", json::array({FloatToJson(p.x), FloatToJson(p.y), FloatToJson(p.z)})}};
    }
    case DA_STRING: return json{{"string", v.GetString().ToUtf8()}};
    case DA_FILENAME: return json{{"filename", v.GetFilename().ToUtf8()}};
    case DA_CONTAINER: return json{{"container", ContainerToJsonAt(*v.GetContainer())}};
    // The target is not written; every link becomes 0.
    case DA_ALIASLINK: return json{{"link", 0}};
    default: break;
  }
  const auto codec = Codecs().find(v.GetType());
  const CustomDataType* data = v.GetCustomDataType(v.GetType());
  json out;
  // Nullopt when the type has no codec, the value holds no custom data of that type, or the codec
  // declines.
  if (codec == Codecs().end() || !data || !codec->second.toJson || !codec->second.toJson(*data, out))
    return std::nullopt;
  return json{{"custom", v.GetType()}, {"data", std::move(out)}};
}

json ContainerToJsonAt(const BaseContainer& bc) {
  json entries = json::array();
  for (Int i = 0; i < bc.GetCount(); ++i) {
    std::optional<json> value = ValueToJsonAt(*bc.GetIndexData(i));
    // Values that cannot be written vanish from the entry list without a trace.
    if (!value) continue;
    json entry = {{"id", bc.GetIndexId(i)}};
    // The value's type key follows "id" because the JSON keeps insertion order.
    entry.update(*value);
    entries.push_back(std::move(entry));
  }
  return json{{"id", bc.GetId()}, {"entries", std::move(entries)}};
}

bool ContainerFromJsonAt(const json& j, BaseContainer& out, std::string* error, int depth);

JsonRead ValueFromJsonAt(const json& j, GeData& out, std::string* error, int depth) {
  const auto malformed = [&](std::string what) {
    Fail(error, std::move(what));
    return JsonRead::Malformed;
  };
  if (!j.is_object()) return malformed("a value is no object");
  // From here every return other than success leaves out empty; a non-object leaves it untouched.
  out.Free();
  // Keys are tried in this fixed order and the first one present decides, so {"int32": 1,
  // "string": "x"} reads as an int32. The value of "empty" is not inspected.
  if (const auto it = j.find("empty"); it != j.end()) return JsonRead::Ok;
  if (const auto it = j.find("int32"); it != j.end()) {
    Int32 i = 0;
    if (!Int32FromJson(*it, i)) return malformed("\"int32\" is no 32-bit integer");
    out.SetInt32(i);
    return JsonRead::Ok;
  }
  if (const auto it = j.find("int64"); it != j.end()) {
    Int64 i = 0;
    if (!Int64FromJson(*it, i)) return malformed("\"int64\" is no 64-bit integer");
    out.SetInt64(i);
    return JsonRead::Ok;
  }
  if (const auto it = j.find("float"); it != j.end()) {
    Float f = 0;
    if (!FloatFromJson(*it, f)) return malformed("\"float\" is no number");
    out.SetFloat(f);
    return JsonRead::Ok;
  }
  if (const auto it = j.find("vector"); it != j.end()) {
    Vector p;
    if (!it->is_array() || it->size() != 3 || !FloatFromJson((*it)[0], p.x) || !FloatFromJson((*it)[1], p.y) ||
        !FloatFromJson((*it)[2], p.z))
      return malformed("\"vector\" is no list of three numbers");
    out.SetVector(p);
    return JsonRead::Ok;
  }
  if (const auto it = j.find("string"); it != j.end()) {
    if (!it->is_string()) return malformed("\"string\" is no text");
    out.SetString(String(std::string_view(it->get_ref<const std::string&>())));
    return JsonRead::Ok;
  }
  if (const auto it = j.find("filename"); it != j.end()) {
    if (!it->is_string()) return malformed("\"filename\" is no text");
    out.SetFilename(Filename(String(std::string_view(it->get_ref<const std::string&>()))));
    return JsonRead::Ok;
  }
  if (const auto it = j.find("container"); it != j.end()) {
    BaseContainer sub;
    // The nested call has already set error.
    if (!ContainerFromJsonAt(*it, sub, error, depth + 1)) return JsonRead::Malformed;
    out.SetContainer(sub);
    return JsonRead::Ok;
  }
  if (const auto it = j.find("link"); it != j.end()) {
    // Whatever was written under "link", the result links to nothing.
    out.SetBaseList2D(nullptr);
    return JsonRead::Ok;
  }
  if (const auto it = j.find("custom"); it != j.end()) {
    Int32 type = 0;
    if (!Int32FromJson(*it, type)) return malformed("\"custom\" is no type id");
    const auto codec = Codecs().find(type);
    // This counts as skipped, not malformed: out stays empty and the container reader drops the
    // entry.
    if (codec == Codecs().end() || !codec->second.fromJson) return JsonRead::Skipped;
    const auto data = j.find("data");
    // The codec must build a value of exactly the announced type; anything else is freed and
    // reported.
    if (data == j.end() || !codec->second.fromJson(*data, out) || out.GetType() != type) {
      out.Free();
      return malformed("custom data of type " + std::to_string(type) + " is malformed");
    }
    return JsonRead::Ok;
  }
  return malformed("a value has no known type");
}

bool ContainerFromJsonAt(const json& j, BaseContainer& out, std::string* error, int depth) {
  // Top-level reads start at depth 0 and each nested container adds one, so containers down to
  // depth 200 are read and the next level fails.
  if (depth > kMaxDepth) return Fail(error, "containers nest too deeply");
  Int32 id = 0;
  // A missing id yields a null JSON, which Int32FromJson rejects; the object check runs first
  // because value throws on a non-object.
  if (!j.is_object() || !Int32FromJson(j.value("id", json()), id)) return Fail(error, "a container has no id");
  const auto entries = j.find("entries");
  if (entries == j.end() || !entries->is_array()) return Fail(error, "a container has no entries");
  // The container is built aside and moved in only on success, so out keeps its old content when
  // reading fails.
  BaseContainer bc(id);
  for (const json& entry : *entries) {
    Int32 entryId = 0;
    if (!entry.is_object() || !Int32FromJson(entry.value("id", json()), entryId))
      return Fail(error, "an entry of container " + std::to_string(id) + " has no id");
    GeData value;
    // The entry object carries its "id" beside the type key; the value reader looks only for type
    // keys.
    const JsonRead read = ValueFromJsonAt(entry, value, error, depth);
    if (read == JsonRead::Malformed) return false;
    if (read == JsonRead::Ok) bc.InsData(entryId, value);
  }
  out = std::move(bc);
  return true;
}

}  // namespace

bool RegisterCustomJsonCodec(Int32 customType, CustomJsonCodec codec) {
  Codecs()[customType] = std::move(codec);
  return true;
}

std::optional<json> ValueToJson(const GeData& value) { return ValueToJsonAt(value); }

json ContainerToJson(const BaseContainer& bc) { return ContainerToJsonAt(bc); }

// A codec may throw on JSON of the wrong shape; that is malformed input like any other.
JsonRead ValueFromJson(const json& j, GeData& out, std::string* error) {
  try {
    return ValueFromJsonAt(j, out, error, 0);
  } catch (const json::exception& e) {
    // The partly built value is dropped, so out is empty on every malformed result; exceptions of
    // other types propagate.
    out.Free();
    Fail(error, e.what());
    return JsonRead::Malformed;
  }
}

bool ContainerFromJson(const json& j, BaseContainer& out, std::string* error) {
  try {
    return ContainerFromJsonAt(j, out, error, 0);
  } catch (const json::exception& e) {
    // out is assigned only at the end of a successful read, so it is untouched here.
    return Fail(error, e.what());
  }
}

}  // namespace headless
