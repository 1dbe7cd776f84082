#include "KOVEX_xml_Helper.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "KOVEX_import_c4d_Records.h"
#include "KOVEX_xml_Map.h"
#include "Zenkit_Console.h"
#include "Zenkit_String.h"

namespace {

constexpr Float kDegreesToRadians = 0.017453292519943295;
constexpr char kFileNameShaderImage[] = "C4D_SHIMAGE_FILE";
constexpr char kFileNamePhotometric[] = "C4D_PHO_FILE";
constexpr char kFileKey[] = "FILE";

// Truncated toward zero; values beyond Int32 stop at its limits, NaN gives 0.
Int32 TruncateToInt32(Float64 value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<Float64>(std::numeric_limits<Int32>::max())) return std::numeric_limits<Int32>::max();
  if (value <= static_cast<Float64>(std::numeric_limits<Int32>::min())) return std::numeric_limits<Int32>::min();
  return static_cast<Int32>(value);
}

// A vector needs a table of Reals with three rows or no columns, and the three cells it reads
// (the reader allocates rows x max(cols, 1)).
Bool ReadVector(const XmlParam& entry, Vector& vector) {
  if (entry.valueType != PARAM_REAL_TABLE) return false;
  if (entry.rows != 3 && entry.cols != 0) return false;
  const Int64 cells = static_cast<Int64>(entry.rows) * (entry.cols > 0 ? entry.cols : 1);
  if (!entry.cells || cells < 3) return false;
  vector = Vector(entry.cells[0].real, entry.cells[1].real, entry.cells[2].real);
  return true;
}

// Whether the Real that the conversion of the xml type reads, or each of a vector's three
// cells, is a finite number. Entries the conversion refuses anyway count as finite.
Bool IsFiniteValue(Int32 xmlType, const XmlParam& entry) {
  if (xmlType >= 1 && xmlType <= 7) return entry.valueType != PARAM_REAL || std::isfinite(entry.realValue);
  Vector vector;
  if (xmlType >= 8 && xmlType <= 12 && ReadVector(entry, vector)) return IsFinite(vector);
  return true;
}

// Whether a converted Real or vector is made of finite numbers; other values are.
Bool IsFinite(const GeData& value) {
  if (value.GetType() == DA_REAL) return std::isfinite(value.GetFloat());
  return value.GetType() != DA_VECTOR || IsFinite(value.GetVector());
}

Int32 RefuseNotFinite(const XmlParam& entry) {
  ConsoleProblemf("Warning: Value is not a finite number: '%s'\n", XmlFieldText(entry.fullName).c_str());
  return 0;
}

}  // namespace


cXmlHelper::cXmlHelper(cXmlMap* map_, Float scale_, const Filename& textureFolder_)
    : map(map_), scale(scale_), textureFolder(textureFolder_) {}

Bool cXmlHelper::IsFileValue(const String& name, const LightParam& record) {
  return record.xmlType == XML_TYPE_FILE && StrEqual(name, String(kFileKey));
}

Int32 cXmlHelper::GetXmlValue(Int32 xmlType, const XmlParam& entry, GeData& value) const {
  if (IsEnumId(xmlType)) {
    // The name becomes its integer when the tree is applied.
    if (entry.valueType == PARAM_STRING) {
      value.SetString(XmlFieldString(entry.stringValue));
      return 1;
    }
  } else if (!IsShaderId(xmlType)) {
    // A damaged value counts as a missing one: the table's default takes its place. So does a
    // length that the scale carries past the largest Real.
    if (!IsFiniteValue(xmlType, entry)) return RefuseNotFinite(entry);
    if (const Int32 result = GetTypedValue(xmlType, entry, value); result != 0) {
      if (IsFinite(value)) return result;
      value = GeData();
      return RefuseNotFinite(entry);
    }
  } else if (entry.valueType == PARAM_STRING) {
    const String names = XmlFieldString(entry.stringValue);
    value.SetString(names);
    if (!names.IsEmpty()) return 1;
  }
  ConsoleProblemf("Warning: Not found GetXmlValue: '%s'\n", XmlFieldText(entry.fullName).c_str());
  return 0;
}

Int32 cXmlHelper::GetTypedValue(Int32 xmlType, const XmlParam& entry, GeData& value) const {
  switch (xmlType) {
    case 1:
    case 2:
      if (entry.valueType != PARAM_REAL) return 0;
      value.SetInt32(TruncateToInt32(entry.realValue));
      return 1;
    case 3:
    case 5:
    case 6:
      if (entry.valueType != PARAM_REAL) return 0;
      value.SetFloat(entry.realValue);
      return 1;
    case 4:
      if (entry.valueType != PARAM_REAL) return 0;
      value.SetFloat(entry.realValue * scale);
      return 1;
    case 7:
      if (entry.valueType != PARAM_REAL) return 0;
      value.SetFloat(entry.realValue * kDegreesToRadians);
      return 1;
    case 8:
    case 10:
    case 12: {
      Vector vector;
      if (!ReadVector(entry, vector)) return 0;
      value.SetVector(vector);
      return 1;
    }
    case 9: {
      Vector vector;
      if (!ReadVector(entry, vector)) return 0;
      value.SetVector(vector * kDegreesToRadians);
      return 1;
    }
    case 11: {
      Vector vector;
      if (!ReadVector(entry, vector)) return 0;
      value.SetVector(vector * scale);
      return 1;
    }
    case XML_TYPE_FILE: {
      if (entry.valueType != PARAM_STRING) return 0;
      const String fullName = XmlFieldString(entry.fullName);
      const String text = XmlFieldString(entry.stringValue);
      if (StrEqual(fullName, String(kFileNameShaderImage)) || StrEqual(fullName, String(kFileNamePhotometric))) {
        // The name comes from the file: only its last component may join the texture folder.
        const String file = StrFileComponent(text);
        if (file.IsEmpty()) {
          ConsoleProblemf("Error: File name refused: '%s' '%s'\n", XmlFieldText(entry.fullName).c_str(),
                          XmlFieldText(entry.stringValue).c_str());
          return 0;
        }
        value.SetFilename(textureFolder + Filename(file));
        return 1;
      }
      ConsoleProblemf("Warning: String value set: '%s' '%s'\n", XmlFieldText(entry.fullName).c_str(),
                      XmlFieldText(entry.stringValue).c_str());
      value.SetString(text);
      return 1;
    }
    default:
      return 0;
  }
}

Int32 cXmlHelper::GetEnumValue(const String& variant, Int32 xmlType, const GeData& value) const {
  if (value.GetType() != DA_STRING) {
    ConsoleProblemf("Warning: Enum value is not string:\n");
    return -1;
  }
  if (StrIsEmpty(value.GetString())) {
    ConsoleProblemf("Warning: Enum value is empty:\n");
    return -1;
  }
  const EnumValue* found = map->FindEnumValue(variant, static_cast<UInt32>(xmlType), value.GetString());
  return found ? found->value : -1;
}
