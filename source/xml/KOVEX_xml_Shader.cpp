/*
 * Builds gradient values for shader-valued light parameters from the records of a light's channel
 * tree. CreateGradientShader finds a record by name, accepts only gradient roots, and allocates a
 * host gradient that the returned ShaderValue owns. FillGradient then writes every record
 * parameter into it: settings with an id directly or through the enum lookup, knot records named
 * in "KNOTS", and, for the alpha kind, a nested fill of the alpha gradient. SetShaderValue copies
 * the finished gradient into the owner's container and frees it. The filling stack, shared by
 * FillGradient and FillAlpha, holds the records being filled so that an alpha chain cannot recurse
 * forever.
 */
#include "KOVEX_xml_Shader.h"

#include <utility>

#include "KOVEX_xml_Helper.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "host/container.h"

namespace {

constexpr char kKnots[] = "KNOTS";
constexpr char kAlpha[] = "ALPHA";
constexpr char kColor[] = "COLOR";
constexpr char kIntensity[] = "INTENSITY";
constexpr char kPosition[] = "POSITION";
constexpr char kBias[] = "BIAS";
constexpr char kListSeparator[] = ",";
// ReadGradientKnot compares its count of well-typed fields with this. Params is keyed by name, so
// each field can be counted at most once.
constexpr Int32 kKnotFieldCount = 4;  // colour, intensity, position, bias

// Only records with these ids are accepted by CreateGradientShader. Any other id is refused with
// one line.
Bool IsGradientRoot(Int32 id) {
  return id == XML_SHADER_GRADIENT_RGB || id == XML_SHADER_GRADIENT_BASE || id == XML_SHADER_GRADIENT_5 ||
         id == XML_SHADER_GRADIENT_ALPHA;
}

Bool IsKnotRecord(Int32 id) { return id == XML_SHADER_KNOT_RGB || id == XML_SHADER_KNOT; }

// These are the names an XML_SHADER_ALPHA_FLAGS record may carry without an id.
Bool IsAlphaFlag(const String& name) {
  return StrEqual(name, String("ALPHAONLY")) || StrEqual(name, String("MIRRORX")) ||
         StrEqual(name, String("MIRRORY"));
}

// Prints "<prefix>record_parameter" lines, the form most lines here take.
void PrintRecordParam(const char* format, const ShaderMap* record, const String& paramName) {
  ConsoleProblemf(format, StrUtf8(record->name).Get(), StrUtf8(paramName).Get());
}

}  // namespace

// ---- ShaderValue -----------------------------------------------------------------------

ShaderValue::ShaderValue(ShaderValue&& other) noexcept
    : name(std::move(other.name)), kind(other.kind), gradient(other.gradient) {
  // The moved-from value is left with nothing to free, so its destructor's Release leaves alone
  // the gradient this value now owns.
  other.kind = SHADER_VALUE_NONE;
  other.gradient = nullptr;
}

ShaderValue& ShaderValue::operator=(ShaderValue&& other) noexcept {
  // Without this guard, a self-move would Release the very gradient it is about to keep.
  if (this == &other) return *this;
  Release();
  name = std::move(other.name);
  kind = other.kind;
  gradient = other.gradient;
  other.kind = SHADER_VALUE_NONE;
  other.gradient = nullptr;
  return *this;
}

void ShaderValue::Release() {
  Gradient::Free(gradient);
  kind = SHADER_VALUE_NONE;
}

// ---- cXmlShader ------------------------------------------------------------------------

cXmlShader::cXmlShader(cXmlHelper* xmlHelper_, LightCounters* counters_, ChannelTree* tree_,
                       const XmlVariant* variant_)
    : xmlHelper(xmlHelper_), counters(counters_), tree(tree_), variant(variant_) {}

void cXmlShader::Count(LightCounter which) const {
  // Counters may be null; counting is then skipped.
  if (counters) counters->Add(which);
}

// With no variant, lookups use "ALL", the variant the built-in tables fill.
String cXmlShader::VariantName() const { return variant ? variant->name : String(kXmlVariantAll); }

const ShaderMap* cXmlShader::FindShader(const String& name) const {
  if (!tree) return nullptr;
  // The result points into the tree's own record and is not a copy.
  const auto* node = tree->shaders.Find(name);
  return node ? &node->value : nullptr;
}

