/*
 * Converts host values (GeData) and containers (BaseContainer) to and from JSON text. For writing,
 * Prepare first runs a custom type's codec into a separate writer, so a codec that refuses leaves
 * nothing in the output. WriteFields then emits the single type key. For reading, ParseJson parses
 * with simdjson On Demand, and ReadValue and ReadContainer walk the fields in text order. They
 * recurse through ReadFields with a depth that grows by one for each nested container or custom
 * value. Custom types are found in a process-wide map of codecs filled by RegisterCustomJsonCodec,
 * and every reading error becomes a JsonMalformed exception, which in this file only
 * ValueFromJsonText and ContainerFromJsonText catch.
 */
#include "document/json_values.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace headless {

namespace ondemand = simdjson::ondemand;

namespace {

// A function-local static, so the map exists on first use even when another unit registers a codec
// from its own static initializer; it holds one codec per custom type id.
std::unordered_map<Int32, CustomJsonCodec>& Codecs() {
  static std::unordered_map<Int32, CustomJsonCodec> codecs;
  return codecs;
}

// A type or range error of simdjson's is the caller's to word; anything else is bad JSON.
bool WrongKind(simdjson::error_code e) {
  return e == simdjson::INCORRECT_TYPE || e == simdjson::NUMBER_OUT_OF_RANGE;
}

// False for a value of another kind or out of range.
bool TryInt64(JsonValue v, Int64& out) {
  int64_t i = 0;
  const auto e = v.get_int64().get(i);
  if (!e) {
    out = i;
    return true;
  }
  // Any other error, such as broken JSON, throws through Check with no type wording, since `what`
  // is null.
  if (!WrongKind(e)) Check(e, nullptr);
  return false;
}

bool TryInt32(JsonValue v, Int32& out) {
  Int64 i = 0;
  // Example: 3000000000 reads as an Int64 but is above 2147483647, so the answer is false and
  // `out` is untouched.
  if (!TryInt64(v, i) || i < std::numeric_limits<Int32>::min() || i > std::numeric_limits<Int32>::max()) return false;
  out = static_cast<Int32>(i);
  return true;
}

bool TryFloat(JsonValue v, Float& out) {
  double d = 0;
  const auto e = v.get_double().get(d);
  if (!e) {
    out = d;
    return true;
  }
  if (!WrongKind(e)) Check(e, nullptr);
  // JSON has no NaN or infinity, so WriteFloat writes them as strings; a string is tried only
  // after the number read reported a wrong kind, and any other string, or a value of another kind,
  // answers false.
  std::string_view s;
  if (v.get_string().get(s)) return false;
  if (s == "nan") out = std::numeric_limits<Float>::quiet_NaN();
  else if (s == "inf") out = std::numeric_limits<Float>::infinity();
  else if (s == "-inf") out = -std::numeric_limits<Float>::infinity();
  else return false;
  return true;
}

// ---- writing ----------------------------------------------------------------------------

// Writes a custom value's data into `custom` before the value itself goes out, at the `depth`
// it will sit at: the codec may refuse after writing part of it. False when the value cannot
// be written; true with `custom` left empty for the built-in types.
bool Prepare(const GeData& v, JsonWriter& out, int depth, std::optional<std::string>& custom) {
  switch (v.GetType()) {
    case DA_NIL:
    case DA_LONG:
    case DA_LLONG:
    case DA_REAL:
    case DA_VECTOR:
    case DA_STRING:
    case DA_FILENAME:
    case DA_CONTAINER:
    case DA_ALIASLINK: return true;
    default: break;
  }
  // Only a type with a registered codec that has toJson, and whose data the value actually holds,
  // can be written.
  const auto codec = Codecs().find(v.GetType());
  const CustomDataType* data = v.GetCustomDataType(v.GetType());
  if (codec == Codecs().end() || !data || !codec->second.toJson) return false;
  // The codec writes into its own writer started at `depth`, so its indentation already matches
  // where Raw puts it: with out.Depth() at 2, the value's keys sit 3 steps in, so the codec's
  // writer starts at 3 and its members go at 4.
  JsonWriter text(out.Style(), depth);
  if (!codec->second.toJson(*data, text)) return false;
  if (text.Failed()) out.Fail(text.Error());  // as if written in place
  custom = std::string(text.Text());
  return true;
}

// The value's keys, into the object `out` has open.
void WriteFields(JsonWriter& out, const GeData& v, const std::optional<std::string>& custom) {
  switch (v.GetType()) {
    case DA_NIL: out.Key("empty"); out.Null(); return;
    case DA_LONG: out.Key("int32"); out.Int(v.GetInt32()); return;
    case DA_LLONG: out.Key("int64"); out.Int(v.GetInt64()); return;
    case DA_REAL: out.Key("float"); WriteFloat(out, v.GetFloat()); return;
    case DA_VECTOR: out.Key("vector"); WriteVector(out, v.GetVector()); return;
    case DA_STRING: out.Key("string"); out.String(v.GetString().ToUtf8()); return;
    case DA_FILENAME: out.Key("filename"); out.String(v.GetFilename().ToUtf8()); return;
    case DA_CONTAINER: out.Key("container"); WriteContainer(out, *v.GetContainer()); return;
    // A link's target is not stored: every link writes 0.
    case DA_ALIASLINK: out.Key("link"); out.Int(0); return;
    default: break;
  }
  // Reached only for custom types, after Prepare returned true and filled `custom`; the codec's
  // text goes in unchanged under "data".
  out.Key("custom");
  out.Int(v.GetType());
  out.Key("data");
  out.Raw(*custom);
}

// ---- reading ----------------------------------------------------------------------------

// Reads the value whose keys `in` holds into `out` (left as it was when malformed); `id`, when
// given, takes the "id" key of a container entry. Keys are taken in the order of the text;
// the first key naming a type decides.
JsonRead ReadFields(JsonObject in, GeData& out, int depth, std::optional<Int32>* id) {
  // Built apart from `out`, which is assigned only at the end, so a throw midway leaves `out`
  // unchanged.
  GeData value;
  bool typed = false, custom = false;
  Int32 customType = 0;
  for (auto item : in) {
    ondemand::field field = Take(std::move(item), nullptr);
    const std::string_view key = KeyOf(field);
    JsonValue v = field.value();
    // An "id" is read wherever it stands and the last one wins; one that is no 32-bit integer
    // clears `*id`, which makes ReadContainer reject the entry.
    if (key == "id" && id) {
      Int32 i = 0;
      if (TryInt32(v, i)) *id = i;
      else id->reset();
      continue;
    }
    // After the type key every other key is passed over unread; the loop still runs to the end so
    // the whole object is consumed.
    if (typed) continue;
    typed = true;
    // The "empty" key sets nothing: `value` stays as constructed.
    if (key == "empty") {
    } else if (key == "int32") {
      Int32 i = 0;
      if (!TryInt32(v, i)) ThrowMalformed("\"int32\" is no 32-bit integer");
      value.SetInt32(i);
    } else if (key == "int64") {
      Int64 i = 0;
      if (!TryInt64(v, i)) ThrowMalformed("\"int64\" is no 64-bit integer");
      value.SetInt64(i);
    } else if (key == "float") {
      Float f = 0;
      if (!TryFloat(v, f)) ThrowMalformed("\"float\" is no number");
      value.SetFloat(f);
    } else if (key == "vector") {
      const Vector p = VectorOf(v, "\"vector\" is no list of three numbers");
      value.SetVector(p);
    } else if (key == "string" || key == "filename") {
      std::string_view s;
      Check(v.get_string().get(s), key == "string" ? "\"string\" is no text" : "\"filename\" is no text");
      if (key == "string") value.SetString(String(s));
      else value.SetFilename(Filename(String(s)));
    } else if (key == "container") {
      value.SetContainer(ReadContainer(v, depth + 1));
    } else if (key == "link") {
      value.SetBaseList2D(nullptr);
    } else if (key == "custom") {
      if (!TryInt32(v, customType)) ThrowMalformed("\"custom\" is no type id");
      custom = true;
    } else {
      typed = false;  // "data" or a key of no type: passed over
    }
  }
  // Example: {"data": 1} has no type key and throws; {"data": 1, "int32": 2} reads as the int32 2,
  // with "data" passed over.
  if (!typed) ThrowMalformed("a value has no known type");
  if (custom) {
    const auto codec = Codecs().find(customType);
    // A custom type with no reader: `out` is emptied and the caller drops the value, as
    // ReadContainer does for an entry.
    if (codec == Codecs().end() || !codec->second.fromJson) {
      out.Free();
      return JsonRead::Skipped;
    }
    // "data" may stand before "custom": look for it from the start.
    const std::string bad = "custom data of type " + std::to_string(customType) + " is malformed";
    // The fields were already walked once, so the object is rewound before the unordered search.
    Check(in.reset().error(), nullptr);
    JsonValue data;
    const auto e = in.find_field_unordered("data").get(data);
    if (e == simdjson::NO_SUCH_FIELD) ThrowMalformed(bad);
    Check(e, nullptr);
    // The codec must produce a value of exactly the announced type; a codec for type 7 that fills
    // a value of type 8 makes the value malformed.
    if (!codec->second.fromJson(data, value, depth + 1) || value.GetType() != customType) ThrowMalformed(bad);
    // On past the object's last key, as a caller walking the text expects.
    Check(in.reset().error(), nullptr);
    for (auto item : in) Take(std::move(item), nullptr);
  }
  out = std::move(value);
  return JsonRead::Ok;
}

}  // namespace

