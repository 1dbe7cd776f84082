// Shader-valued light parameters: a gradient built from a shader record of the channel tree
// (its settings, one knot per knot record and an alpha gradient) and set on the light.
#pragma once
#include "KOVEX_xml_Collector.h"
#include "KOVEX_xml_Map.h"
#include "host/gradient.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class cXmlHelper;

// Shader record ids with a meaning here.
constexpr Int32 XML_SHADER_GRADIENT_RGB = 1001;
constexpr Int32 XML_SHADER_GRADIENT_BASE = 1002;
constexpr Int32 XML_SHADER_KNOT_RGB = 1003;
constexpr Int32 XML_SHADER_KNOT = 1004;
constexpr Int32 XML_SHADER_GRADIENT_5 = 1005;
constexpr Int32 XML_SHADER_GRADIENT_ALPHA = 1006;  // its "ALPHA" fills the alpha gradient
constexpr Int32 XML_SHADER_ALPHA_FLAGS = 1007;     // accepts "ALPHAONLY", "MIRRORX", "MIRRORY"

// What ShaderValue::kind says was built.
constexpr Int32 SHADER_VALUE_NONE = 0;
constexpr Int32 SHADER_VALUE_GRADIENT = 2;

// The result of a build. It owns its gradient until SetShaderValue has copied it into the
// owner (and freed it); whatever is left is freed with the value.
struct ShaderValue {
  String name;  // the shader name that was asked for
  Int32 kind = SHADER_VALUE_NONE;
  Gradient* gradient = nullptr;

  ShaderValue() = default;
  explicit ShaderValue(const String& shaderName) : name(shaderName) {}
  ShaderValue(ShaderValue&& other) noexcept;
  ShaderValue& operator=(ShaderValue&& other) noexcept;
  ShaderValue(const ShaderValue&) = delete;
  ShaderValue& operator=(const ShaderValue&) = delete;
  ~ShaderValue() { Release(); }

  // Frees the gradient; kind goes back to nothing built.
  void Release();
};

// Builds the shader values of one light from its channel tree. Nothing is owned.
class cXmlShader {
 public:
  cXmlShader(cXmlHelper* xmlHelper, LightCounters* counters, ChannelTree* tree, const XmlVariant* variant);
  ~cXmlShader() = default;
  cXmlShader(const cXmlShader&) = delete;
  cXmlShader& operator=(const cXmlShader&) = delete;

  // A gradient from the tree's shader record of that name (kind 2), or kind 0 after one
  // console line.
  ShaderValue CreateGradientShader(const String& shaderName);
  // Stores a copy of the value under the one-level id `id` in the owner's data container and
  // frees the value's gradient. 1 when set, else 0 after one console line.
  Int32 SetShaderValue(BaseList2D* owner, Int32 id, ShaderValue& value);
  // Writes the record's settings, knots and alpha gradient into the gradient; always 1.
  Int32 FillGradient(const ShaderMap* record, Gradient* gradient);
  // The knot of a knot record; fields the record does not give keep their defaults.
  GradientKnot ReadGradientKnot(const ShaderMap* record);
  // Accepts the flags of an alpha record; anything else is a parameter without id.
  void CheckGradientFlag(const ShaderMap* record, const String& name);

 private:
  void FillKnots(const ShaderMap* record, const LightParam& param, Gradient* gradient);
  void FillAlpha(const ShaderMap* record, const String& paramName, const LightParam& param, Gradient* gradient);
  const ShaderMap* FindShader(const String& name) const;
  String VariantName() const;
  void Count(LightCounter which) const;

  cXmlHelper* xmlHelper;
  LightCounters* counters;
  ChannelTree* tree;
  const XmlVariant* variant;
  // Records whose gradient is being filled, outermost first: an alpha chain that comes back
  // to one of them is refused.
  static constexpr Int32 kMaxAlphaChain = 32;
  const ShaderMap* filling[kMaxAlphaChain] = {};
  Int32 fillingCount = 0;
};
