// Value conversion of the mapping: one parameter entry of the exchange file becomes a host value
// by the xml type its table record gives it, and enumeration names become their integers.
#pragma once
#include <cstring>
#include <string>
#include <string_view>

#include "host/container.h"
#include "host/string.h"
#include "host/types.h"

class cXmlMap;
struct LightParam;
struct XmlParam;

// Ranges of the xml type.
constexpr Int32 XML_TYPE_ENUM_FIRST = 101;
constexpr Int32 XML_TYPE_ENUM_LAST = 999;
constexpr Int32 XML_TYPE_SHADER_ABOVE = 1000;
constexpr Int32 XML_TYPE_BASE_SHADER_FIRST = 1901;
constexpr Int32 XML_TYPE_BASE_SHADER_LAST = 1999;
constexpr Int32 XML_TYPE_FILE = 13;

class cXmlHelper {
 public:
  // The folder is copied; the map is borrowed.
  cXmlHelper(cXmlMap* map, Float scale, const Filename& textureFolder);
  cXmlHelper(const cXmlHelper&) = delete;
  cXmlHelper& operator=(const cXmlHelper&) = delete;

  cXmlMap* GetMap() const { return map; }

  static Bool IsEnumId(Int32 xmlType) { return xmlType >= XML_TYPE_ENUM_FIRST && xmlType <= XML_TYPE_ENUM_LAST; }
  static Bool IsShaderId(Int32 xmlType) { return xmlType > XML_TYPE_SHADER_ABOVE; }
  static Bool IsBaseShaderId(Int32 shaderId) {
    return shaderId >= XML_TYPE_BASE_SHADER_FIRST && shaderId <= XML_TYPE_BASE_SHADER_LAST;
  }
  // A file parameter: xml type 13 under the key "FILE".
  static Bool IsFileValue(const String& name, const LightParam& record);

  // 1 when `value` was set; otherwise 0 and one warning line. `value` may hold an empty
  // String afterwards (a shader list that is empty). A value that is not a finite number is
  // left empty, so that the table's default takes its place.
  Int32 GetXmlValue(Int32 xmlType, const XmlParam& entry, GeData& value) const;
  // The plain types 1 to 13; 0 leaves `value` untouched.
  Int32 GetTypedValue(Int32 xmlType, const XmlParam& entry, GeData& value) const;
  // The integer of the enumeration value name held in `value`, or -1.
  Int32 GetEnumValue(const String& variant, Int32 xmlType, const GeData& value) const;

  Float GetScale() const { return scale; }
  const Filename& GetTextureFolder() const { return textureFolder; }

 private:
  cXmlMap* map;
  Float scale;
  Filename textureFolder;
};

// The name and text fields of a parameter entry are zero-terminated texts of the reader's pool.
inline std::string XmlFieldText(const char* text) { return std::string(text ? text : ""); }

inline String XmlFieldString(const char* text) { return String(std::string_view(text ? text : "")); }
