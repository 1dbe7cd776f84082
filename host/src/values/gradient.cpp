// Gradients (custom data 1000481) and their form in saved documents.
#include "host/gradient.h"

#include "core/state.h"
#include "document/json_values.h"
#include "host/memory.h"

// Each copy gets its own deep copy of the alpha chain, so source and copy never share a nested
// alpha gradient.
Gradient::Gradient(const Gradient& other)
    : CustomDataType(other),
      data_(other.data_),
      knots_(other.knots_),
      alpha_(other.alpha_ ? std::make_unique<Gradient>(*other.alpha_) : nullptr) {}

Gradient& Gradient::operator=(const Gradient& other) {
  // Self-assignment returns before anything is copied.
  if (this == &other) return *this;
  // Copy the alpha first: other may be our own alpha gradient, which the last step frees.
  std::unique_ptr<Gradient> alpha = other.alpha_ ? std::make_unique<Gradient>(*other.alpha_) : nullptr;
  data_ = other.data_;
  knots_ = other.knots_;
  alpha_ = std::move(alpha);
  return *this;
}

// The unique_ptr member frees the nested alpha gradients recursively, one level per destructor
// call.
Gradient::~Gradient() = default;

// Returns null when no host is current or allocation fails. Every gradient made here goes into the
// host's live set, which Free consults and GradientStore's destructor empties.
Gradient* Gradient::Alloc() {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host) return nullptr;
  HostOwned<Gradient> gradient(HostNew<Gradient>());  // until the live set has it
  if (!gradient) return nullptr;
  host->state().gradients.live.insert(gradient.get());
  return gradient.release();
}

// Only a pointer found in the live set is deleted, so a pointer that Alloc never returned, or one
// already freed, is not deleted. The caller's pointer is set to null in every case, including when
// no host is current.
void Gradient::Free(Gradient*& gradient) {
  if (!gradient) return;
  if (headless::Host* host = headless::Host::CurrentOrNull())
    if (host->state().gradients.live.erase(gradient) != 0) delete gradient;
  gradient = nullptr;
}

Bool Gradient::SetData(Int32 id, const GeData& value) { return data_.SetData(id, value) != nullptr; }

GeData Gradient::GetData(Int32 id) const { return data_.GetData(id); }

// The returned index is the knot count before the insert: with three knots, the new one gets 3. It
// returns -1 and leaves the knots unchanged when HostAllocShouldFail() is true.
Int32 Gradient::InsertKnot(const GradientKnot& knot) {
  if (HostAllocShouldFail()) return -1;
  knots_.push_back(knot);
  return static_cast<Int32>(knots_.size()) - 1;
}

// Bounds-checked: a negative index or one at or past the count yields null.
const GradientKnot* Gradient::GetKnot(Int32 index) const {
  if (index < 0 || index >= GetKnotCount()) return nullptr;
  return &knots_[static_cast<size_t>(index)];
}

// Creates an empty alpha gradient on first use, so later calls return the same object. It stays
// owned by this gradient.
Gradient* Gradient::GetAlphaGradient() {
  if (!alpha_) alpha_.reset(HostNew<Gradient>());
  return alpha_.get();
}

CustomDataType* Gradient::Clone() const { return new Gradient(*this); }

// A non-Gradient never matches. After data and knots, the alpha chains must agree: both absent is
// equal, one absent is unequal, and two present alphas are compared recursively.
Bool Gradient::Equals(const CustomDataType& other) const {
  const auto* o = dynamic_cast<const Gradient*>(&other);
  if (!o || o->data_ != data_ || o->knots_ != knots_) return false;
  if (!alpha_ || !o->alpha_) return !alpha_ && !o->alpha_;
  return alpha_->Equals(*o->alpha_);
}