ShaderValue cXmlShader::CreateGradientShader(const String& shaderName) {
  // The result carries the requested name, so SetShaderValue can name it even when nothing was
  // built.
  ShaderValue result(shaderName);
  const ShaderMap* record = FindShader(shaderName);
  if (!record) {
    ConsoleProblemf("Error: Not found shader in tree: %s\n", StrUtf8(shaderName).Get());
    Count(LC_SHADER_ERRORS);
    return result;
  }
  if (!IsGradientRoot(record->id)) {
    ConsoleProblemf("Error: Shader without allocation: %s '%s'\n", StrUtf8(record->name).Get(),
                    StrUtf8(shaderName).Get());
    Count(LC_SHADER_ERRORS);
    return result;
  }
  // The value owns the gradient from the start, so a fill that runs out of memory frees it.
  result.gradient = Gradient::Alloc();
  if (!result.gradient) {
    ConsoleProblemf("Error: Cannot allocate gradient shader: %s\n", StrUtf8(record->name).Get());
    ConsoleProblemf("Error: Cannot create Gradient shader: %s\n", StrUtf8(shaderName).Get());
    Count(LC_GRADIENTS_FAILED);
    return result;
  }
  // FillGradient reports its own problems and always returns 1. The value is therefore marked
  // built even when some parameters were left out.
  FillGradient(record, result.gradient);
  result.kind = SHADER_VALUE_GRADIENT;
  Count(LC_GRADIENTS_BUILT);
  return result;
}

Int32 cXmlShader::SetShaderValue(BaseList2D* owner, Int32 id, ShaderValue& value) {
  // Any of the three failures is refused with the same line, and nothing is stored.
  if (value.kind != SHADER_VALUE_GRADIENT || !value.gradient || !owner) {
    ConsoleProblemf("Error: Cannot set shader: '%s'\n", StrUtf8(value.name).Get());
    Count(LC_SHADER_ERRORS);
    return 0;
  }
  GeData data(CUSTOMDATATYPE_GRADIENT, *value.gradient);
  owner->GetDataInstance()->SetParameter(DescID(id), data);
  // The gradient is released only after SetParameter has stored the data.
  data.Free();
  // The container holds its own copy now; nothing else refers to the built gradient.
  value.Release();
  Count(LC_SHADER_VALUES_SET);
  return 1;
}

Int32 cXmlShader::FillGradient(const ShaderMap* record, Gradient* gradient) {
  // Null arguments return 1 like a success, with nothing filled.
  if (!record || !gradient) return 1;
  // The filling array has kMaxAlphaChain slots. With 32 records already on the chain, a 33rd
  // nested fill is refused instead of writing past the array.
  if (fillingCount >= kMaxAlphaChain) {
    ConsoleProblemf("Error: Gradient alpha chain too deep: %s\n", StrUtf8(record->name).Get());
    Count(LC_SHADER_ERRORS);
    return 1;
  }
  // The record is pushed before its parameters are walked, so FillAlpha can see it on the chain.
  // Nothing returns between this push and the pop below.
  filling[fillingCount++] = record;

  // This is only reported; the fill still goes on.
  if (record->extraParams.count > 0)
    ConsoleProblemf("Error: Parent parameters not allowed in Gradient: %s\n", StrUtf8(record->name).Get());

  record->params.ForEach([&](const String& paramName, const LightParam& param) {
    if (param.id != 0) {
      if (cXmlHelper::IsEnumId(param.xmlType)) {
        // The enum name held in param.value becomes the host constant under the current variant.
        // Without a helper, -1 makes the entry count as not found.
        const Int32 value = xmlHelper ? xmlHelper->GetEnumValue(VariantName(), param.xmlType, param.value) : -1;
        if (value >= 0)
          gradient->SetData(param.id, GeData(value));
        else
          PrintRecordParam("Error: Not found enum value: %s_%s\n", record, paramName);
      } else if (cXmlHelper::IsShaderId(param.xmlType)) {
        // A sub-shader cannot live inside a gradient, so the parameter is reported and skipped.
        PrintRecordParam("Error: Gradient not contain SubShader with id: %s_%s\n", record, paramName);
      } else {
        gradient->SetData(param.id, param.value);
      }
    } else if ((param.xmlType == XML_SHADER_KNOT_RGB || param.xmlType == XML_SHADER_KNOT) &&
               StrEqual(paramName, String(kKnots))) {
      // Knots are read only under the name "KNOTS" with a knot xml type. Other id-less parameters
      // fall through to the flag check.
      FillKnots(record, param, gradient);
    } else if (record->id == XML_SHADER_GRADIENT_ALPHA && StrEqual(paramName, String(kAlpha))) {
      FillAlpha(record, paramName, param, gradient);
    } else {
      CheckGradientFlag(record, paramName);
    }
  });

  --fillingCount;
  return 1;
}

void cXmlShader::FillKnots(const ShaderMap* record, const LightParam& param, Gradient* gradient) {
  // The value must be a non-empty String listing knot record names separated by commas. For
  // example, "K1,K2" gives two lookups.
  if (param.value.GetType() != DA_STRING || StrIsEmpty(param.value.GetString())) return;
  const ZenkitVector<String> names = StrSplitToVector(param.value.GetString(), String(kListSeparator));
  for (UInt32 i = 0; i < names.count; ++i) {
    if (!names.items[i]) continue;
    // A knot the tree does not hold is left out without a line: its own build has reported it.
    const ShaderMap* knotRecord = FindShader(*names.items[i]);
    if (!knotRecord) continue;
    // A knot is refused only for want of memory, which the host has counted.
    if (gradient->InsertKnot(ReadGradientKnot(knotRecord)) >= 0) Count(LC_KNOTS_INSERTED);
  }
}

