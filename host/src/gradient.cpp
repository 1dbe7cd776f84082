// Gradients (custom data 1000481) and their form in saved documents.
#include "host/gradient.h"

#include "host/memory.h"
#include "json_values.h"
#include "state.h"

// The alpha gradient is copied deeply, recursing through its own alpha chain.
Gradient::Gradient(const Gradient& other)
    : CustomDataType(other),
      data_(other.data_),
      knots_(other.knots_),
      alpha_(other.alpha_ ? std::make_unique<Gradient>(*other.alpha_) : nullptr) {}

Gradient& Gradient::operator=(const Gradient& other) {
  if (this == &other) return *this;
  // Copy the alpha first: other may be our own alpha gradient, which the last step frees.
  std::unique_ptr<Gradient> alpha = other.alpha_ ? std::make_unique<Gradient>(*other.alpha_) : nullptr;
  data_ = other.data_;
  knots_ = other.knots_;
  alpha_ = std::move(alpha);
  return *this;
}

Gradient::~Gradient() = default;

// Registered in the current host's live set, which the store's destructor frees; without a current
// host nothing is allocated.
Gradient* Gradient::Alloc() {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host) return nullptr;
  Gradient* gradient = HostNew<Gradient>();
  if (!gradient) return nullptr;
  host->state().gradients.live.insert(gradient);
  return gradient;
}

void Gradient::Free(Gradient*& gradient) {
  if (!gradient) return;
  if (headless::Host* host = headless::Host::CurrentOrNull())
    if (host->state().gradients.live.erase(gradient) != 0) delete gradient;
  gradient = nullptr;
}

Bool Gradient::SetData(Int32 id, const GeData& value) { return data_.SetData(id, value) != nullptr; }

GeData Gradient::GetData(Int32 id) const { return data_.GetData(id); }

// Returns the new knot's index, which is the count before the insert; -1 when
// HostAllocShouldFail() reports true.
Int32 Gradient::InsertKnot(const GradientKnot& knot) {
  if (HostAllocShouldFail()) return -1;
  knots_.push_back(knot);
  return static_cast<Int32>(knots_.size()) - 1;
}

const GradientKnot* Gradient::GetKnot(Int32 index) const {
  if (index < 0 || index >= GetKnotCount()) return nullptr;
  return &knots_[static_cast<size_t>(index)];
}

// Made on the first call; the result is whatever HostNew gave, which GradientFromJson checks for
// null.
Gradient* Gradient::GetAlphaGradient() {
  if (!alpha_) alpha_.reset(HostNew<Gradient>());
  return alpha_.get();
}

// The clone is made with new, not Alloc, so it is not entered in the live set.
CustomDataType* Gradient::Clone() const { return new Gradient(*this); }

Bool Gradient::Equals(const CustomDataType& other) const {
  const auto* o = dynamic_cast<const Gradient*>(&other);
  if (!o || o->data_ != data_ || o->knots_ != knots_) return false;
  // Two gradients without alpha are equal here; one with and one without are not; otherwise the
  // alphas are compared recursively.
  if (!alpha_ || !o->alpha_) return !alpha_ && !o->alpha_;
  return alpha_->Equals(*o->alpha_);
}

namespace headless {

GradientStore::~GradientStore() {
  for (Gradient* gradient : live) delete gradient;
  live.clear();
}

namespace {

// Alpha gradients nest; a file from outside must not nest them deeper than any real one.
constexpr int kMaxAlphaDepth = 32;

Json FieldJson(const GeData& value) { return *ValueToJson(value); }

bool FieldFromJson(const Json& in, const char* key, Int32 type, GeData& out) {
  const auto it = in.find(key);
  // A field counts only if present, readable and of the expected type; a "pos" stored as an
  // integer, for example, fails.
  return it != in.end() && ValueFromJson(*it, out) == JsonRead::Ok && out.GetType() == type;
}

Json GradientJson(const Gradient& gradient) {
  Json knots = Json::array();
  for (Int32 i = 0; i < gradient.GetKnotCount(); ++i) {
    const GradientKnot& k = *gradient.GetKnot(i);
    // The six knot fields are written in index order, each as a GeData value.
    knots.push_back(Json{{"col", FieldJson(GeData(k.col))},
                         {"brightness", FieldJson(GeData(k.brightness))},
                         {"pos", FieldJson(GeData(k.pos))},
                         {"bias", FieldJson(GeData(k.bias))},
                         {"index", FieldJson(GeData(k.index))},
                         {"interpolation", FieldJson(GeData(k.interpolation))}});
  }
  Json j{{"data", ContainerToJson(gradient.GetDataContainer())}, {"knots", std::move(knots)}};
  // The alpha is nested recursively under "alpha" only when one exists.
  if (const Gradient* alpha = gradient.FindAlphaGradient()) j["alpha"] = GradientJson(*alpha);
  return j;
}

bool GradientFromJson(const Json& in, Gradient& out, int depth) {
  // Depth 0 is the top gradient, so at most 32 nested alpha levels are read; the 33rd gives depth
  // 33 and fails.
  if (depth > kMaxAlphaDepth || !in.is_object()) return false;
  const auto data = in.find("data");
  const auto knots = in.find("knots");
  BaseContainer settings;
  if (data == in.end() || !ContainerFromJson(*data, settings) || knots == in.end() || !knots->is_array())
    return false;
  // Settings are merged into out with SetData, and knots are appended after any out already has.
  for (Int i = 0; i < settings.GetCount(); ++i) out.SetData(settings.GetIndexId(i), *settings.GetIndexData(i));
  for (const Json& k : *knots) {
    GeData col, brightness, pos, bias, index, interpolation;
    if (!k.is_object() || !FieldFromJson(k, "col", DA_VECTOR, col) ||
        !FieldFromJson(k, "brightness", DA_REAL, brightness) || !FieldFromJson(k, "pos", DA_REAL, pos) ||
        !FieldFromJson(k, "bias", DA_REAL, bias) || !FieldFromJson(k, "index", DA_LONG, index) ||
        !FieldFromJson(k, "interpolation", DA_LONG, interpolation))
      return false;
    GradientKnot knot;
    knot.col = col.GetVector();
    knot.brightness = brightness.GetFloat();
    knot.pos = pos.GetFloat();
    knot.bias = bias.GetFloat();
    knot.index = index.GetInt32();
    knot.interpolation = interpolation.GetInt32();
    if (out.InsertKnot(knot) < 0) return false;
  }
  if (const auto alpha = in.find("alpha"); alpha != in.end()) {
    Gradient* target = out.GetAlphaGradient();
    if (!target || !GradientFromJson(*alpha, *target, depth + 1)) return false;
  }
  return true;
}

// Runs at static initialization; the constant only keeps the registration result.
const bool kGradientCodec = RegisterCustomJsonCodec(
    CUSTOMDATATYPE_GRADIENT,
    {[](const CustomDataType& data, Json& out) {
       const auto* gradient = dynamic_cast<const Gradient*>(&data);
       if (!gradient) return false;
       out = GradientJson(*gradient);
       return true;
     },
     [](const Json& in, GeData& out) {
       // Decoding builds a local gradient, so a partly read one is dropped on failure and out is
       // set only after a full read.
       Gradient gradient;
       if (!GradientFromJson(in, gradient, 0)) return false;
       out.SetCustomDataType(CUSTOMDATATYPE_GRADIENT, gradient);
       return true;
     }});

}  // namespace
}  // namespace headless
