#include "KOVEX_melange.h"

#include <cmath>
#include <cstring>

#include "host/file.h"
#include "host/material.h"
#include "host/memory.h"
#include "host/scene.h"

namespace {

constexpr Int32 kDllVersion = 261;
constexpr Int32 kCompilerVersion = 1929;
constexpr Int32 kPlatform = 64;
constexpr Float64 kSwitchEpsilon = 9.999999974752427e-7;

// What this library understands of one block.
struct BlockInfo {
  String name;
  String image;  // last path component of the first image file; empty when none
  Bool grass = false;
};

// Bytes up to the first zero, never past the field.
template <size_t N>
String FieldText(const char (&field)[N]) {
  return String(std::string_view(field, strnlen(field, N)));
}

// The image is looked for in the texture folder only: a name with a path keeps its last
// component, and one that names no file at all is dropped.
String ImageFileName(const String& value) {
  const String name = Filename(value).GetFileString();
  if (name.IsEmpty() || name == String(".") || name == String("..")) return String();
  return name;
}

BlockInfo ReadBlock(const LibraryParamBlock& block) {
  BlockInfo info;
  info.name = FieldText(block.name);
  if (!block.entries || block.entryCount <= 0) return info;
  for (long i = 0; i < block.entryCount; ++i) {
    const LibraryXmlParam& entry = block.entries[i];
    if (!entry.valid) continue;
    const String fullName = FieldText(entry.fullName);
    if (fullName == String("C4D_SHIMAGE_FILE") && entry.valueType == PARAM_STRING && info.image.IsEmpty())
      info.image = ImageFileName(FieldText(entry.stringValue));
    else if (fullName == String("C4D_CHGRA_STATE") && entry.index == 0 && entry.valueType == PARAM_REAL)
      info.grass = std::fabs(entry.realValue) > kSwitchEpsilon;
  }
  return info;
}

HostOwned<BaseMaterial> MakeMaterial(const String& name, const BlockInfo& info, const Filename& textureFolder) {
  HostOwned<BaseMaterial> mat(BaseMaterial::Alloc(Mmaterial));
  if (!mat) return nullptr;
  mat->SetName(name);
  mat->GetDataInstance()->SetString(MELANGE_SOURCE_NAME, info.name);
  BaseChannel* color = mat->GetChannel(CHANNEL_COLOR);
  if (color && !info.image.IsEmpty()) {
    BaseContainer data = color->GetData();
    data.SetString(BASECHANNEL_TEXTURE, info.image);
    data.SetFilename(BASECHANNEL_SUGGESTEDFOLDER, textureFolder);
    color->SetData(data);
  }
  return mat;
}

// Materials in block order; false when one cannot be made.
Bool FillDocument(BaseDocument* doc, const LibraryParamBlock* blocks, UInt32 count, const Filename& textureFolder) {
  BaseMaterial* last = nullptr;
  auto append = [&](HostOwned<BaseMaterial> mat) {
    if (!mat) return false;
    doc->InsertMaterial(mat.get(), last);
    last = mat.release();
    return true;
  };
  for (UInt32 i = 0; i < count; ++i) {
    const BlockInfo info = ReadBlock(blocks[i]);
    const String index = String::IntToString(i);
    if (!append(MakeMaterial(index, info, textureFolder))) return false;
    if (info.grass && !append(MakeMaterial(index + String("_grass"), info, textureFolder))) return false;
  }
  return true;
}

}  // namespace

extern "C" {

Int32 GetDllVersion() { return kDllVersion; }
Int32 GetCompilerVersion() { return kCompilerVersion; }
Int32 GetPlatform() { return kPlatform; }

Int32 CreateMelangeMaterialFile(const char* target, const char* textureFolder, const LibraryParamBlock* blocks,
                                UInt32 count, Float64 scale, Float64 documentUnitScale, Int32 documentUnit) {
  if (!target || !*target || (count > 0 && !blocks)) return 0;
  HostOwned<BaseDocument> doc(BaseDocument::Alloc());  // in no document list: freed here
  if (!doc) return 0;
  const Bool written = FillDocument(doc.get(), blocks, count, Filename(textureFolder ? textureFolder : "")) &&
                       SaveDocument(doc.get(), Filename(target));
  return written ? 1 : 0;
}

}  // extern "C"
