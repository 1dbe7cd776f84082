/*
 * Registers the module's plug-ins from a fixed table and routes the host's plug-in messages.
 * PluginStart hands the table to RunRegistrations, which prints the start banner only after every
 * step has succeeded. PluginMessage answers the load-priority query, loads resources and builds
 * menus. It passes the two scene-loader messages to the functions declared with cDirectMethod:
 * MSG_PLUGIN_RUN_LOADER runs the import, and MSG_PLUGIN_KILL_HOST_DOCUMENT later frees the host's
 * empty document.
 */
#include "KOVEX_import_c4d_Main.h"

#include <array>

#include "KOVEX_import_c4d_Cleaner.h"
#include "KOVEX_import_c4d_Commands.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Menu.h"
#include "KOVEX_import_c4d_DirectMethod.h"
#include "KOVEX_import_c4d_KovexTag.h"
#include "KOVEX_import_c4d_Sorter.h"
#include "KOVEX_import_c4d_Tags.h"
#include "KOVEX_import_c4d_Updater.h"
#include "Zenkit_Console.h"
#include "host/resource.h"

namespace {

// Every plug-in in the order the host must see them; each unit adds its row here when it
// arrives, in this order: KovexTag, NewNullTag, SortTag, UpdateTag, LoaderCommand, Sorter,
// Cleaner, Updater, LoaderDirect, ReceiveMessage, ObjNode.
constexpr std::array kRegistrationSteps{
    RegistrationStep{RegisterKovexTag, "KovexTag"},
    RegistrationStep{RegisterNewNullTag, "NewNullTag"},
    RegistrationStep{RegisterSortTag, "SortTag"},
    RegistrationStep{RegisterUpdateTag, "UpdateTag"},
    RegistrationStep{RegisterKovexCommands, "LoaderCommand"},
    RegistrationStep{RegisterSorterCommand, "Sorter"},
    RegistrationStep{RegisterCleanerCommand, "Cleaner"},
    RegistrationStep{RegisterUpdaterCommand, "Updater"},
    RegistrationStep{RegisterLoaderDirect, "LoaderDirect"},
    RegistrationStep{RegisterMessageHandler, "ReceiveMessage"},
    RegistrationStep{RegisterObjectNode, "ObjNode"},
};

// Reached only from RunRegistrations after the last step, so the banner appears only when every
// plug-in is registered.
void PrintStartBanner() {
  ConsolePrintf("%s", kBannerLine37Equals);
  ConsolePrintf("! %s v%s", KOVEX_PRODUCT_NAME, KOVEX_VERSION_TEXT);
  ConsolePrintf("!");
  ConsolePrintf("! Initial build %d by %s", KOVEX_INITIAL_BUILD_YEAR, KOVEX_WEB_ADDRESS);
  ConsolePrintf("%s", kBannerLine37Equals);
}

}  // namespace

Bool RunRegistrations(const RegistrationStep* steps, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!steps[i].registerPlugin()) {
      ConsolePrintf("Kovex failed to register '%s'", steps[i].name);
      return false;
    }
  }
  PrintStartBanner();
  return true;
}

// The step count comes from the array itself, so a row added to kRegistrationSteps needs no other
// change here.
Bool PluginStart() { return RunRegistrations(kRegistrationSteps.data(), kRegistrationSteps.size()); }

// The host owns every registered plug-in object; the module keeps nothing else.
void PluginEnd() {}

// Any id not listed falls to default and returns false, which tells the host the message was not
// handled here.
Bool PluginMessage(Int32 id, void* data) {
  switch (id) {
    case MSG_PLUGIN_LOAD_PRIORITY:
      // Without a place to write the priority, the query is reported as unhandled instead of
      // writing through a null pointer.
      if (!data) return false;
      *static_cast<Int32*>(data) = KOVEX_LOAD_PRIORITY;
      return true;
    case MSG_PLUGIN_LOAD_RESOURCES:
      return g_resource.Init();
    case MSG_PLUGIN_BUILD_MENUS:
      BuildMenus();
      return true;
    // This id is the hidden import command's id reused as a message id; it imports the stored
    // hand-off into the resolved target document.
    case MSG_PLUGIN_RUN_LOADER:
      return RunLoaderOnTarget();
    // Arrives after the message handler's event round trip, so the host has finished with its
    // document before it is freed.
    case MSG_PLUGIN_KILL_HOST_DOCUMENT:
      return KillHostDocument();
    default:
      return false;
  }
}
