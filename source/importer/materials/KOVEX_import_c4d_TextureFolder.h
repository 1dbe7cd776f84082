// The texture folder of one import and the embedded textures written into it, for the
// materials and for the lights' photometric files.
#pragma once
#include "host/file.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class cLoader;
class cParameters;
struct cImportRun;

class cTextureFolder {
 public:
  // Keeps the two pointers (so it always sees their current values).
  cTextureFolder(cLoader* loader, cParameters* options, cImportRun* run) : loader(loader), options(options), run(run) {}
  cTextureFolder(const cTextureFolder&) = delete;
  cTextureFolder& operator=(const cTextureFolder&) = delete;

  // Once per import, before the material engine is chosen: the base folder is the document's
  // folder, else the exchange file's; a texture folder option left at its default ("tex" or
  // empty) becomes "tex" in that base folder.
  void Locate();
  // Writes the embedded texture of that name into the texture folder (an existing file is
  // kept); `file` receives the name it has there. False when there is no such texture or it
  // cannot be written.
  Bool ExtractEmbeddedTexture(const String& name, Filename& file);

  const Filename& TextureBase() const { return textureBase; }
  Bool DocumentHasPath() const { return documentHasPath; }

  // Internal step, public for the tests: makes the folder when first needed; when it cannot be
  // made, "tex" in the base folder takes its place. Success is kept; after a failure the next
  // call tries again.
  Bool EnsureTextureFolder();

 private:
  cLoader* loader = nullptr;
  cParameters* options = nullptr;
  cImportRun* run = nullptr;  // not owned
  Filename textureBase;
  Bool documentHasPath = false;
  Bool textureFolderChecked = false;
  Bool textureFolderReady = false;
};
