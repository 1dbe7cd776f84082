#include <dlfcn.h>

#include <fstream>
#include <iterator>

#include "KOVEX_import_c4d_Dll.h"
#include "host/headless.h"
#include "melange_fixture.h"

namespace kovex_test {
namespace {

namespace fs = std::filesystem;

class DllTest : public MelangeFixture {
 protected:
  fs::path Target() const { return home() / "materials.c4d"; }
  Bool Create(cDll& dll) {
    const Float64 unitScale = 2.5;
    const Int32 unit = 4;
    return dll.CreateMaterialFile(Filename(Target().string().c_str()), unitScale, unit);
  }
  // Whether the process still has the library mapped.
  bool LibraryMapped() const {
    void* handle = dlopen(LibraryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }
};

TEST_F(DllTest, PathLiesInTheModulesMelangeFolder) {
  cDll dll(nullptr, &options, 22);
  EXPECT_EQ(dll.path.ToUtf8(), LibraryPath().string());
  EXPECT_TRUE(HasLine("Dll path: " + LibraryPath().string()));
}

TEST_F(DllTest, MissingLibraryIsNotLoaded) {
  LoadScene({{"Brick", {}}});
  cDll dll(loader.get(), &options, 22);
  EXPECT_FALSE(Create(dll));
  EXPECT_TRUE(HasLine("Error: Dll file not exist"));
  EXPECT_EQ(dll.moduleHandle, nullptr);
  EXPECT_FALSE(HasLineStarting("Dylib loaded"));
}

// Outside any module there is no module folder: the library is not looked for anywhere else
// (a path from the root, "/melange/...", would be).
TEST_F(DllTest, NoModuleFolderMeansNoLibrary) {
  ASSERT_TRUE(host().SetCallingModuleForTesting(""));
  cDll dll(nullptr, &options, 22);
  EXPECT_TRUE(dll.path.GetString().IsEmpty());
  EXPECT_FALSE(Create(dll));
  EXPECT_TRUE(HasLine("Error: Dll Location is empty"));
}

// Libraries the binding turns down: each leaves the target unwritten, and one that was loaded
// stays loaded until the binding goes.
TEST_F(DllTest, RefusedLibraries) {
  struct Case {
    std::string variant;  // empty: a file that is no library
    std::string line;     // the line the refusal prints (a prefix), or "" for none
    bool loads;
  };
  const std::vector<Case> cases = {
      {"version260", "Different DLL version", true},
      {"no_version", "Kovex failed to get dll version: [", true},
      {"no_create", "", true},
      {"", "Kovex failed to load Dylib: [", false},
  };
  LoadScene({{"Brick", {}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant.empty() ? "not a library" : c.variant);
    transcript().Clear();
    fs::remove(Target());
    fs::remove(LibraryPath());
    if (c.variant.empty()) {
      std::ofstream(LibraryPath()) << "not a library";
    } else {
      InstallLibrary(c.variant);
    }
    {
      cDll dll(loader.get(), &options, 22);
      EXPECT_FALSE(Create(dll));
      EXPECT_FALSE(fs::exists(Target()));  // never asked to create
      if (!c.line.empty()) {
        EXPECT_TRUE(HasLineStarting(c.line));
      }
      EXPECT_FALSE(HasLineStarting("Kovex failed to Create Melange Materials"));
      EXPECT_EQ(HasLine("Dylib loaded: " + LibraryPath().string()), c.loads);
      EXPECT_EQ(LibraryMapped(), c.loads);
      if (c.variant == "no_create") {
        EXPECT_EQ(transcript().ConsoleLines().size(), 2u);  // path, loaded
      }
    }
    EXPECT_FALSE(LibraryMapped());
  }
}

// What the library receives: the texture folder, the blocks with their count, the import scale
// and the document's unit values, in that order.
TEST_F(DllTest, HandsTheBlocksAndValuesOver) {
  InstallLibrary("echo");
  LoadScene({{"Brick", {}}, {"Glass", {}}});
  options.effectiveScale = 0.5;
  struct Case {
    std::string folder;
    std::string expected;
  };
  for (const Case& c : {Case{"/textures/tex", "/textures/tex|2|0.5|2.5|4|Glass"},
                        Case{"", "|2|0.5|2.5|4|Glass"}}) {  // an empty folder goes as an empty text
    options.textureFolder = Filename(c.folder.c_str());
    cDll dll(loader.get(), &options, 22);
    ASSERT_TRUE(Create(dll));
    std::ifstream in(Target());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.expected);
  }
}

TEST_F(DllTest, LibraryThatCannotWriteFails) {
  InstallLibrary();
  LoadScene({{"Brick", {}}});
  cDll dll(loader.get(), &options, 22);
  EXPECT_FALSE(dll.CreateMaterialFile(Filename((home() / "missing" / "m.c4d").string().c_str()), 1.0, 3));
  EXPECT_TRUE(HasLine("Kovex failed to Create Melange Materials"));
}

}  // namespace
}  // namespace kovex_test
