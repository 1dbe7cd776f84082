// Identification, the header, the count trailer and the count log of ReadInfo.
#include <cstring>

#include "KOVEX_import_c4d_Results.h"
#include "loader_fixture.h"

namespace kovex_test {
namespace {

// Each row pairs a file name with its first bytes. A row passes only when the name ends in the
// suffix, in any case, and the first seven bytes match exactly, capitals included. The count is
// passed as it stands, so a buffer of six bytes is refused before any compare.
TEST(LoaderIdentify, NeedsTheSuffixAndTheFirstSevenBytes) {
  struct Row {
    const char* name;
    const char* bytes;
    Int count;
    Bool expected;
  };
  const Row rows[] = {
      {"house.kovex", "KOVXBIN\0rest", 12, true},
      {"HOUSE.KOVEX", "KOVXBIN\0", 8, true},
      {"house.kovex", "KOVXBINX", 8, true},  // the eighth byte is not compared
      {"house.kovex", "KOVXBIX\0", 8, false},
      {"house.kovex", "kovxbin\0", 8, false},
      {"house.kovex", "KOVXBI", 6, false},  // too short to hold the magic
      {"house.kvx", "KOVXBIN\0", 8, false},
      {"house", "KOVXBIN\0", 8, false},
      {"kovex", "KOVXBIN\0", 8, false},
  };
  for (const Row& row : rows) {
    // The trace builds the bytes with the explicit count, so embedded zero bytes and anything
    // after them show in a failure message.
    SCOPED_TRACE(row.name + std::string(" ") + std::string(row.bytes, row.count));
    EXPECT_EQ(cLoader::IdentifyFile(Filename(row.name), row.bytes, row.count), row.expected);
  }
}

using LoaderHeader = LoaderTest;

// The table pairs each number with its code and text. 20000, 20001, 20005 and 20006 are too old.
// The numbers between and around them are unknown and give "Unknown". 20010 to 20013, 20200 and
// 20500 are accepted, for example 20500 with "2.50".
TEST_F(LoaderHeader, VersionTable) {
  struct Row {
    Int32 version;
    Int32 code;
    const char* text;
  };
  const Row rows[] = {
      {20000, RESULT_ERR_VERSION_TOO_OLD, "2.00"}, {20001, RESULT_ERR_VERSION_TOO_OLD, "2.01"},
      {20005, RESULT_ERR_VERSION_TOO_OLD, "2.05"}, {20006, RESULT_ERR_VERSION_TOO_OLD, "2.06"},
      {20002, RESULT_ERR_VERSION_UNKNOWN, "Unknown"}, {20009, RESULT_ERR_VERSION_UNKNOWN, "Unknown"},
      {20014, RESULT_ERR_VERSION_UNKNOWN, "Unknown"}, {20300, RESULT_ERR_VERSION_UNKNOWN, "Unknown"},
      {-1, RESULT_ERR_VERSION_UNKNOWN, "Unknown"},
      {20010, RESULT_OK, "2.10"}, {20011, RESULT_OK, "2.11"}, {20012, RESULT_OK, "2.12"},
      {20013, RESULT_OK, "2.13"}, {20200, RESULT_OK, "2.20"}, {20500, RESULT_OK, "2.50"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    Scene scene = MakeBoxScene(kV250);
    scene.header.version = row.version;
    scene.header.layoutVersion = kV250;
    // Only accepted versions get a matching layout version; a refused one is written in the 2.50
    // layout, and the expectations below show the loader reads nothing past the version anyway.
    if (row.code == RESULT_OK) scene.header.layoutVersion = row.version;
    Open(Write(scene));
    EXPECT_EQ(loader->ReadInfo(), row.code);
    // The version number is kept even when it is refused, so it can still be reported.
    EXPECT_EQ(loader->version, row.version);
    EXPECT_EQ(Text(loader->versionText), row.text);
    // A refused version reads nothing after the version.
    if (row.code != RESULT_OK) {
      EXPECT_TRUE(loader->infoText.IsEmpty());
    }
  }
}

// Every accepted version is checked in both precisions, because some header fields exist only from
// a given version on.
TEST_F(LoaderHeader, HeaderFieldsPerVersion) {
  for (const Int32 version : kAcceptedVersions) {
    for (const bool doublePrecision : {true, false}) {
      SCOPED_TRACE(std::to_string(version) + (doublePrecision ? " double" : " single"));
      Scene scene = MakeBoxScene(version, doublePrecision);
      scene.header.text = "free text";
      scene.header.info = "Info \xC3\xA4";  // UTF-8
      // The flag is cleared, yet the info text is expected back as the same UTF-8 bytes.
      scene.header.utf8 = false;
      scene.header.unitCode = 5;
      scene.header.unitFactor = 0.3048;
      scene.header.infoNumber = 42;
      scene.header.versionText = "2.13b";  // written from 2.13 on only
      Open(Write(scene));
      ASSERT_EQ(loader->ReadInfo(), RESULT_OK);
      EXPECT_EQ(std::memcmp(loader->magic, "KOVXBIN\0", 8), 0);
      EXPECT_STREQ(loader->headerText, "free text");
      EXPECT_EQ(Text(loader->infoText), "Info \xC3\xA4");
      // Before 2.13 the version text is not in the file, so it is expected to come from the
      // version number instead.
      EXPECT_EQ(Text(loader->versionText), version >= kV213 ? "2.13b" : VersionText(version));
      EXPECT_EQ(loader->doublePrecision, doublePrecision);
      EXPECT_FALSE(loader->utf8Strings);
      EXPECT_EQ(loader->unitCode, 5);
      // Through Stored, because a single precision file keeps 0.3048 as a float, which widens to a
      // different double.
      EXPECT_EQ(loader->unitFactor, Stored(0.3048, doublePrecision));
      // The info number is written from 2.11 on; older files leave it 0.
      EXPECT_EQ(loader->infoNumber, version >= kV211 ? 42 : 0);
      // ReadInfo hands the file back at its start.
      EXPECT_EQ(file->GetPosition(), 0);
    }
  }
}

// The count trailer has fewer slots before 2.20, so a wrong trailer size would shift every later
// count.
TEST_F(LoaderHeader, TrailerSizeFollowsTheVersion) {
  for (const Int32 version : kAcceptedVersions) {
    SCOPED_TRACE(version);
    Scene scene = MakeEveryBlockScene(version);
    // Different numbers in every slot, so that a shifted read shows.
    scene.counts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Open(Write(scene));
    ASSERT_EQ(loader->ReadInfo(), RESULT_OK);
    const bool wide = version >= kV220;
    // The Shader C4D slot (3) and the CameraSet slot (13) exist only from 2.20. For 2.12, slot 3
    // must read 0 while slot 4 still reads 5.
    const Int32 expected[FILE_COUNT_TOTAL] = {1, 2, 3, wide ? 4 : 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, wide ? 14 : 0, 15};
    for (Int32 i = 0; i < FILE_COUNT_TOTAL; ++i) EXPECT_EQ(loader->fileCounts[i], expected[i]) << "count " << i;
  }
}

// The log pads each label so all counts start in the same column. The file line holds just the
// name given to Open, not the home folder path.
TEST_F(LoaderHeader, LogsTheCountsWordForWord) {
  Scene scene = MakeEveryBlockScene(kV220);
  scene.counts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  Open(Write(scene), "My House.kovex");
  // Cleared so that only the lines of ReadInfo itself are compared.
  transcript().Clear();
  ASSERT_EQ(loader->ReadInfo(), RESULT_OK);
  const std::vector<std::string> expected = {
      "Binary file version: 2.20",
      "-------------------------------------------------------",
      "Filename:  My House.kovex",
      "-------------------------------------------------------",
      "Loader: Shader cnt:               1",
      "Loader: Texture cnt:              2",
      "Loader: Shader Internal cnt:      3",
      "Loader: Shader C4D cnt:           4",
      "Loader: Class cnt:                5",
      "Loader: Story cnt:                6",
      "Loader: Layer cnt:                7",
      "Loader: Element cnt:              8",
      "Loader: Point cnt:                9",
      "Loader: Uvw cnt:                  10",
      "Loader: Normal cnt:               11",
      "Loader: Polygon cnt:              12",
      "Loader: Light cnt:                13",
      "Loader: CameraSet cnt:            14",
      "Loader: Camera cnt:               15",
      "-------------------------------------------------------",
  };
  EXPECT_EQ(ConsoleLines(), expected);
}

TEST_F(LoaderHeader, OldVersionsLogTheMissingCountsAsZero) {
  Scene scene = MakeEveryBlockScene(kV212);
  Open(Write(scene));
  transcript().Clear();
  ASSERT_EQ(loader->ReadInfo(), RESULT_OK);
  const std::vector<std::string> lines = ConsoleLines();
  // Twenty lines: version, rule, file name, rule, fifteen counts and a closing rule, so the Shader
  // C4D count sits at index 7 and CameraSet at 17.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "Binary file version: 2.12");
  EXPECT_EQ(lines[7], "Loader: Shader C4D cnt:           0");
  EXPECT_EQ(lines[17], "Loader: CameraSet cnt:            0");
  // The every-block scene holds two cameras, which a 2.12 file still reports.
  EXPECT_EQ(lines[18], "Loader: Camera cnt:               2");
}

TEST_F(LoaderHeader, ReadInfoFailures) {
  const std::vector<uint8_t> good = Write(MakeBoxScene(kV250));
  FieldMap fields;
  Write(MakeBoxScene(kV250), &fields);

  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* name;
    Int32 code;
  };
  std::vector<uint8_t> cutInInfo = good;
  // Two bytes past the start of the info field leaves its text cut short.
  Truncate(cutInInfo, FieldAt(fields, "header.info").offset + 2);
  std::vector<uint8_t> cutBeforeVersion = good;
  Truncate(cutBeforeVersion, 266);
  std::vector<uint8_t> longHeaderText = good;
  // One byte over the 1024 byte limit of the header text.
  Overwrite(longHeaderText, FieldAt(fields, "header.textA.length").offset, int32_t{1025});
  std::vector<uint8_t> negativeHeaderText = good;
  // A negative length is refused rather than read as a size.
  Overwrite(negativeHeaderText, FieldAt(fields, "header.info.length").offset, int32_t{-4});

  const Row rows[] = {
      {"name without the suffix", good, "scene.bin", RESULT_ERR_NOT_KOVEX},
      {"empty file", {}, "scene.kovex", RESULT_ERR_EMPTY_FILE},
      {"cut before the version ends", cutBeforeVersion, "scene.kovex", RESULT_ERR_HEADER},
      {"cut inside the info text", cutInInfo, "scene.kovex", RESULT_ERR_HEADER},
      {"header text longer than 1024 bytes", longHeaderText, "scene.kovex", RESULT_ERR_HEADER},
      {"negative text length", negativeHeaderText, "scene.kovex", RESULT_ERR_HEADER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row opens under its own name, because identification checks the suffix of the name.
    Open(row.bytes, row.name);
    EXPECT_EQ(loader->ReadInfo(), row.code);
  }
}

}  // namespace
}  // namespace kovex_test
