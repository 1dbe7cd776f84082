/*
 * Both import commands end in RunImport. The menu command first prints a banner and imports with
 * no file. The hidden command takes the file name from the loader's hand-off container and imports
 * it. Every step runs under CatchOutOfMemory. If a step runs out of memory, the command reports
 * the memory error instead of importing. Registration cuts two 16-pixel icons from one image,
 * loads the name and help strings, and registers both commands. It fails if the image or either
 * string is missing.
 */
#include "KOVEX_import_c4d_Commands.h"

#include "KOVEX_import_c4d_Controller.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "c4d_symbols.h"
#include "host/bitmap.h"
#include "host/memory.h"
#include "host/prefs.h"
#include "host/resource.h"

namespace {

constexpr Int32 kIconSize = 16;

// One import on the command's stack; a failure is shown once, here, after the import has
// given back what it held (so that memory that ran out is there again for the message).
Bool RunImport(BaseDocument* doc, Bool fileGiven, const Filename& fileName) {
  StopAllThreads();
  // The controller lives inside the lambda, so it is destroyed before any message is shown. A
  // memory failure during the import becomes RESULT_ERR_NO_MEMORY.
  const Int32 code = CatchOutOfMemory(RESULT_ERR_NO_MEMORY, [&] {
    cController controller;
    return controller.Import(doc, fileGiven, fileName);
  });
  // Showing the message can run out of memory too, so it is guarded as well.
  if (code != 0) CatchOutOfMemory([&] { cController::ShowImportError(code); });
  return code == 0;
}

// An import that ran out of memory before it could start.
Bool RunFailedImport() {
  CatchOutOfMemory([] { cController::ShowImportError(RESULT_ERR_NO_MEMORY); });
  return false;
}

}  // namespace

Bool cCommandPluginKOVEX::Execute(BaseDocument* doc, GeDialog*) {
  // If printing the banner runs out of memory, the result is false and the import is never
  // started.
  const Bool announced = CatchOutOfMemory(false, [] {
    ConsolePrintf("%s", kLine37Equals);
    ConsolePrintf("File Opened from Plugins Menu");
    ConsolePrintf("%s", kLine37Equals);
    return true;
  });
  if (!announced) return RunFailedImport();
  return RunImport(doc, false, Filename());
}

Bool cCommandPluginHideKOVEX::Execute(BaseDocument* doc, GeDialog*) {
  Filename fileName;
  const Bool found = CatchOutOfMemory(false, [&] {
    const BaseContainer* handoff = GetWorldPluginData(ID_WORLD_LOADER_HANDOFF);
    // Without a hand-off container the file name stays empty, yet the import is still told that a
    // file was given.
    if (handoff) fileName = handoff->GetFilename(HANDOFF_FILE);
    return true;
  });
  if (!found) return RunFailedImport();
  return RunImport(doc, true, fileName);
}

Bool RegisterKovexCommands() {
  HostOwned<BaseBitmap> types(BaseBitmap::Alloc());  // the icons are copies of it
  const Filename path = GeGetPluginPath() + "res" + "Kovex_type.tif";
  if (!types || types->Init(path) != IMAGERESULT::OK) {
    ConsolePrintf("Kovex failed to load image: Kovex_type.tif");
    return false;
  }
  // The left icon is the 16x16 square at x 0 and the right one is the square at x 16. COPY lets
  // the strip be released right afterwards.
  RegisterIcon(ID_ICON_TYPE_LEFT, types.get(), 0, 0, kIconSize, kIconSize, ICONFLAG::COPY);
  RegisterIcon(ID_ICON_TYPE_RIGHT, types.get(), kIconSize, 0, kIconSize, kIconSize, ICONFLAG::COPY);
  types.reset();

  const String help = GeLoadString(IDS_STATUSCLICK);
  // An empty string is taken to mean the resource could not be loaded.
  if (help.IsEmpty()) {
    ConsolePrintf("Kovex failed to load str: IDS_STATUSCLICK");
    return false;
  }
  const String name = GeLoadString(IDS_IMPORTNAME);
  if (name.IsEmpty()) {
    ConsolePrintf("Kovex failed to load str: IDS_IMPORTNAME");
    return false;
  }
  AutoBitmap icon{String("Kovex_window.tif")};
  // Both commands share the name and help text. Only the visible one gets an icon.
  if (!RegisterCommandPlugin(ID_COMMAND_IMPORT, name, PLUGINFLAG_HIDEPLUGINMENU, icon, help,
                             HostNew<cCommandPluginKOVEX>()))
    return false;
  return RegisterCommandPlugin(ID_COMMAND_IMPORT_HIDDEN, name, PLUGINFLAG_HIDEPLUGINMENU, nullptr, help,
                               HostNew<cCommandPluginHideKOVEX>());
}
