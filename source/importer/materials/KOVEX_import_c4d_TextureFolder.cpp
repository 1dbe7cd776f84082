/*
 * Finds the base and texture folders of one import and writes the loader's embedded textures into
 * the texture folder. Locate runs first: it fixes textureBase and turns a default texture folder
 * option into "tex" under it. ExtractEmbeddedTexture looks a name up among the loader's texture
 * records. When no file of that name is already there, it calls EnsureTextureFolder and then
 * writes the record's bytes.
 */
#include "KOVEX_import_c4d_TextureFolder.h"

#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "Zenkit_Util.h"
#include "host/memory.h"

void cTextureFolder::Locate() {
  BaseDocument* doc = run ? run->targetDocument : nullptr;
  const Filename documentPath = doc ? doc->GetDocumentPath() : Filename();
  // With no document path, the exchange file's folder serves as the base and documentHasPath stays
  // false.
  if (!documentPath.IsPopulated()) {
    ConsolePrintString(String("Not found previous texture path"));
    textureBase = options->fileName.GetDirectory();
  } else {
    documentHasPath = true;
    textureBase = documentPath;
  }

  const String folderText = options->textureFolder.GetString();
  // With base "/proj", an option that is empty or exactly "tex" becomes "/proj/tex"; any other
  // value is kept as given.
  if (folderText.IsEmpty() || folderText == String("tex")) options->textureFolder = textureBase + "tex";
}

Bool cTextureFolder::EnsureTextureFolder() {
  // Only success is cached, since textureFolderChecked is set only with textureFolderReady.
  if (textureFolderChecked) return textureFolderReady;
  if (GeFExist(options->textureFolder, true) || GeFCreateDirRec(options->textureFolder)) {
    textureFolderChecked = textureFolderReady = true;
    return true;
  }
  // The option is overwritten, so every later write in this import goes to the fallback folder.
  options->textureFolder = textureBase + "tex";
  ConsolePrintString(String("Texture Location Changed:") + options->textureFolder.GetString());
  if (!GeFCreateDirRec(options->textureFolder)) return false;
  textureFolderChecked = textureFolderReady = true;
  return true;
}

Bool cTextureFolder::ExtractEmbeddedTexture(const String& name, Filename& file) {
  if (!loader->textures || !loader->textureData) return false;
  const String wanted = name.ToUpper();
  Int32 found = -1;
  // A match on the file name beats one on the base name, because the second loop runs only when
  // the first found nothing. Both compare in upper case and take the lowest index.
  for (Int32 i = 0; i < loader->textureCount && found < 0; ++i)
    if (loader->textures[i].file.ToUpper() == wanted) found = i;
  for (Int32 i = 0; i < loader->textureCount && found < 0; ++i)
    if (loader->textures[i].baseName.ToUpper() == wanted) found = i;
  if (found < 0) return false;

  const TextureRecord& record = loader->textures[found];
  // An empty StrFileComponent result stops the extraction with false.
  const String safeName = StrFileComponent(record.file);
  if (safeName.IsEmpty()) return false;
  file = Filename(safeName);
  const Filename fullPath = options->textureFolder + file;

  HostOwned<BaseFile> bf(BaseFile::Alloc());  // closed and freed wherever this stops
  if (!bf) return false;
  Bool ok = false;
  // The file is opened for reading only to prove it exists; its contents are not compared.
  if (fullPath.IsPopulated() && FileOpenRead(bf.get(), fullPath)) {
    ok = true;  // an existing file is kept as it is
  } else if (EnsureTextureFolder()) {
    const Filename target = options->textureFolder + file;
    const UChar* data = loader->textureData[found];
    // A zero dataSize writes an empty file; otherwise the data must be present and written in
    // full.
    ok = FileOpenWrite(bf.get(), target) && (record.dataSize == 0 || (data && bf->WriteBytes(data, record.dataSize)));
    // Close runs even after a failed write, and a failed close also makes the result false.
    ok = bf->Close() && ok;
  }
  return ok;
}
