/*
 * Tests materials in the headless host. Each channel keeps its own container apart from the
 * material's. Shaders and their internal links belong to their material and move with it through
 * freeing, cloning, saving and loading. Layers and texture tags hold weak links, and malformed
 * files load as null with an error. Tests build materials through MakeMaterial, whose shader order
 * and links the later checks rely on, and write files to process-specific temporary paths that
 * TearDown removes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "host/headless.h"
#include "host/material.h"

namespace {

class MaterialTest : public ::testing::Test {
 protected:
  // Adds the process id to the name so that tests running in parallel processes do not share a
  // file.
  std::string TempPath(const char* name) const {
    return (std::filesystem::temp_directory_path() / (std::string("material_test_") + std::to_string(::getpid()) + "_" + name)).string();
  }
  void TearDown() override {
    for (const char* name : {"doc.json", "bad.json"}) std::filesystem::remove(TempPath(name));
  }

  // Must stay declared before doc, because members initialize in declaration order and
  // GetActiveDocument needs the host running.
  headless::Host host;
  BaseDocument* doc = GetActiveDocument();
};

// A material with a bitmap shader in its colour channel and a bump wrapper around a second one.
BaseMaterial* MakeMaterial(const char* name, const char* texture) {
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  mat->SetName(String(name));
  mat->SetParameter(DescID(1017), GeData(Float(0.5)));
  // GetData answers a copy, so the channel is edited here and then written back with SetData.
  BaseContainer color = mat->GetChannel(CHANNEL_COLOR)->GetData();
  color.SetVector(BASECHANNEL_COLOR_EX, Vector(1, 0.5, 0.25));
  color.SetString(BASECHANNEL_TEXTURE, String(texture));
  // The channel test expects this folder under id 1017, which on the material itself holds the 0.5
  // set above.
  color.SetFilename(BASECHANNEL_SUGGESTEDFOLDER, Filename("/tex"));
  mat->GetChannel(CHANNEL_COLOR)->SetData(color);

  BaseShader* bitmap = BaseShader::Alloc(Xbitmap);
  bitmap->GetDataInstance()->SetFilename(BITMAPSHADER_FILENAME, Filename((std::string("/tex/") + texture).c_str()));
  mat->InsertShader(bitmap);
  BaseShader* wrapper = BaseShader::Alloc(Xfusion);
  BaseShader* inner = BaseShader::Alloc(Xbitmap);
  wrapper->InsertShader(inner);
  // The wrapper links its own child shader, and the clone and load tests check that this link
  // points to the copy's child.
  wrapper->GetDataInstance()->SetLink(1001, inner);
  // Inserted after bitmap, so bitmap is the first shader and the wrapper is its next, which is how
  // the tests reach both.
  mat->InsertShader(wrapper, bitmap);
  mat->GetDataInstance()->SetLink(MATERIAL_BUMP_SHADER, wrapper);
  return mat;
}

TEST_F(MaterialTest, ChannelsHaveTheirOwnContainers) {
  BaseMaterial* mat = MakeMaterial("brick", "brick.jpg");
  doc->InsertMaterial(mat);
  // A fresh Mmaterial answers a channel for each of these ids, and null for an unknown id such as
  // 99.
  for (Int32 id : {CHANNEL_COLOR, CHANNEL_BUMP, CHANNEL_ALPHA}) EXPECT_NE(mat->GetChannel(id), nullptr) << id;
  EXPECT_EQ(mat->GetChannel(99), nullptr);

  // 1017 means one thing to the material and another to the channel.
  GeData value;
  ASSERT_TRUE(mat->GetParameter(DescID(1017), value));
  EXPECT_EQ(value.GetFloat(), 0.5);
  EXPECT_EQ(mat->GetChannel(CHANNEL_COLOR)->GetData().GetFilename(1017).ToUtf8(), "/tex");
  EXPECT_EQ(mat->GetChannel(CHANNEL_BUMP)->GetData().GetCount(), 0);

  // GetData answers a copy: changing it changes nothing until SetData.
  BaseContainer copy = mat->GetChannel(CHANNEL_BUMP)->GetData();
  copy.SetInt32(1000, 7);
  EXPECT_EQ(mat->GetChannel(CHANNEL_BUMP)->GetData().GetCount(), 0);

  BaseMaterial* other = BaseMaterial::Alloc(1234);  // another kind: no channels
  EXPECT_EQ(other->GetChannel(CHANNEL_COLOR), nullptr);
  BaseMaterial::Free(other);
  mat->Update(true, true);
  // One Update call is expected to raise the update count from zero to one.
  EXPECT_EQ(mat->GetUpdateCount(), 1);
  EXPECT_EQ(doc->SearchMaterial(String("brick")), mat);
  EXPECT_EQ(doc->SearchMaterial(String("stone")), nullptr);
}

TEST_F(MaterialTest, ShadersGoWithTheirMaterial) {
  BaseMaterial* mat = MakeMaterial("brick", "brick.jpg");
  BaseShader* wrapper = static_cast<BaseShader*>(mat->GetDataInstance()->GetLink(MATERIAL_BUMP_SHADER));
  ASSERT_NE(wrapper, nullptr);
  // A container outside the material holds links to the wrapper and its child, to see whether
  // freeing the material clears them.
  BaseContainer holder;
  holder.SetLink(1, wrapper);
  holder.SetLink(2, wrapper->GetFirstShader());
  EXPECT_EQ(holder.GetLink(2), wrapper->GetDataInstance()->GetLink(1001));
  BaseMaterial::Free(mat);
  // Freeing the material freed its shaders too, so both weak links now read null.
  EXPECT_EQ(holder.GetLink(1), nullptr);
  EXPECT_EQ(holder.GetLink(2), nullptr);
}

TEST_F(MaterialTest, CloneIsAnEqualIndependentCopy) {
  BaseMaterial* mat = MakeMaterial("brick", "brick.jpg");
  doc->InsertMaterial(mat);
  auto* copy = static_cast<BaseMaterial*>(mat->GetClone());
  ASSERT_NE(copy, nullptr);
  // A clone stands outside any document until it is inserted.
  EXPECT_EQ(copy->GetDocument(), nullptr);
  EXPECT_EQ(copy->GetName().ToUtf8(), "brick");
  EXPECT_EQ(copy->GetChannel(CHANNEL_COLOR)->GetData(), mat->GetChannel(CHANNEL_COLOR)->GetData());
  ASSERT_NE(copy->GetFirstShader(), nullptr);
  // The shaders are copied, not shared with the original.
  EXPECT_NE(copy->GetFirstShader(), mat->GetFirstShader());
  EXPECT_EQ(copy->GetFirstShader()->GetDataInstance()->GetFilename(BITMAPSHADER_FILENAME).ToUtf8(), "/tex/brick.jpg");
  // The copy's links point to its own shaders.
  BaseShader* copiedWrapper = copy->GetFirstShader()->GetNext();
  EXPECT_EQ(copy->GetDataInstance()->GetLink(MATERIAL_BUMP_SHADER), copiedWrapper);
  EXPECT_EQ(copiedWrapper->GetDataInstance()->GetLink(1001), copiedWrapper->GetFirstShader());

  BaseContainer changed = copy->GetChannel(CHANNEL_COLOR)->GetData();
  changed.SetString(BASECHANNEL_TEXTURE, String("other.jpg"));
  copy->GetChannel(CHANNEL_COLOR)->SetData(changed);
  // Changing the copy's channel leaves the original's texture as it was.
  EXPECT_EQ(mat->GetChannel(CHANNEL_COLOR)->GetData().GetString(BASECHANNEL_TEXTURE).ToUtf8(), "brick.jpg");
  BaseMaterial::Free(copy);
  // Freeing the copy leaves the original's shaders in place.
  EXPECT_NE(mat->GetFirstShader(), nullptr);
}

TEST_F(MaterialTest, LayersAndTextureTags) {
  GeListHead* layers = doc->GetLayerObjectRoot();
  ASSERT_NE(layers, nullptr);
  LayerObject* walls = LayerObject::Alloc();
  walls->SetName(String("Walls"));
  layers->Insert(walls, nullptr, nullptr);
  EXPECT_EQ(layers->GetFirst(), walls);

  BaseObject* op = BaseObject::Alloc(Onull);
  doc->InsertObject(op, nullptr, nullptr);
  EXPECT_EQ(op->GetLayerObject(), nullptr);
  op->SetLayerObject(walls);
  EXPECT_EQ(op->GetLayerObject(), walls);

  auto* tag = static_cast<TextureTag*>(op->MakeTag(Ttexture));
  ASSERT_NE(dynamic_cast<TextureTag*>(op->GetFirstTag()), nullptr);
  EXPECT_EQ(tag->GetScale(), Vector(1, 1, 1));
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  doc->InsertMaterial(mat);
  tag->SetMaterial(mat);
  tag->SetRot(Vector(0.5, 0, 0));
  tag->SetParameter(DescID(TEXTURETAG_PROJECTION), GeData(Int32{6}));
  EXPECT_EQ(tag->GetMaterial(), mat);
  EXPECT_EQ(tag->GetRot(), Vector(0.5, 0, 0));

  // Freeing the layer and the material must clear the links that the object and the tag hold to
  // them, as checked next.
  LayerObject::Free(walls);
  BaseMaterial::Free(mat);
  EXPECT_EQ(op->GetLayerObject(), nullptr);
  EXPECT_EQ(tag->GetMaterial(), nullptr);
}

TEST_F(MaterialTest, SavedMaterialsLoadBackAlone) {
  doc->InsertMaterial(MakeMaterial("stone", "stone.jpg"));
  doc->InsertMaterial(MakeMaterial("brick", "brick.jpg"));  // first
  BaseObject* op = BaseObject::Alloc(Onull);
  doc->InsertObject(op, nullptr, nullptr);
  static_cast<TextureTag*>(op->MakeTag(Ttexture))->SetMaterial(doc->GetFirstMaterial());
  const std::string path = TempPath("doc.json");
  // Saved with two materials and one object whose texture tag links the first material.
  ASSERT_TRUE(SaveDocument(doc, Filename(path.c_str())));

  String error;
  BaseDocument* loaded = LoadDocument(Filename(path.c_str()), Int32{2}, nullptr, &error);
  ASSERT_NE(loaded, nullptr) << error.ToUtf8();
  EXPECT_EQ(loaded->GetFirstObject(), nullptr);  // only materials
  // Loading builds a separate document without making it the active one.
  EXPECT_NE(GetActiveDocument(), loaded);
  BaseMaterial* brick = loaded->GetFirstMaterial();
  ASSERT_NE(brick, nullptr);
  EXPECT_EQ(brick->GetName().ToUtf8(), "brick");
  EXPECT_EQ(brick->GetNext()->GetName().ToUtf8(), "stone");
  // Channel data survives the round trip equal to the saved material's.
  EXPECT_EQ(brick->GetChannel(CHANNEL_COLOR)->GetData(), doc->GetFirstMaterial()->GetChannel(CHANNEL_COLOR)->GetData());
  ASSERT_NE(brick->GetFirstShader(), nullptr);
  EXPECT_EQ(brick->GetFirstShader()->GetType(), Xbitmap);
  EXPECT_EQ(brick->GetFirstShader()->GetDataInstance()->GetFilename(BITMAPSHADER_FILENAME).ToUtf8(), "/tex/brick.jpg");
  BaseShader* wrapper = brick->GetFirstShader()->GetNext();
  EXPECT_EQ(brick->GetDataInstance()->GetLink(MATERIAL_BUMP_SHADER), wrapper);
  EXPECT_EQ(wrapper->GetDataInstance()->GetLink(1001), wrapper->GetFirstShader());
  KillDocument(loaded);

  // Objects too: the texture tag links the loaded material.
  loaded = LoadDocument(Filename(path.c_str()), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS);
  ASSERT_NE(loaded, nullptr);
  auto* tag = dynamic_cast<TextureTag*>(loaded->GetFirstObject()->GetFirstTag());
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetMaterial(), loaded->GetFirstMaterial());
  KillDocument(loaded);
}

// Each case must make LoadDocument answer null and fill in an error: no file, text cut off
// mid-object, a top-level array, a material type given as a string, and channel data that is a
// number.
TEST_F(MaterialTest, BadFilesLoadAsNull) {
  const std::string path = TempPath("bad.json");
  struct Case {
    const char* text;  // nullptr: no file
  };
  for (const Case& c : {Case{nullptr}, Case{"{ \"materials\": [ {"}, Case{"[1, 2]"},
                        Case{"{\"materials\": [{\"type\": \"x\", \"name\": \"m\"}]}"},
                        Case{"{\"materials\": [{\"type\": 5703, \"name\": \"m\", \"channels\": [{\"id\": 0, \"data\": 3}]}]}"}}) {
    // Removed before each case so that the missing-file case finds nothing and each other case
    // starts from a fresh file.
    std::filesystem::remove(path);
    if (c.text) std::ofstream(path) << c.text;
    String error;
    EXPECT_EQ(LoadDocument(Filename(path.c_str()), Int32{2}, nullptr, &error), nullptr) << (c.text ? c.text : "missing");
    EXPECT_FALSE(error.ToUtf8().empty());
  }
}

}  // namespace
