// Shared by the material library tests: the module's resources on a fresh host, a companion
// library put into the module's "melange" folder, and a loader on a small exchange file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_Util.h"
#include "host/file.h"
#include "host/scene.h"
#include "host_fixture.h"
#include "kovex_writer.h"

namespace kovex_test {

class MelangeFixture : public HostFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadKovexModule()); }
  ~MelangeFixture() override { UnloadScene(); }

  // Frees what LoadScene made, so that a table of cases can load one scene per case.
  void UnloadScene() {
    loader.reset();
    BaseFile::Free(file);
    KillDocument(document);
  }

  std::filesystem::path LibraryPath() const { return moduleFolder() / "melange" / "KOVEX_melange_v22.so"; }
  // The real companion library, or one of the fakes by variant name.
  void InstallLibrary(const std::string& variant = "") {
    const std::filesystem::path from = variant.empty()
        ? std::filesystem::path(KOVEX_MELANGE_LIBRARY)
        : std::filesystem::path(KOVEX_FAKE_MELANGE_DIR) / (variant + ".so");
    std::filesystem::copy_file(from, LibraryPath(), std::filesystem::copy_options::overwrite_existing);
  }

  // One shader with its C4D block per entry; reads the file into `loader`.
  void LoadScene(const std::vector<std::pair<std::string, std::vector<ParamEntry>>>& shaders,
                 const std::string& name = "house.kovex") {
    Scene scene = NewScene(kV250);
    for (const auto& [shaderName, entries] : shaders) {
      Shader shader;
      shader.name = shaderName;
      scene.shaders.push_back(shader);
      ParamBlock block;
      block.entries = entries;
      scene.c4dShaders.push_back(block);
    }
    const std::string path = (home() / name).string();
    ASSERT_TRUE(WriteFile(path, Write(scene)));
    options.fileName = Filename(path.c_str());
    options.textureFolder = Filename((home() / "tex").string().c_str());
    file = BaseFile::Alloc();
    ASSERT_TRUE(FileOpenRead(file, options.fileName));
    loader = std::make_unique<cLoader>(file, &options);
    ASSERT_EQ(loader->ReadInfo(), RESULT_OK);
    ASSERT_EQ(loader->LoadFile(), RESULT_OK);
    ASSERT_EQ(loader->c4dShaderCount, static_cast<Int32>(shaders.size()));
    document = BaseDocument::Alloc();
    run.targetDocument = document;
  }

  bool HasLine(const std::string& line) {
    for (const std::string& l : transcript().ConsoleLines())
      if (l == line) return true;
    return false;
  }
  bool HasLineStarting(const std::string& start) {
    for (const std::string& l : transcript().ConsoleLines())
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }

  cParameters options;

  cImportRun run;
  BaseFile* file = nullptr;
  std::unique_ptr<cLoader> loader;
  BaseDocument* document = nullptr;
};

}  // namespace kovex_test