namespace headless {

// Deletes every gradient still registered, that is, each one Alloc made that Free never released.
GradientStore::~GradientStore() {
  for (Gradient* gradient : live) delete gradient;
  live.clear();
}

namespace {

// Alpha gradients nest; a file from outside must not nest them deeper than any real one.
constexpr int kMaxAlphaDepth = 32;

void WriteField(JsonWriter& out, const char* key, const GeData& value) {
  out.Key(key);
  WriteValue(out, value);
}

// Writes the knot keys that ReadKnot expects, each value wrapped in GeData so it keeps its type.
// The "alpha" key is written only when an alpha gradient exists, and it recurses one level per
// nested alpha.
void WriteGradient(JsonWriter& out, const Gradient& gradient) {
  out.BeginObject();
  out.Key("data");
  WriteContainer(out, gradient.GetDataContainer());
  out.Key("knots");
  out.BeginArray();
  for (Int32 i = 0; i < gradient.GetKnotCount(); ++i) {
    const GradientKnot& k = *gradient.GetKnot(i);
    out.BeginObject();
    WriteField(out, "col", GeData(k.col));
    WriteField(out, "brightness", GeData(k.brightness));
    WriteField(out, "pos", GeData(k.pos));
    WriteField(out, "bias", GeData(k.bias));
    WriteField(out, "index", GeData(k.index));
    WriteField(out, "interpolation", GeData(k.interpolation));
    out.EndObject();
  }
  out.EndArray();
  if (const Gradient* alpha = gradient.FindAlphaGradient()) {
    out.Key("alpha");
    WriteGradient(out, *alpha);
  }
  out.EndObject();
}

// A knot's field: a value of `type`; false when it is another.
bool ReadField(JsonValue in, Int32 type, GeData& out, int depth) {
  return ReadValue(in, out, depth) == JsonRead::Ok && out.GetType() == type;
}

// Every one of the six keys must appear with exactly its listed type. Unknown keys are skipped,
// and a repeated key is read again into the same value, so the last one wins. A key that never
// appears leaves its GeData without the wanted type, which the second loop catches.
bool ReadKnot(JsonValue in, GradientKnot& knot, int depth) {
  JsonObject o;
  if (in.get_object().get(o)) return false;
  GeData col, brightness, pos, bias, index, interpolation;
  const struct {
    const char* key;
    Int32 type;
    GeData* value;
  } fields[] = {{"col", DA_VECTOR, &col},    {"brightness", DA_REAL, &brightness},     {"pos", DA_REAL, &pos},
                {"bias", DA_REAL, &bias},    {"index", DA_LONG, &index},               {"interpolation", DA_LONG, &interpolation}};
  for (auto item : o) {
    simdjson::ondemand::field field = Take(std::move(item), nullptr);
    const std::string_view key = KeyOf(field);
    for (const auto& f : fields)
      if (key == f.key && !ReadField(field.value(), f.type, *f.value, depth)) return false;
  }
  for (const auto& f : fields)
    if (f.value->GetType() != f.type) return false;  // missing
  knot.col = col.GetVector();
  knot.brightness = brightness.GetFloat();
  knot.pos = pos.GetFloat();
  knot.bias = bias.GetFloat();
  knot.index = index.GetInt32();
  knot.interpolation = interpolation.GetInt32();
  return true;
}

// The top gradient starts at alphaDepth 0, so alpha levels 0 through 32 are accepted and a 33rd
// nested alpha fails. Keys may come in any order. "data" entries are merged with SetData, "knots"
// are appended after any existing knots, and "alpha" is optional, but both "data" and "knots" must
// appear.
bool ReadGradient(JsonValue in, Gradient& out, int depth, int alphaDepth) {
  JsonObject o;
  if (alphaDepth > kMaxAlphaDepth || in.get_object().get(o)) return false;
  bool data = false, knots = false;
  for (auto item : o) {
    simdjson::ondemand::field field = Take(std::move(item), nullptr);
    const std::string_view key = KeyOf(field);
    if (key == "data") {
      const BaseContainer settings = ReadContainer(field.value(), depth + 1);
      for (Int i = 0; i < settings.GetCount(); ++i) out.SetData(settings.GetIndexId(i), *settings.GetIndexData(i));
      data = true;
    } else if (key == "knots") {
      JsonArray list;
      if (field.value().get_array().get(list)) return false;
      for (auto element : list) {
        GradientKnot knot;
        if (!ReadKnot(Take(std::move(element), nullptr), knot, depth + 1) || out.InsertKnot(knot) < 0) return false;
      }
      knots = true;
    } else if (key == "alpha") {
      Gradient* target = out.GetAlphaGradient();
      if (!target || !ReadGradient(field.value(), *target, depth + 1, alphaDepth + 1)) return false;
    }
  }
  return data && knots;
}

// Registered during static initialisation. The reader fills a local Gradient and stores it into
// out only after ReadGradient succeeds, so a failed read never sets out.
const bool kGradientCodec = RegisterCustomJsonCodec(
    CUSTOMDATATYPE_GRADIENT,
    {[](const CustomDataType& data, JsonWriter& out) {
       const auto* gradient = dynamic_cast<const Gradient*>(&data);
       if (!gradient) return false;
       WriteGradient(out, *gradient);
       return true;
     },
     [](JsonValue in, GeData& out, int depth) {
       Gradient gradient;
       if (!ReadGradient(in, gradient, depth, 0)) return false;
       out.SetCustomDataType(CUSTOMDATATYPE_GRADIENT, gradient);
       return true;
     }});

}  // namespace
}  // namespace headless
