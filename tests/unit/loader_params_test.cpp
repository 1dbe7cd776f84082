// Parameter blocks of lights and C4D shaders: names, value types, tables, and the byte layout
// the companion library reads.
#include <cstring>

#include "KOVEX_import_c4d_LibraryBlocks.h"
#include "KOVEX_import_c4d_Results.h"
#include "loader_fixture.h"

namespace kovex_test {
namespace {

using LoaderParams = LoaderTest;

// A 2.20 box scene with one light that carries the entries.
Scene LightScene(std::vector<ParamEntry> entries) {
  // A 2.20 box scene with one light named Lamp that carries the given entries.
  Scene scene = MakeBoxScene(kV220);
  Light light;
  light.name = "Lamp";
  light.params.entries = std::move(entries);
  scene.lights.push_back(light);
  return scene;
}

// The expected parse of one raw name: whether it is valid, its class, parameter, rebuilt full name
// and index.
struct NameRow {
  std::string name;
  Int32 valid;
  std::string className;
  std::string paramName;
  std::string fullName;
  long index;
};

// A valid name has the form C4D_CLASS_PARAM, optionally followed by _INDEX. Class and parameter
// are upper-cased, and the full name is rebuilt from them. For example "C4D_Sky_Color_12" gives
// SKY, COLOR, "C4D_SKY_COLOR" and index 12. Too few parts, too many parts or another prefix make
// the name invalid, with empty fields and index 0.
std::vector<NameRow> NameRows() {
  // The 70 character class is cut to 63 characters, and the full name is also cut to 63: "C4D_"
  // plus 59 characters.
  const std::string long70(70, 'k');
  const std::string long63(63, 'K');
  return {
      {"C4D_VER_MAIN", 1, "VER", "MAIN", "C4D_VER_MAIN", 0},
      {"C4D_LIGHT_SAMPLES_2", 1, "LIGHT", "SAMPLES", "C4D_LIGHT_SAMPLES", 2},
      {"C4D_light_brightness", 1, "LIGHT", "BRIGHTNESS", "C4D_LIGHT_BRIGHTNESS", 0},
      {"C4D_Sky_Color_12", 1, "SKY", "COLOR", "C4D_SKY_COLOR", 12},
      {"C4D_A_B_", 1, "A", "B", "C4D_A_B", 0},  // an empty index reads as 0
      {"C4D__X", 1, "", "X", "C4D__X", 0},
      {"C4D_" + long70 + "_P", 1, long63, "P", "C4D_" + std::string(59, 'K'), 0},
      {"c4d_light_brightness", 0, "", "", "", 0},  // the prefix is compared in capitals
      {"C4D_VER", 0, "", "", "", 0},
      {"C4D_A_B_C_D", 0, "", "", "", 0},
      {"XYZ_VER_MAIN", 0, "", "", "", 0},
      {"C4DVERMAIN", 0, "", "", "", 0},
      {"", 0, "", "", "", 0},
      {"not_a_c4d_parameter_" + std::string(150, 'x'), 0, "", "", "", 0},
  };
}

TEST_F(LoaderParams, NameParsing) {
  const std::vector<NameRow> rows = NameRows();
  std::vector<ParamEntry> entries;
  // Every entry holds the same Real value, so only the name handling differs from row to row.
  for (const NameRow& row : rows) entries.push_back(ParamEntry::Real(row.name, 1.5));
  ASSERT_EQ(Load(Write(LightScene(entries))), RESULT_OK);
  const ::ParamBlock& block = loader->lights[0].params;
  // The entry count includes invalid names; the valid count below includes only the valid ones.
  ASSERT_EQ(block.entryCount, static_cast<Int32>(rows.size()));
  Int32 valid = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const NameRow& row = rows[i];
    SCOPED_TRACE(row.name);
    const XmlParam& p = block.entries[i];
    EXPECT_EQ(p.valid, row.valid);
    valid += row.valid;
    // The value is read whether or not the name parsed, so the next entry starts right.
    EXPECT_EQ(p.valueType, PARAM_REAL);
    EXPECT_EQ(p.realValue, 1.5);
    EXPECT_EQ(std::string(p.rawName), row.name);
    EXPECT_EQ(std::string(p.className), row.className);
    EXPECT_EQ(std::string(p.paramName), row.paramName);
    EXPECT_EQ(std::string(p.fullName), row.fullName);
    EXPECT_EQ(p.index, row.index);
    // A Real entry leaves the text empty and has no cells.
    EXPECT_STREQ(p.stringValue, "");
    EXPECT_EQ(p.cells, nullptr);
  }
  EXPECT_EQ(block.validCount, valid);
}

// Cell counts come from rows times columns, with two exceptions. A vector always holds 3 cells,
// and a text table with 0 columns holds one cell per row, as in 3 by 0 giving 3.
TEST_F(LoaderParams, ValueTypesAndCellCounts) {
  struct Row {
    ParamEntry entry;
    long cells;
  };
  ParamEntry oddType = ParamEntry::Table("C4D_ODD_TYPE", 2, 1, {4.5, 5.5});
  oddType.valueType = 7;  // any other type reads like a table of Reals
  std::vector<Row> rows = {
      {ParamEntry::None("C4D_NO_VALUE"), 0},
      {ParamEntry::Real("C4D_A_REAL", -2.25), 0},
      {ParamEntry::Text("C4D_A_TEXT", "hello"), 0},
      {ParamEntry::Vector("C4D_A_VECTOR", 1, 2, 3), 3},
      {ParamEntry::Table("C4D_A_TABLE", 2, 2, {1, 2, 3, 4}), 4},
      {ParamEntry::Table("C4D_A_ROW", 1, 5, {1, 2, 3, 4, 5}), 5},
      {ParamEntry::Table("C4D_A_COLUMN", 4, 1, {1, 2, 3, 4}), 4},
      {ParamEntry::TextTable("C4D_TEXTS_X", 3, 0, {"a", "bb", "ccc"}), 3},
      {ParamEntry::TextTable("C4D_TEXTS_Y", 2, 2, {"p", "q", "r", std::string(255, 's')}), 4},
      {oddType, 2},
  };
  std::vector<ParamEntry> entries;
  for (const Row& row : rows) entries.push_back(row.entry);
  // Both precisions, since Real values and cells are stored as floats in single precision files
  // and are compared through Stored.
  for (const bool doublePrecision : {true, false}) {
    SCOPED_TRACE(doublePrecision ? "double" : "single");
    Scene scene = LightScene(entries);
    scene.header.doublePrecision = doublePrecision;
    ASSERT_EQ(Load(Write(scene)), RESULT_OK);
    const ::ParamBlock& block = loader->lights[0].params;
    ASSERT_EQ(block.entryCount, static_cast<Int32>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      const ParamEntry& e = rows[i].entry;
      const XmlParam& p = block.entries[i];
      SCOPED_TRACE(e.name);
      EXPECT_EQ(p.valueType, e.valueType);
      if (e.valueType == 1) {
        EXPECT_EQ(p.realValue, Stored(e.real, doublePrecision));
      }
      if (e.valueType == 2) {
        EXPECT_EQ(std::string(p.stringValue), e.text);
      }
      // Entries without cells must have null cells; their rows and columns are not checked.
      if (rows[i].cells == 0) {
        EXPECT_EQ(p.cells, nullptr);
        continue;
      }
      EXPECT_EQ(p.rows, e.rows);
      EXPECT_EQ(p.cols, e.cols);
      ASSERT_NE(p.cells, nullptr);
      for (long c = 0; c < rows[i].cells; ++c) {
        if (e.valueType == 4) {
          EXPECT_EQ(std::string(p.cells[c].text), e.textCells[c]);
        } else {
          EXPECT_EQ(p.cells[c].real, Stored(e.cells[c], doublePrecision));
        }
      }
    }
  }
}

// The library reads the C4D shader blocks in its fixed layout, made from what the reader keeps.
TEST_F(LoaderParams, TheLibraryGetsTheBlocksInItsLayout) {
  Scene scene = MakeEveryBlockScene(kV250);
  // The info number is expected to become the tag of every library block.
  scene.header.infoNumber = 31;
  // A long UTF-8 name is expected to reach the block whole, with no cut.
  scene.shaders[1].name = "Gl\xC3\xA4ser " + std::string(1000, 'g');
  std::vector<ParamEntry>& entries = scene.c4dShaders[0].entries;
  const std::vector<NameRow> names = NameRows();
  for (const NameRow& row : names) entries.push_back(ParamEntry::Text(row.name, "v"));
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  ASSERT_EQ(loader->c4dShaderCount, 2);

  cLibraryBlocks library;
  ASSERT_TRUE(library.Make(*loader));
  ASSERT_EQ(library.Count(), 2u);
  const LibraryParamBlock* blocks = library.Blocks();
  EXPECT_EQ(blocks[0].blockTag, 31);
  EXPECT_EQ(blocks[1].blockTag, 31);
  EXPECT_STREQ(blocks[0].name, "Concrete");
  EXPECT_EQ(std::string(blocks[1].name), scene.shaders[1].name);
  const long firstNames = 8;  // the scene's own entries come first
  EXPECT_EQ(blocks[0].entryCount, firstNames + static_cast<long>(names.size()));
  EXPECT_EQ(blocks[0].validCount, loader->c4dShaderBlocks[0].validCount);
  // The second C4D shader has no entries, so its block has a zero count and null entries.
  EXPECT_EQ(blocks[1].entryCount, 0);
  EXPECT_EQ(blocks[1].entries, nullptr);

  // Value types, texts and cells of the scene's own entries.
  const LibraryXmlParam* e = blocks[0].entries;
  // The first eight entries come from the every-block scene: a Real, texts, tables and an entry
  // with no cells.
  EXPECT_EQ(e[0].valueType, PARAM_REAL);
  EXPECT_EQ(e[0].realValue, 25);
  EXPECT_STREQ(e[2].stringValue, "wood.tif");
  // Three rows with 0 columns still carry cells, read as one column.
  EXPECT_EQ(e[3].rows, 3);
  EXPECT_EQ(e[3].cols, 0);
  ASSERT_NE(e[3].cells, nullptr);
  EXPECT_EQ(e[3].cells[2].real, 0.1);
  EXPECT_EQ(e[4].index, 2);
  EXPECT_EQ(e[4].cells[3].real, 0.75);
  EXPECT_EQ(e[5].valueType, PARAM_TEXT_TABLE);
  EXPECT_STREQ(e[5].cells[3].text, "d");
  EXPECT_EQ(e[6].cells, nullptr);

  // The name rows are appended after the scene's entries, each as a Text entry holding "v".
  for (size_t i = 0; i < names.size(); ++i) {
    const NameRow& row = names[i];
    SCOPED_TRACE(row.name);
    const LibraryXmlParam& p = e[firstNames + static_cast<long>(i)];
    EXPECT_EQ(p.valid, row.valid);
    EXPECT_STREQ(p.stringValue, "v");
    if (row.valid) {
      // The raw name keeps its first 64 bytes; the parsed fields follow.
      EXPECT_EQ(std::string(p.rawName, strnlen(p.rawName, sizeof(p.rawName))), row.name.substr(0, 64));
      EXPECT_STREQ(p.prefix, "C4D");
      EXPECT_EQ(std::string(p.className), row.className);
      EXPECT_EQ(std::string(p.paramName), row.paramName);
      EXPECT_EQ(std::string(p.fullName), row.fullName);
      EXPECT_EQ(p.index, row.index);
    } else {
      // The raw name lies over the first bytes of the entry, into the name fields.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p)), row.name);
      // An invalid name leaves the index 0.
      EXPECT_EQ(p.index, 0);
    }
  }
  // The material code fills these; the reader leaves them zero.
  EXPECT_EQ(loader->c4dShaders[0].verMain, 0);
  EXPECT_FALSE(loader->c4dShaders[1].sizeComplete);
}

}  // namespace
}  // namespace kovex_test