void ThrowMalformed(const std::string& why) { throw JsonMalformed(why); }

void Check(simdjson::error_code error, const char* what) {
  if (!error) return;
  // Order matters: the caller's wording applies only to a type error and only when `what` is
  // given; depth and number errors get fixed messages before the generic one.
  if (what && error == simdjson::INCORRECT_TYPE) ThrowMalformed(what);
  if (error == simdjson::DEPTH_ERROR) ThrowMalformed("the JSON nests too deeply");
  if (error == simdjson::NUMBER_ERROR) ThrowMalformed("a number is malformed or out of range");
  ThrowMalformed(std::string("not valid JSON: ") + simdjson::error_message(error));
}

JsonObject ObjectOf(JsonValue v, const char* what) {
  JsonObject o;
  const auto e = v.get_object().get(o);
  if (e == simdjson::INCORRECT_TYPE) ThrowMalformed(std::string(what) + " is not an object");
  Check(e, nullptr);
  return o;
}

JsonArray ArrayOf(JsonValue v, const char* what) {
  JsonArray a;
  const auto e = v.get_array().get(a);
  if (e == simdjson::INCORRECT_TYPE) ThrowMalformed(std::string(what) + " is not a list");
  Check(e, nullptr);
  return a;
}

Int64 Int64Of(JsonValue v) {
  Int64 i = 0;
  if (TryInt64(v, i)) return i;
  // A number that fits uint64 but not int64, such as 9223372036854775808, is reported as out of
  // range; values like 1.5 or "x" reach the last throw instead.
  uint64_t u = 0;
  if (!v.get_uint64().get(u)) ThrowMalformed("an integer is out of range");
  ThrowMalformed("an integer was expected");
}

