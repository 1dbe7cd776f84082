/*
 * Drives cMelange through the material-file round trip on scenes loaded by the fixture.
 * CreateMaterialFiles writes one file per entry into a temporary folder. LoadMaterials reads the
 * files back. FindMaterial then hands out a fresh copy of a material named by its index. The
 * failure cases break one precondition before cMelange is built and check every later step: each
 * returns false or null, and the transcript carries the expected warning lines.
 */
#include <fstream>
#include <functional>

#include "KOVEX_import_c4d_Melange.h"
#include "KOVEX_melange.h"
#include "host/material.h"
#include "melange_fixture.h"

namespace kovex_test {
namespace {

namespace fs = std::filesystem;

class MelangeTest : public MelangeFixture {
 protected:
  // Written files are expected here: a KovexTempFolder subfolder of the directory the host returns
  // for that path id. The tests use it both to check the written path and to block or wipe the
  // folder.
  fs::path MaterialFolder() const { return fs::path(GeGetC4DPath(9).ToUtf8()) / "KovexTempFolder"; }

  // Checks and frees a looked-up copy: not in any document, named as asked.
  static void ExpectCopy(BaseMaterial* mat, const std::string& name) {
    // An ASSERT inside a helper only returns from the helper, so callers must still check for null
    // before using the pointer.
    ASSERT_NE(mat, nullptr) << name;
    EXPECT_EQ(mat->GetName().ToUtf8(), name);
    EXPECT_EQ(mat->GetDocument(), nullptr);
  }
};

TEST_F(MelangeTest, HouseGetsItsMaterialFile) {
  InstallLibrary();
  struct Case {
    std::string exchange, base;
  };
  // The base name is the exchange name with its last extension dropped, then "_Kovex_Materials"
  // and the version suffix, e.g. "my.house.kovex" gives "my.house_Kovex_Materials_v22".
  for (const Case& c : {Case{"house.kovex", "house_Kovex_Materials_v22"},
                        Case{"my.house.kovex", "my.house_Kovex_Materials_v22"}}) {  // a dot in the name stays
    SCOPED_TRACE(c.exchange);
    // Cleared so that HasLine below only sees lines written during this iteration.
    transcript().Clear();
    LoadScene({{"Brick", {}}}, c.exchange);
    cMelange melange(loader.get(), &options, &run);
    // The single loaded material yields one file entry; the ASSERT ends the iteration before
    // items[0] could be read out of range.
    ASSERT_EQ(melange.fileCount, 1);
    EXPECT_TRUE(melange.CreateMaterialFiles());
    const MaterialFile& entry = *melange.files.items[0];
    EXPECT_EQ(entry.libraryVersion, 22);
    EXPECT_EQ(entry.versionSuffix.ToUtf8(), "_v22");
    EXPECT_EQ(entry.fileBaseName.ToUtf8(), c.base);
    EXPECT_EQ(entry.file.ToUtf8(), (MaterialFolder() / (c.base + ".c4d")).string());
    EXPECT_TRUE(entry.created);
    EXPECT_TRUE(fs::is_regular_file(entry.file.ToUtf8()));
    EXPECT_TRUE(HasLine("CreateMaterialFile: success"));
    // Unloaded so the next case's LoadScene starts from an empty loader.
    UnloadScene();
  }
}

TEST_F(MelangeTest, RoundTripGivesCopiesWithImageAndGrass) {
  InstallLibrary();
  // An image parameter sets the colour texture; a grass state of 1 or 0.5 yields an extra "_grass"
  // copy (Brick, Lawn), while 0 yields none (Glass).
  const auto image = [](const std::string& file) { return ParamEntry::Text("C4D_SHIMAGE_FILE_1", file); };
  const auto grass = [](double on) { return ParamEntry::Real("C4D_CHGRA_STATE", on); };
  LoadScene({
      {"Brick", {ParamEntry::Real("C4D_VER_MAIN", 1), image("brick.jpg"), grass(1)}},
      {"Glass", {grass(0)}},
      {"Lawn", {image("../../up/lawn.png"), grass(0.5)}},
      {"Roof", {image("..")}},
  });
  cMelange melange(loader.get(), &options, &run);
  ASSERT_TRUE(melange.CreateMaterialFiles());
  ASSERT_TRUE(melange.LoadMaterials());

  const String folder = options.textureFolder.GetString();
  struct Row {
    std::string name, source, image;  // image "" = no texture in the colour channel
  };
  // Names are the position in load order, plus "_grass" for a nonzero grass state. Image paths
  // keep only the file name ("../../up/lawn.png" gives "lawn.png"), and ".." leaves the channel
  // without a texture.
  for (const Row& row : {Row{"0", "Brick", "brick.jpg"}, Row{"0_grass", "Brick", "brick.jpg"},
                         Row{"1", "Glass", ""}, Row{"2", "Lawn", "lawn.png"}, Row{"2_grass", "Lawn", "lawn.png"},
                         Row{"3", "Roof", ""}}) {
    SCOPED_TRACE(row.name);
    // Looked up twice to show that each call returns a separate copy, which EXPECT_NE checks
    // below.
    BaseMaterial* first = melange.FindMaterial(String(row.name.c_str()));
    BaseMaterial* second = melange.FindMaterial(String(row.name.c_str()));
    ExpectCopy(first, row.name);
    ExpectCopy(second, row.name);
    // ExpectCopy's failures do not stop this loop, so a null copy must be skipped before it is
    // dereferenced.
    if (!first || !second) continue;
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetDataInstance()->GetString(MELANGE_SOURCE_NAME).ToUtf8(), row.source);
    const BaseContainer color = first->GetChannel(CHANNEL_COLOR)->GetData();
    EXPECT_EQ(color.GetString(BASECHANNEL_TEXTURE).ToUtf8(), row.image);
    if (!row.image.empty()) {
      EXPECT_EQ(color.GetFilename(BASECHANNEL_SUGGESTEDFOLDER).GetString(), folder);
    }
    // The caller owns both copies and frees them.
    BaseMaterial::Free(first);
    BaseMaterial::Free(second);
  }