void cXmlShader::FillAlpha(const ShaderMap* record, const String& paramName, const LightParam& param,
                           Gradient* gradient) {
  const String& alphaName = param.value.GetString();
  if (StrIsEmpty(alphaName)) return;
  const ZenkitVector<String> names = StrSplitToVector(alphaName, String(kListSeparator));
  // Exactly one name is taken. "A,B" splits into two, and the alpha is left unfilled without a
  // line.
  if (names.count != 1) return;
  // The alpha gradient is fetched before the record lookup, so a failure there is reported even
  // when the name is unknown.
  Gradient* alpha = gradient->GetAlphaGradient();
  if (!alpha) {
    PrintRecordParam("Error: Cannot create gradient alpha shader: %s_%s\n", record, paramName);
    Count(LC_SHADER_ERRORS);
    return;
  }
  const ShaderMap* alphaRecord = FindShader(alphaName);
  // A missing alpha record is skipped silently.
  if (!alphaRecord) return;
  // A record whose alpha names itself, or a chain that comes back, would never end.
  for (Int32 i = 0; i < fillingCount; ++i) {
    if (filling[i] == alphaRecord) {
      PrintRecordParam("Error: Gradient alpha refers back to its own gradient: %s_%s\n", record, paramName);
      Count(LC_SHADER_ERRORS);
      return;
    }
  }
  // The nested fill pushes alphaRecord, so deeper alpha names are checked against the whole chain.
  FillGradient(alphaRecord, alpha);
}

GradientKnot cXmlShader::ReadGradientKnot(const ShaderMap* record) {
  GradientKnot knot;
  // These defaults (white, brightness 1, position 0, bias 0.5) remain for any field the record
  // does not give correctly.
  knot.col = Vector(1.0, 1.0, 1.0);
  knot.brightness = 1.0;
  knot.pos = 0.0;
  knot.bias = 0.5;
  knot.index = 0;
  knot.interpolation = 2;  // "SmoothKnot"; the record's own interpolation is not read
  if (!record) return knot;
  // A non-knot record gets the defaults back after one line, and no field-count line follows.
  if (!IsKnotRecord(record->id)) {
    ConsoleProblemf("Error: ShaderRoot is not GradientKnot: %s\n", StrUtf8(record->name).Get());
    return knot;
  }

  // Only fields with an accepted kind are counted. Unrecognised names are neither counted nor
  // reported.
  Int32 fieldsRead = 0;
  record->params.ForEach([&](const String& name, const LightParam& param) {
    const GeData& value = param.value;
    const Int32 type = value.GetType();
    // The three Float fields: read, or reported with the line naming that field.
    auto readFloat = [&](Float& field, const char* wrongData) {
      if (type == DA_REAL) {
        field = value.GetFloat();
        ++fieldsRead;
      } else {
        PrintRecordParam(wrongData, record, name);
      }
    };
    if (StrEqual(name, String(kColor))) {
      if (type == DA_REAL) {
        const Float grey = value.GetFloat();
        // A Float colour is a grey: 0.25 gives (0.25, 0.25, 0.25).
        knot.col = Vector(grey, grey, grey);
        ++fieldsRead;
      } else if (type == DA_VECTOR) {
        knot.col = value.GetVector();
        ++fieldsRead;
      } else {
        PrintRecordParam("Error: Wrong Gradient Knot 'COLOR' data: %s_%s\n", record, name);
      }
    } else if (StrEqual(name, String(kIntensity))) {
      readFloat(knot.brightness, "Error: Wrong Gradient Knot 'INTESITY' data: %s_%s\n");
    } else if (StrEqual(name, String(kPosition))) {
      readFloat(knot.pos, "Error: Wrong Gradient Knot 'POSITION' data: %s_%s\n");
    } else if (StrEqual(name, String(kBias))) {
      readFloat(knot.bias, "Error: Wrong Gradient Knot 'BIAS' data: %s_%s\n");
    }
  });
  // A missing or wrongly typed field adds this one line, and the knot is still returned with
  // defaults in those fields.
  if (fieldsRead != kKnotFieldCount)
    ConsoleProblemf("Error: Cannot found all Gradient Knot parameter: %s\n", StrUtf8(record->name).Get());
  return knot;
}

void cXmlShader::CheckGradientFlag(const ShaderMap* record, const String& name) {
  if (!record) return;
  // The flags of an alpha record are accepted; the host gradient has nothing to set for them.
  if (record->id == XML_SHADER_ALPHA_FLAGS && IsAlphaFlag(name)) return;
  PrintRecordParam("Error: parameter without ID: %s_%s\n", record, name);
}