Int32 Int32Of(JsonValue v) {
  const Int64 i = Int64Of(v);
  // Example: -2147483649 is a valid Int64 but below the Int32 minimum, so it throws.
  if (i < std::numeric_limits<Int32>::min() || i > std::numeric_limits<Int32>::max())
    ThrowMalformed("an integer is out of range");
  return static_cast<Int32>(i);
}

Vector VectorOf(JsonValue v, const char* bad) {
  JsonArray a;
  // A value that is not a list reports `bad` through Check's type error.
  Check(v.get_array().get(a), bad);
  Vector p;
  Float* axes[] = {&p.x, &p.y, &p.z};
  size_t n = 0;
  for (auto item : a) {
    JsonValue axis = Take(std::move(item), nullptr);
    // `n == 3` is tested before indexing, so a fourth element throws instead of writing past
    // `axes`; fewer than three elements throw below. Elements may also be "nan", "inf" or "-inf".
    if (n == 3 || !TryFloat(axis, *axes[n++])) ThrowMalformed(bad);
  }
  if (n != 3) ThrowMalformed(bad);
  return p;
}

Float FloatOf(JsonValue v) {
  Float f = 0;
  if (!TryFloat(v, f)) ThrowMalformed("a number was expected");
  return f;
}

std::string_view TextOf(JsonValue v, const char* what) {
  std::string_view s;
  const auto e = v.get_string().get(s);
  if (e == simdjson::INCORRECT_TYPE) ThrowMalformed(std::string(what) + " is not a text");
  Check(e, nullptr);
  return s;
}