  transcript().Clear();
  // Glass has grass state 0, so no "1_grass" material was ever made.
  EXPECT_EQ(melange.FindMaterial(String("1_grass")), nullptr);
  EXPECT_TRUE(HasLine("Warning: Material Idx 1_grass not found in melange materials"));
}

// Every way the files fail: nothing is loaded and each lookup reports its name.
TEST_F(MelangeTest, FailuresLoadNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  // Each case breaks one precondition after the scene is loaded and the library and folder are
  // wiped.
  const std::vector<Case> cases = {
      {"no library", [] {}},
      {"folder blocked by a file",
       [this] {
         InstallLibrary();
         fs::create_directories(MaterialFolder().parent_path());
         // A regular file at the folder's path keeps the folder from being created.
         std::ofstream(MaterialFolder()) << "x";
       }},
      {"document without unit setting",
       [this] {
         InstallLibrary();
         document->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT)->RemoveData(DOCUMENT_DOCUNIT);
       }},
      {"no target document",
       [this] {
         InstallLibrary();
         run.targetDocument = nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadScene({{"Brick", {}}});
    // Removing the library and folder on every pass keeps an earlier case's files from letting
    // this one succeed.
    fs::remove(LibraryPath());
    fs::remove_all(MaterialFolder());
    c.arrange();
    transcript().Clear();
    cMelange melange(loader.get(), &options, &run);
    EXPECT_FALSE(melange.CreateMaterialFiles());
    // The entry exists even though writing failed, and its created flag stays false.
    EXPECT_FALSE(melange.files.items[0]->created);
    EXPECT_FALSE(melange.LoadMaterials());
    EXPECT_EQ(melange.FindMaterial(String("0")), nullptr);
    EXPECT_TRUE(HasLine("Warning: Material Idx 0 not found in melange materials"));
    // The "failed" line is only asserted for the case without a library.
    if (std::string(c.what) == "no library") {
      EXPECT_TRUE(HasLine("CreateMaterialFile: failed"));
    }
    UnloadScene();
  }
}

// A file reported written but gone by the time of loading is skipped.
TEST_F(MelangeTest, VanishedFileIsSkipped) {
  InstallLibrary();
  LoadScene({{"Brick", {}}});
  cMelange melange(loader.get(), &options, &run);
  ASSERT_TRUE(melange.CreateMaterialFiles());
  // Deleting the file after a reported success makes LoadMaterials find nothing to read, and the
  // entry's materials stay null.
  fs::remove(melange.files.items[0]->file.ToUtf8());
  EXPECT_FALSE(melange.LoadMaterials());
  EXPECT_EQ(melange.files.items[0]->materials, nullptr);
}

}  // namespace
}  // namespace kovex_test
