/*
 * Checks how cXmlHelper turns a parameter entry built with XmlEntries into a GeData for a given
 * xml type, and which console lines the headless host records while it does so. Each table case
 * builds its own entries, clears the transcript, calls GetXmlValue, and compares the return code,
 * the output and the printed lines. Further tests cover a length pushed past the largest Real by
 * the scale, GetTypedValue leaving its output alone on failure, the static xml-type range checks,
 * and enumeration names resolved through a cXmlMap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KOVEX_xml_Helper.h"
#include "KOVEX_xml_Map.h"
#include "host/headless.h"
#include "xml_entries.h"

namespace {

using kovex_test::XmlEntries;
using Lines = std::vector<std::string>;

// Reference values for the degree cases, where 180 becomes kPi and 90 becomes kPi / 2, and for the
// infinite inputs.
constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The types are compared first, so a case that wants an empty GeData fails if anything was
// written. Reals and vectors allow 1e-12 because scaled and degree-converted results are not
// exact.
void ExpectValue(const GeData& got, const GeData& want) {
  ASSERT_EQ(got.GetType(), want.GetType());
  switch (want.GetType()) {
    case DA_REAL:
      EXPECT_NEAR(got.GetFloat(), want.GetFloat(), 1e-12);
      break;
    case DA_VECTOR:
      EXPECT_NEAR(got.GetVector().x, want.GetVector().x, 1e-12);
      EXPECT_NEAR(got.GetVector().y, want.GetVector().y, 1e-12);
      EXPECT_NEAR(got.GetVector().z, want.GetVector().z, 1e-12);
      break;
    case DA_FILENAME:
      // The folder and the name as two path components.
      EXPECT_EQ(got.GetFilename().GetDirectory().GetString().ToUtf8(),
                want.GetFilename().GetDirectory().GetString().ToUtf8());
      EXPECT_EQ(got.GetFilename().GetFileString().ToUtf8(), want.GetFilename().GetFileString().ToUtf8());
      break;
    default:
      EXPECT_TRUE(got == want);
  }
}

// An entry of the case table, made when the case runs.
struct Entry {
  // The field order matters: the helpers below brace-initialise only the leading fields, and the
  // rest keep their defaults.
  std::string cls, param;
  long valueType;
  double real = 0;
  std::string text{};
  long rows = 0, cols = 0;
  std::vector<double> cells{};
};
// Reals always use parameter A, so their full name is C4D_<cls>_A. That is the name the notFoundA
// and notFinite lines quote.
Entry Real(const std::string& cls, double value) { return {cls, "A", PARAM_REAL, value}; }
Entry Text(const std::string& cls, const std::string& param, const std::string& text) {
  return {cls, param, PARAM_STRING, 0, text};
}
// Tables always go under GEN_A. The shape is stored as given, so 3 x 0 is the same shape
// XmlEntries::Vector3 builds.
Entry Table(long rows, long cols, std::vector<double> cells) {
  return {"GEN", "A", PARAM_REAL_TABLE, 0, "", rows, cols, std::move(cells)};
}

// Anything that is neither a real nor a string becomes a table. The returned reference stays valid
// while the XmlEntries lives, because its deque does not move entries when more are added.
XmlParam& Make(XmlEntries& entries, const Entry& e) {
  if (e.valueType == PARAM_REAL) return entries.Real(e.cls, e.param, e.real);
  if (e.valueType == PARAM_STRING) return entries.Text(e.cls, e.param, e.text);
  return entries.Table(e.cls, e.param, e.rows, e.cols, e.cells);
}

TEST(XmlHelper, ConvertsEachXmlTypeOrRefusesTheEntry) {
  headless::Host host;
  // No map is given. Lengths are scaled by 0.01, so 2.5 becomes 0.025 and 100 becomes 1. File
  // names are joined onto the folder "tex".
  cXmlHelper helper(nullptr, 0.01, Filename("tex"));
  const std::string notFoundA = "Warning: Not found GetXmlValue: 'C4D_GEN_A'";
  const std::string notFoundFile = "Warning: Not found GetXmlValue: 'C4D_PHO_FILE'";
  const std::string notFinite = "Warning: Value is not a finite number: 'C4D_GEN_A'";
  struct Case {
    const char* label;
    Int32 xmlType;
    Entry entry;
    Int32 result;
    GeData value;  // what the output holds afterwards
    Lines lines;
  };
  // A result of 1 means the output was written. Failing cases expect an empty GeData, except the
  // empty shader list, which is written and still fails. Vectors accept three or more rows in at
  // most one column and read only the first three cells. A NaN in the fourth cell therefore
  // passes.
  const std::vector<Case> cases = {
      {"integer truncates", 1, Real("GEN", 2.9), 1, GeData(Int32(2)), {}},
      {"integer toward zero", 2, Real("GEN", -2.9), 1, GeData(Int32(-2)), {}},
      {"huge real stops at the limit", 1, Real("GEN", 1e300), 1, GeData(Int32(2147483647)), {}},
      {"integer from text", 1, Text("GEN", "A", "3"), 0, GeData(), {notFoundA}},
      {"float", 3, Real("GEN", 1.5), 1, GeData(1.5), {}},
      {"float 6", 6, Real("GEN", -0.5), 1, GeData(-0.5), {}},
      {"length", 4, Real("GEN", 2.5), 1, GeData(0.025), {}},
      {"degrees", 7, Real("GEN", 180), 1, GeData(kPi), {}},
      {"vector of three rows", 12, Table(3, 0, {1, 2, 3}), 1, GeData(Vector(1, 2, 3)), {}},
      {"vector of three rows and one column", 8, Table(3, 1, {4, 5, 6}), 1, GeData(Vector(4, 5, 6)), {}},
      {"vector in degrees", 9, Table(3, 0, {180, 90, 0}), 1, GeData(Vector(kPi, kPi / 2, 0)), {}},
      {"vector of lengths", 11, Table(3, 0, {100, 200, -300}), 1, GeData(Vector(1, 2, -3)), {}},
      {"one row of three is no vector", 10, Table(1, 3, {1, 2, 3}), 0, GeData(), {notFoundA}},
      {"two cells are no vector", 12, Table(2, 0, {1, 2}), 0, GeData(), {notFoundA}},
      {"a real is no vector", 11, Real("GEN", 1), 0, GeData(), {notFoundA}},
      // A value that is not a finite number counts as missing: the table's default follows.
      {"NaN integer", 1, Real("GEN", std::nan("")), 0, GeData(), {notFinite}},
      {"infinite length", 4, Real("GEN", -kInf), 0, GeData(), {notFinite}},
      {"vector with an infinite cell", 8, Table(3, 0, {1, kInf, 3}), 0, GeData(), {notFinite}},
      {"NaN past the vector's three cells", 12, Table(4, 0, {1, 2, 3, std::nan("")}), 1, GeData(Vector(1, 2, 3)), {}},
      {"type 0", 0, Real("GEN", 1), 0, GeData(), {notFoundA}},
      {"type 14", 14, Real("GEN", 1), 0, GeData(), {notFoundA}},
      {"type 1000", 1000, Text("GEN", "A", "1"), 0, GeData(), {notFoundA}},
      {"enumeration name kept as written", 201, Text("GEN", "A", "Spot"), 1, GeData(String("Spot")), {}},
      {"enumeration from a real", 201, Real("GEN", 1), 0, GeData(), {notFoundA}},
      {"shader list", 1001, Text("GEN", "A", "1,2"), 1, GeData(String("1,2")), {}},
      {"empty shader list fails but is written", 1001, Text("GEN", "A", ""), 0, GeData(String("")), {notFoundA}},
      {"photometric file into the texture folder", 13, Text("PHO", "FILE", "lamp.ies"), 1,
       GeData(Filename("tex") + Filename("lamp.ies")), {}},
      {"image file keeps only its last component", 13, Text("SHIMAGE", "FILE", "..\\..\\maps/wood.jpg"), 1,
       GeData(Filename("tex") + Filename("wood.jpg")), {}},
      {"file name '..' refused", 13, Text("PHO", "FILE", ".."), 0, GeData(),
       {"Error: File name refused: 'C4D_PHO_FILE' '..'", notFoundFile}},
      {"file name ending in a separator refused", 13, Text("PHO", "FILE", "maps/"), 0, GeData(),
       {"Error: File name refused: 'C4D_PHO_FILE' 'maps/'", notFoundFile}},
      {"empty file name refused", 13, Text("PHO", "FILE", ""), 0, GeData(),
       {"Error: File name refused: 'C4D_PHO_FILE' ''", notFoundFile}},
      {"file text under another name stays a text", 13, Text("GEN", "FILE", "lamp.ies"), 1,
       GeData(String("lamp.ies")), {"Warning: String value set: 'C4D_GEN_FILE' 'lamp.ies'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing the transcript first makes each expected line list cover this call only.
    host.transcript().Clear();
    // The entries and their kept strings are made fresh for each case and freed when it ends.
    XmlEntries entries;
    GeData value;
    EXPECT_EQ(helper.GetXmlValue(c.xmlType, Make(entries, c.entry), value), c.result);
    ExpectValue(value, c.value);
    EXPECT_EQ(host.transcript().ConsoleLines(), c.lines);
  }
}

// A length is scaled into the document's unit: a finite value in the file can leave the range
// of a Real there, and counts as missing like one that is no finite number in the file.
TEST(XmlHelper, ALengthTheScaleCarriesPastTheLargestRealCountsAsMissing) {
  headless::Host host;
  // With a scale of 100, 1e307 becomes 1e309, which is past the largest double (about 1.8e308).
  // The scaled value is then infinite and is reported as not finite, like an infinite input.
  cXmlHelper helper(nullptr, 100.0, Filename("tex"));
  const struct {
    Int32 xmlType;
    Entry entry;
  } cases[] = {{4, Real("GEN", 1e307)}, {11, Table(3, 0, {1, -1e307, 1})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xmlType);
    host.transcript().Clear();
    XmlEntries entries;
    GeData value;
    EXPECT_EQ(helper.GetXmlValue(c.xmlType, Make(entries, c.entry), value), 0);
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(host.transcript().ConsoleLines(), Lines{"Warning: Value is not a finite number: 'C4D_GEN_A'"});
  }
}

TEST(XmlHelper, TypedValueLeavesTheOutputAloneOnFailure) {
  headless::Host host;
  cXmlHelper helper(nullptr, 1.0, Filename("tex"));
  XmlEntries entries;
  GeData value(Int32(7));
  // Both calls fail on the text "x". The output keeps its 7, and nothing is printed, unlike the
  // failures GetXmlValue reports.
  EXPECT_EQ(helper.GetTypedValue(3, entries.Text("GEN", "A", "x"), value), 0);
  EXPECT_EQ(helper.GetTypedValue(1001, entries.Text("GEN", "A", "x"), value), 0);
  EXPECT_TRUE(value == GeData(Int32(7)));
  EXPECT_TRUE(host.transcript().ConsoleLines().empty());
}

// The ranges as checked: enumerations 101 to 999, shaders from 1001, base shaders 1901 to 1999.
TEST(XmlHelper, RangesOfTheXmlType) {
  EXPECT_FALSE(cXmlHelper::IsEnumId(100));
  EXPECT_TRUE(cXmlHelper::IsEnumId(101));
  EXPECT_TRUE(cXmlHelper::IsEnumId(999));
  EXPECT_FALSE(cXmlHelper::IsEnumId(1000));
  EXPECT_FALSE(cXmlHelper::IsShaderId(1000));
  EXPECT_TRUE(cXmlHelper::IsShaderId(1001));
  EXPECT_FALSE(cXmlHelper::IsBaseShaderId(1900));
  EXPECT_TRUE(cXmlHelper::IsBaseShaderId(1901));
  EXPECT_TRUE(cXmlHelper::IsBaseShaderId(1999));
  EXPECT_FALSE(cXmlHelper::IsBaseShaderId(2000));

  // A value counts as a file only when the key is exactly "FILE" and the parameter's xmlType is
  // 13.
  LightParam file;
  file.xmlType = 13;
  EXPECT_TRUE(cXmlHelper::IsFileValue(String("FILE"), file));
  EXPECT_FALSE(cXmlHelper::IsFileValue(String("File"), file));  // keys are upper case
  EXPECT_FALSE(cXmlHelper::IsFileValue(String("IMAGE"), file));
  file.xmlType = 4;
  EXPECT_FALSE(cXmlHelper::IsFileValue(String("FILE"), file));
}

TEST(XmlHelper, EnumValueNamesBecomeTheirIntegers) {
  headless::Host host;
  cXmlMap map(1.0);
  cXmlHelper helper(&map, 1.0, Filename("tex"));
  host.transcript().Clear();
  const String all(kXmlVariantAll);

  // Name lookup ignores letter case, so "spot" finds enumeration 201 and "SMOOTHKNOT" finds 101.
  EXPECT_EQ(helper.GetEnumValue(all, 201, GeData(String("spot"))), 1);
  EXPECT_EQ(helper.GetEnumValue(all, 202, GeData(String("InverseVolumetric"))), 3);
  EXPECT_EQ(helper.GetEnumValue(all, 101, GeData(String("SMOOTHKNOT"))), 2);
  EXPECT_TRUE(host.transcript().ConsoleLines().empty());

  // Each failure returns -1 and prints one line. Both an Int32 and an empty GeData print the "not
  // string" line, and an unknown name or an unknown enumeration id prints the Error line.
  EXPECT_EQ(helper.GetEnumValue(all, 201, GeData(Int32(1))), -1);
  EXPECT_EQ(helper.GetEnumValue(all, 201, GeData(String(""))), -1);
  EXPECT_EQ(helper.GetEnumValue(all, 201, GeData()), -1);
  EXPECT_EQ(helper.GetEnumValue(all, 201, GeData(String("Sun"))), -1);
  EXPECT_EQ(helper.GetEnumValue(all, 299, GeData(String("Spot"))), -1);
  EXPECT_EQ(host.transcript().ConsoleLines(),
            (Lines{"Warning: Enum value is not string:", "Warning: Enum value is empty:",
                   "Warning: Enum value is not string:", "Error: Cannot find Channel Enum: 201 Sun",
                   "Error: Cannot find Channel Enum: 299 Spot"}));
}

}  // namespace