std::optional<JsonValue> FieldOf(JsonObject& object, const char* key) {
  JsonValue v;
  const auto e = object.find_field_unordered(key).get(v);
  if (e == simdjson::NO_SUCH_FIELD) return std::nullopt;
  Check(e, nullptr);
  return v;
}

std::string_view KeyOf(ondemand::field& field) {
  // Keys are plain in the files the host writes: taken where they stand unless they hold an
  // escape (the parser has checked that the key's closing quote is there).
  const char* begin = field.key().raw();
  const char* end = begin;
  while (*end != '"' && *end != '\\') ++end;
  // Example: the key int32 is returned in place as five characters, while a\"b stops at the
  // backslash and is unescaped instead.
  if (*end == '"') return {begin, static_cast<size_t>(end - begin)};
  return Take(field.unescaped_key(), nullptr);
}

void ParseJson(std::string_view text, const std::function<void(JsonValue)>& read) {
  // The padded copy and the parser are locals, so any view `read` obtains is valid only until
  // ParseJson returns; anything kept must be copied within `read`.
  const simdjson::padded_string padded(text);
  ondemand::parser parser;
  // Nesting deeper than kMaxJsonDepth fails with DEPTH_ERROR, which Check words as nesting too
  // deeply.
  Check(parser.allocate(padded.size(), kMaxJsonDepth), nullptr);
  ondemand::document doc = Take(parser.iterate(padded), nullptr);
  read(Take(doc.get_value(), nullptr));
  // The whole text must be one value, with nothing after it. `read` may have left part of the
  // value unread, so the value is passed over again from the start to find its end.
  doc.rewind();
  Take(doc.raw_json(), nullptr);
  const char* rest = nullptr;
  // Success here means text remains after the value, e.g. {"empty": null} 1, so it throws even
  // though `read` already ran.
  if (!doc.current_location().get(rest)) ThrowMalformed("not valid JSON: text follows the value");
}

void WriteFloat(JsonWriter& out, Float f) {
  // Number would write a non-finite value as null, which could not be read back as a float; the
  // strings keep it, and TryFloat reads them.
  if (std::isnan(f)) out.String("nan");
  else if (std::isinf(f)) out.String(f > 0 ? "inf" : "-inf");
  else out.Number(f);
}

void WriteVector(JsonWriter& out, const Vector& v) {
  out.BeginArray();
  WriteFloat(out, v.x);
  WriteFloat(out, v.y);
  WriteFloat(out, v.z);
  out.EndArray();
}

bool RegisterCustomJsonCodec(Int32 customType, CustomJsonCodec codec) {
  Codecs()[customType] = std::move(codec);
  return true;
}

bool WriteValue(JsonWriter& out, const GeData& value) {
  std::optional<std::string> custom;
  // Prepare runs before BeginObject, so a refused value leaves `out` untouched; depth + 1 is where
  // the object's keys, and so "data", will sit.
  if (!Prepare(value, out, out.Depth() + 1, custom)) return false;
  out.BeginObject();
  WriteFields(out, value, custom);
  out.EndObject();
  return true;
}

