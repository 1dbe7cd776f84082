/*
 * Tests how the import picks its texture folder and writes embedded textures into it, using a
 * fixture that loads exchange scenes into a document and a home() folder. Cases cover a folder
 * resolved beside the document or under home(), lookup of an embedded texture by file name or base
 * name, names with directory parts cut down to their last part, and fallback folders used when the
 * chosen one cannot be created.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "build_units_fixture.h"

namespace kovex_test {
namespace {

namespace fs = std::filesystem;

using TextureFolderTest = BuildUnitsTest;

TEST_F(TextureFolderTest, TextureFolderLiesBesideTheDocumentOrTheExchangeFile) {
  const std::string docFolder = (home() / "project").string();
  const std::string custom = (home() / "my textures").string();
  const struct {
    bool documentHasPath;
    std::string option;
    std::string expected;
  } cases[] = {
      {false, "tex", (home() / "tex").string()},
      {false, "", (home() / "tex").string()},
      {true, "tex", docFolder + "/tex"},
      {true, "", docFolder + "/tex"},
      {true, custom, custom},
      {false, "Tex", "Tex"},  // only exactly "tex" means the default
  };
  // Each case clears the transcript and loads the scene afresh, and the document path is set after
  // loading but before Setup resolves the folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option + (c.documentHasPath ? " with document path" : ""));
    transcript().Clear();
    options.textureFolder = Filename(c.option.c_str());
    Load(PlainScene());
    if (c.documentHasPath) document->SetDocumentPath(Filename(docFolder.c_str()));
    EXPECT_EQ(materials->Setup(), RESULT_OK);
    EXPECT_EQ(options.textureFolder.ToUtf8(), c.expected);
    EXPECT_EQ(textures->DocumentHasPath(), c.documentHasPath);
    EXPECT_EQ(HasLine("Not found previous texture path"), !c.documentHasPath);
    EXPECT_TRUE(HasLine("Project texture path:" + c.expected));
  }
}

TEST_F(TextureFolderTest, EmbeddedTextureIsFoundByFileOrBaseNameAndNeverRewritten) {
  Prepare(TexturedScene());
  const fs::path target = home() / "tex" / "brick.jpg";
  for (const char* name : {"BRICK.JPG", "brick"}) {
    SCOPED_TRACE(name);
    // The target is removed each time so the extraction has to write it; the full name in any case
    // and the base name without its extension both find brick.jpg.
    fs::remove(target);
    Filename out;
    ASSERT_TRUE(textures->ExtractEmbeddedTexture(String(name), out));
    EXPECT_EQ(out.ToUtf8(), "brick.jpg");
    EXPECT_EQ(ReadText(target), "JPEGDATA");
  }
  // An existing file is left as it is, and the extraction still reports success.
  std::ofstream(target, std::ios::binary | std::ios::trunc) << "USER EDIT";
  Filename out;
  EXPECT_TRUE(textures->ExtractEmbeddedTexture(String("brick.jpg"), out));
  EXPECT_EQ(ReadText(target), "USER EDIT");
  EXPECT_FALSE(textures->ExtractEmbeddedTexture(String("stone.jpg"), out));
}

TEST_F(TextureFolderTest, HostileTextureNamesWriteNothingOutsideTheFolder) {
  const struct {
    const char* file;
    const char* written;  // nullptr: refused
  } cases[] = {
      {"../../x.jpg", "x.jpg"}, {"/etc/x", "x"}, {"C:\\maps\\y.png", "y.png"},
      {"..", nullptr},          {".", nullptr},  {"a/..", nullptr},
      {"dir/", nullptr},
  };
  Scene scene = NewScene(kV250);
  for (const auto& c : cases) scene.textures.push_back({"t", c.file, Bytes("DATA"), std::nullopt});
  const fs::path folder = home() / "a" / "b" / "tex";
  options.textureFolder = Filename(folder.string().c_str());
  Prepare(scene);
  // The folder is made before the snapshot, so only files written by the extractions count as new,
  // and each of them must sit directly in folder.
  fs::create_directories(folder);
  const std::set<std::string> before = FilesUnderHome();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Filename out;
    // Directory parts after either '/' or '\\' are dropped, and a name whose last part is '.',
    // '..' or empty is refused.
    EXPECT_EQ(textures->ExtractEmbeddedTexture(String(c.file), out), c.written != nullptr);
    if (c.written) {
      EXPECT_EQ(ReadText(folder / c.written), "DATA");
    }
  }
  for (const std::string& f : FilesUnderHome()) {
    if (before.count(f)) continue;
    EXPECT_EQ(fs::path(f).parent_path(), folder) << f;
  }
}

TEST_F(TextureFolderTest, UncreatableTextureFolderFallsBackOnce) {
  Scene scene = NewScene(kV250);
  scene.textures.push_back({"a", "a.jpg", Bytes("A"), std::nullopt});
  scene.textures.push_back({"b", "b.jpg", Bytes("B"), std::nullopt});
  std::ofstream(home() / "blocker") << "a file where a folder should go";
  options.textureFolder = Filename((home() / "blocker" / "maps").string().c_str());
  Prepare(scene);
  // Clearing after Prepare counts only lines from the extractions: the first one falls back to
  // home()/tex and records the change once, and the second uses the updated option.
  transcript().Clear();
  Filename out;
  EXPECT_TRUE(textures->ExtractEmbeddedTexture(String("a.jpg"), out));
  EXPECT_TRUE(textures->ExtractEmbeddedTexture(String("b.jpg"), out));
  const std::string fallback = (home() / "tex").string();
  EXPECT_EQ(options.textureFolder.ToUtf8(), fallback);
  EXPECT_EQ(CountLines("Texture Location Changed:" + fallback), 1);
  EXPECT_EQ(ReadText(home() / "tex" / "a.jpg"), "A");
  EXPECT_EQ(ReadText(home() / "tex" / "b.jpg"), "B");
}

TEST_F(TextureFolderTest, TextureFolderThatCannotBeMadeAnywhereFailsTheExtraction) {
  Scene scene = NewScene(kV250);
  scene.textures.push_back({"a", "a.jpg", Bytes("A"), std::nullopt});
  std::ofstream(home() / "blocker") << "a file where a folder should go";
  options.textureFolder = Filename((home() / "blocker" / "maps").string().c_str());
  Load(scene);
  // The document path names the blocking file, so the fallback beside it fails too; each attempt
  // tries again and logs the change again, and no file is created.
  document->SetDocumentPath(Filename((home() / "blocker").string().c_str()));
  ASSERT_EQ(materials->Setup(), RESULT_OK);
  const std::set<std::string> before = FilesUnderHome();
  transcript().Clear();
  Filename out;
  EXPECT_FALSE(textures->ExtractEmbeddedTexture(String("a.jpg"), out));
  EXPECT_FALSE(textures->ExtractEmbeddedTexture(String("a.jpg"), out)) << "tried again, fails again";
  EXPECT_EQ(CountLines("Texture Location Changed:" + (home() / "blocker" / "tex").string()), 2);
  EXPECT_EQ(FilesUnderHome(), before);
}

}  // namespace
}  // namespace kovex_test
