/*
 * Checks that the manual exists by opening it for reading through a host file handle, passes the
 * path to the system only then, and closes the handle either way.
 */
#include "KOVEX_import_c4d_Help.h"

#include "Zenkit_OutOfMemory.h"
#include "Zenkit_Util.h"
#include "c4d_symbols.h"
#include "host/file.h"
#include "host/memory.h"
#include "host/ui.h"

Bool cOpenHelp::Execute(BaseDocument*, GeDialog*) {
  return CatchOutOfMemory(false, [&] {
    const Filename path = GeGetPluginPath() + KOVEX_MANUAL_FILE;
    HostOwned<BaseFile> file(BaseFile::Alloc());
    if (file && FileOpenRead(file.get(), path)) {
      GeExecuteFile(path);
    } else {
      MessageDialog(IDS_HELP_MISSING);
    }
    if (file) file->Close();
    return true;
  });
}
