// Shared by the tests of the units the scene builders share (object maker, layers, marker
// tags, texture folder, materials): one import's units on a small exchange file, with their
// own target document, made in the order the controller makes them.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Layers.h"
#include "KOVEX_import_c4d_MadeElements.h"
#include "KOVEX_import_c4d_Materials.h"
#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_TextureFolder.h"
#include "host/material.h"
#include "melange_fixture.h"

namespace kovex_test {

// Load builds the five units anew for each scene, after the loader. made is handed to layers and
// materials, and textures to materials, so each unit gets only pointers to units made before it.
class BuildUnitsTest : public MelangeFixture {
 protected:
  // The derived destructor body runs before the base fixture is torn down, so the units, which
  // hold pointers into the loader and run, are freed first.
  ~BuildUnitsTest() override { ResetUnits(); }

  // Resets in reverse order of creation, so materials, which point at textures and made, goes
  // before them.
  void ResetUnits() {
    materials.reset();
    textures.reset();
    layers.reset();
    objects.reset();
    made.reset();
  }

  void Load(const Scene& scene, const std::string& name = "house.kovex") {
    // The units point into the loader and the old document, so they are freed before those. A
    // second Load in one test thus starts from a new file and document.
    ResetUnits();
    loader.reset();
    BaseFile::Free(file);
    if (document) KillDocument(document);
    const std::string path = (home() / name).string();
    // ASSERT_ in a void method only returns from Load. On failure the units stay null, and the
    // test body continues unless it checks HasFatalFailure.
    ASSERT_TRUE(WriteFile(path, Write(scene)));
    options.fileName = Filename(path.c_str());
    file = BaseFile::Alloc();
    ASSERT_TRUE(FileOpenRead(file, options.fileName));
    loader = std::make_unique<cLoader>(file, &options);
    // ReadInfo must succeed before LoadFile reads the body.
    ASSERT_EQ(loader->ReadInfo(), RESULT_OK);
    ASSERT_EQ(loader->LoadFile(), RESULT_OK);
    document = BaseDocument::Alloc();
    // The units get run by pointer and build into this fresh document, not into the active one.
    run.targetDocument = document;
    made = std::make_unique<cMadeElements>(&options, &run);
    objects = std::make_unique<cObjectMaker>(loader.get(), &options, &run);
    layers = std::make_unique<cLayers>(&options, &run, made.get());
    textures = std::make_unique<cTextureFolder>(loader.get(), &options, &run);
    materials = std::make_unique<cMaterials>(loader.get(), &options, &run, textures.get(), made.get());
  }

  // Loads and sets up the texture folder and engine, as the driver does before building.
  void Prepare(const Scene& scene) {
    Load(scene);
    ASSERT_EQ(materials->Setup(), RESULT_OK);
  }

  // MakeTag with the previous tag inserts each new tag after it, so the tags keep the list's
  // order: {a, b} gives a then b.
  BaseObject* AddNull(BaseObject* parent, const char* name, std::initializer_list<Int32> tags = {}) {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetName(String(name));
    document->InsertObject(op, parent, nullptr);
    BaseTag* last = nullptr;
    for (Int32 tag : tags) last = op->MakeTag(tag, last);
    return op;
  }

  // Tag types in the order the object holds them, from the first tag along the next links.
  static std::vector<Int32> TagTypes(const BaseObject* op) {
    std::vector<Int32> types;
    for (BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) types.push_back(t->GetType());
    return types;
  }

  static int CountMaterials(const BaseDocument* doc, const char* name) {
    int n = 0;
    // Each exact name match adds 1 (bool to int): two materials named "Brick" give 2.
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) n += m->GetName().ToUtf8() == name;
    return n;
  }

  static std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Full paths of regular files at any depth below home(), sorted by the set. Folders are left
  // out.
  std::set<std::string> FilesUnderHome() const {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home()))
      if (e.is_regular_file()) files.insert(e.path().string());
    return files;
  }

  int CountLines(const std::string& line) {
    int n = 0;
    // Counts console lines equal to `line` as a whole, not ones that merely contain it.
    for (const std::string& l : transcript().ConsoleLines()) n += l == line;
    return n;
  }

  std::unique_ptr<cMadeElements> made;
  std::unique_ptr<cObjectMaker> objects;
  std::unique_ptr<cLayers> layers;
  std::unique_ptr<cTextureFolder> textures;
  std::unique_ptr<cMaterials> materials;
};

// Copies each char of the text as one byte, with no terminator.
inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A scene with a shader and nothing the internal engine could use.
inline Scene PlainScene() {
  Scene scene = NewScene(kV250);
  Shader brick;
  brick.name = "Brick";
  brick.colour = {0.5, 0.25, 1.0};
  scene.shaders.push_back(brick);
  return scene;
}

// One shader "Brick" with an embedded texture "brick.jpg" and its internal shader record.
inline Scene TexturedScene(int32_t version = kV250) {
  Scene scene = NewScene(version);
  scene.materialMode = 2;
  Shader brick;
  brick.name = "Brick";
  brick.colour = {0.5, 0.25, 1.0};
  scene.shaders.push_back(brick);
  scene.textures.push_back({"brick", "brick.jpg", Bytes("JPEGDATA"), std::nullopt});
  InternalShader internal;
  internal.hasTexture = true;
  internal.textureFile = "brick.jpg";
  internal.textureWidth = 2;
  internal.textureHeight = 3;
  scene.internalShaders.push_back(internal);
  return scene;
}

}  // namespace kovex_test
