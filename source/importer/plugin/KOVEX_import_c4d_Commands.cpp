#include "KOVEX_import_c4d_Commands.h"

#include "KOVEX_import_c4d_Controller.h"
#include "KOVEX_import_c4d_Ids.h"
#include "Zenkit_Console.h"
#include "c4d_symbols.h"
#include "host/bitmap.h"
#include "host/prefs.h"
#include "host/resource.h"

namespace {

constexpr Int32 kIconSize = 16;

// One import on the command's stack; a failure is shown once, here.
Bool RunImport(BaseDocument* doc, Bool fileGiven, const Filename& fileName) {
  StopAllThreads();
  cController controller;
  const Int32 code = controller.Import(doc, fileGiven, fileName);
  if (code != 0) cController::ShowImportError(code);
  return code == 0;
}

}  // namespace

Bool cCommandPluginKOVEX::Execute(BaseDocument* doc, GeDialog*) {
  ConsolePrintf("%s", kLine37Equals);
  ConsolePrintf("File Opened from Plugins Menu");
  ConsolePrintf("%s", kLine37Equals);
  return RunImport(doc, false, Filename());
}

Bool cCommandPluginHideKOVEX::Execute(BaseDocument* doc, GeDialog*) {
  const BaseContainer* handoff = GetWorldPluginData(ID_WORLD_LOADER_HANDOFF);
  const Filename fileName = handoff ? handoff->GetFilename(HANDOFF_FILE) : Filename();
  return RunImport(doc, true, fileName);
}

Bool RegisterKovexCommands() {
  BaseBitmap* types = BaseBitmap::Alloc();
  const Filename path = GeGetPluginPath() + "res" + "Kovex_type.tif";
  if (!types || types->Init(path) != IMAGERESULT::OK) {
    BaseBitmap::Free(types);
    ConsolePrintf("Kovex failed to load image: Kovex_type.tif");
    return false;
  }
  RegisterIcon(ID_ICON_TYPE_LEFT, types, 0, 0, kIconSize, kIconSize, ICONFLAG::COPY);
  RegisterIcon(ID_ICON_TYPE_RIGHT, types, kIconSize, 0, kIconSize, kIconSize, ICONFLAG::COPY);
  BaseBitmap::Free(types);

  const String help = GeLoadString(IDS_STATUSCLICK);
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
  if (!RegisterCommandPlugin(ID_COMMAND_IMPORT, name, PLUGINFLAG_HIDEPLUGINMENU, icon, help,
                             HostNew<cCommandPluginKOVEX>()))
    return false;
  return RegisterCommandPlugin(ID_COMMAND_IMPORT_HIDDEN, name, PLUGINFLAG_HIDEPLUGINMENU, nullptr, help,
                               HostNew<cCommandPluginHideKOVEX>());
}