void WriteContainer(JsonWriter& out, const BaseContainer& bc) {
  out.BeginObject();
  out.Key("id");
  out.Int(bc.GetId());
  out.Key("entries");
  out.BeginArray();
  for (Int i = 0; i < bc.GetCount(); ++i) {
    const GeData& value = *bc.GetIndexData(i);
    std::optional<std::string> custom;
    // An entry that cannot be written is dropped silently, so the list may hold fewer entries than
    // bc.GetCount().
    if (!Prepare(value, out, out.Depth() + 1, custom)) continue;
    out.BeginObject();
    out.Key("id");
    // The entry's "id" goes before the type key; ReadFields accepts it in any position.
    out.Int(bc.GetIndexId(i));
    WriteFields(out, value, custom);
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
}

JsonRead ReadValue(JsonValue in, GeData& out, int depth) {
  // Emptied first, so a Skipped read or a throw leaves `out` empty.
  out.Free();
  // Example: depth 200 is read and 201 throws; each container inside a value adds one through
  // ReadFields.
  if (depth > kMaxValueDepth) ThrowMalformed("values nest too deeply");
  return ReadFields(ObjectOf(in, "a value"), out, depth, nullptr);
}

BaseContainer ReadContainer(JsonValue in, int depth) {
  if (depth > kMaxValueDepth) ThrowMalformed("containers nest too deeply");
  JsonObject o;
  // Any value that is not an object is reported as a container with no id.
  if (const auto e = in.get_object().get(o); e == simdjson::INCORRECT_TYPE) ThrowMalformed("a container has no id");
  else Check(e, nullptr);
  std::optional<Int32> id;
  bool listed = false;
  BaseContainer bc;
  // Keys are taken in text order, so "entries" may come before "id"; an entry error then names
  // container 0, as the id is not yet known.
  for (auto item : o) {
    ondemand::field field = Take(std::move(item), nullptr);
    const std::string_view key = KeyOf(field);
    if (key == "id") {
      Int32 i = 0;
      if (!TryInt32(field.value(), i)) ThrowMalformed("a container has no id");
      id = i;
    } else if (key == "entries") {
      JsonArray entries;
      if (const auto e = field.value().get_array().get(entries); e == simdjson::INCORRECT_TYPE)
        ThrowMalformed("a container has no entries");
      else Check(e, nullptr);
      listed = true;
      for (auto element : entries) {
        JsonValue entry = Take(std::move(element), nullptr);
        JsonObject fields;
        std::optional<Int32> entryId;
        // An entry that is not an object is not read; its `entryId` stays empty, so it always
        // throws below.
        const auto e = entry.get_object().get(fields);
        if (e != simdjson::INCORRECT_TYPE) Check(e, nullptr);
        GeData value;
        const JsonRead read = e ? JsonRead::Malformed : ReadFields(fields, value, depth, &entryId);
        // An id is required even for an entry that is skipped.
        if (!entryId) ThrowMalformed("an entry of container " + std::to_string(id.value_or(0)) + " has no id");
        // Entries sharing an id are each passed to InsData in text order; Skipped entries are left
        // out.
        if (read == JsonRead::Ok) bc.InsData(*entryId, value);
      }
    }
  }
  // Both keys are required; unknown keys are passed over.
  if (!id) ThrowMalformed("a container has no id");
  if (!listed) ThrowMalformed("a container has no entries");
  bc.SetId(*id);
  return bc;
}

std::optional<std::string> ValueToJsonText(const GeData& value, JsonStyle style) {
  JsonWriter out(style);
  if (!WriteValue(out, value)) return std::nullopt;
  return std::string(out.Text());
}

std::string ContainerToJsonText(const BaseContainer& bc, JsonStyle style) {
  JsonWriter out(style);
  WriteContainer(out, bc);
  return std::string(out.Text());
}

JsonRead ValueFromJsonText(std::string_view text, GeData& out, std::string* error) {
  try {
    JsonRead read = JsonRead::Malformed;
    ParseJson(text, [&](JsonValue root) { read = ReadValue(root, out, 0); });
    return read;
  } catch (const JsonMalformed& e) {
    // The throw may come after ReadValue filled `out`, e.g. trailing text after a good value, so
    // `out` is emptied again.
    out.Free();
    if (error) *error = e.what();
    return JsonRead::Malformed;
  }
}

bool ContainerFromJsonText(std::string_view text, BaseContainer& out, std::string* error) {
  try {
    // Read into a local and moved over only on success, so a failure, including trailing text
    // found after the read, leaves `out` as it was.
    BaseContainer bc;
    ParseJson(text, [&](JsonValue root) { bc = ReadContainer(root, 0); });
    out = std::move(bc);
    return true;
  } catch (const JsonMalformed& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace headless
