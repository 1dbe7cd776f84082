#include "KOVEX_import_c4d_Dll.h"

#include <dlfcn.h>

#include "KOVEX_import_c4d_LibraryBlocks.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "Zenkit_Console.h"
#include "Zenkit_String.h"
#include "host/file.h"
#include "host/memory.h"

namespace {

constexpr char kLibraryFolder[] = "melange";
constexpr char kLibraryPrefix[] = "KOVEX_melange_v";
constexpr char kLibrarySuffix[] = ".so";


}  // namespace

cDll::cDll(cLoader* reader, cParameters* options, Int32 version)
    : reader(reader), options(options), version(version) {
  // Without a module folder the path would start at the file system's root: the library is
  // only ever taken from the module's own folder, so the path then stays empty.
  const String folder = GeGetPluginPath().GetString();
  if (!folder.IsEmpty())
    path = Filename(folder + String("/") + String(kLibraryFolder) + String("/") + String(kLibraryPrefix) +
                    String::IntToString(version) + String(kLibrarySuffix));
  ConsolePrintf("Dll path: %s", StrUtf8(path.GetString()).Get());
}

cDll::~cDll() {
  if (moduleHandle) dlclose(moduleHandle);
  moduleHandle = nullptr;
  path = Filename();
}

Bool cDll::CreateMaterialFile(const Filename& target, const Float64& documentUnitScale, const Int32& documentUnit) {
  const StrUtf8 pathText(path.GetString());
  if (path.GetString().IsEmpty()) {
    ConsolePrintf("Error: Dll Location is empty");
    return false;
  }
  if (!GeFExist(path)) {
    ConsolePrintf("Error: Dll file not exist");
    return false;
  }
  if (!moduleHandle) {
    dlerror();  // a message left by an earlier call would read as this load's failure
    moduleHandle = dlopen(pathText.Get(), RTLD_LAZY);
    const char* error = dlerror();
    if (!moduleHandle || error) {
      ConsolePrintf("Kovex failed to load Dylib: [%s]", error ? error : "");
      return false;
    }
    ConsolePrintf("Dylib loaded: %s", pathText.Get());
  }

  dlerror();
  const auto getDllVersion = reinterpret_cast<GetDllVersionFunc>(dlsym(moduleHandle, "GetDllVersion"));
  if (!getDllVersion) {
    const char* error = dlerror();
    ConsolePrintf("Kovex failed to get dll version: [%s]", error ? error : "");
    return false;
  }
  if (getDllVersion() != MELANGE_DLL_VERSION) {
    ConsolePrintf("Different DLL version");
    return false;
  }

  const auto createFile =
      reinterpret_cast<CreateMelangeMaterialFileFunc>(dlsym(moduleHandle, "CreateMelangeMaterialFile"));
  if (!createFile) return false;
  // Without the records there is nothing the library could be handed.
  if (!reader || !options) {
    ConsolePrintf("Kovex failed to Create Melange Materials");
    return false;
  }

  // The library reads the blocks in its own layout, made for this call only.
  cLibraryBlocks blocks;
  if (!blocks.Make(*reader)) return false;
  const Int32 result = [&] {
    const StrUtf8 targetText(target.GetString());
    const StrUtf8 folderText(options->textureFolder.GetString());
    return createFile(targetText.Get(), folderText.Get(), blocks.Blocks(), blocks.Count(), options->effectiveScale,
                      documentUnitScale, documentUnit);
  }();
  if (result == 0) {
    ConsolePrintf("Kovex failed to Create Melange Materials");
    return false;
  }
  return true;
}
