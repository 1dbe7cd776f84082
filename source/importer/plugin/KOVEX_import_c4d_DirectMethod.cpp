/*
 * A scene loader for files ending in KOVEX. Its Load does not import. It writes the file name, the
 * active document, the host document and the merge flag into the hand-off world container. It then
 * runs a job on the main thread that picks the target document and executes the hidden command,
 * which reads the file from that container. When the target is not the host, the job posts a
 * special event, and CoreMessage answers it by sending the message to kill the host document.
 * ResolveTargetDocument and KillHostDocument read the same container.
 */
#include "KOVEX_import_c4d_DirectMethod.h"

#include "KOVEX_import_c4d_Ids.h"
#include "Zenkit_Console.h"
#include "c4d_symbols.h"
#include "host/memory.h"
#include "host/prefs.h"
#include "host/resource.h"
#include "host/thread.h"
#include "host/ui.h"
#include "Zenkit_OutOfMemory.h"

namespace {

Bool InDocumentList(const BaseDocument* doc) {
  if (!doc) return false;
  // Only pointers are compared, so a stale link in the hand-off is never dereferenced here.
  for (BaseDocument* d = GetFirstDocument(); d; d = d->GetNext())
    if (d == doc) return true;
  return false;
}

CommandData* HiddenCommand() {
  BasePlugin* plugin = FindPlugin(ID_COMMAND_IMPORT_HIDDEN, PLUGINTYPE::COMMAND);
  return plugin ? static_cast<CommandData*>(plugin->GetPluginStructure()) : nullptr;
}

// The hand-off: always on the main thread.
class cLoaderJob : public MainThreadJob {
 public:
  explicit cLoaderJob(BaseDocument* hostDocument) : hostDocument_(hostDocument) {}
  void Run() override {
    CatchOutOfMemory([&] {
      // Passes false, so the host document is left alive while the job runs.
      BaseDocument* target = ResolveTargetDocument(false);
      if (CommandData* command = HiddenCommand()) command->Execute(target, nullptr);
      // The import went somewhere other than the loader's own document. The event lets that
      // document be removed later, and the target becomes active.
      if (target != hostDocument_) {
        SpecialEventAdd(SPECIALEVENT_LOADER_DONE);
        SetActiveDocument(target);
      }
    });
  }

 private:
  BaseDocument* hostDocument_;
};

}  // namespace

NodeData* cDirectMethod::Alloc() { return HostNew<cDirectMethod>(); }

Bool cDirectMethod::Identify(BaseSceneLoader*, const Filename& name, UChar*, Int32) {
  return CatchOutOfMemory(false, [&] {
    // Identifies by suffix alone. The header bytes passed in are ignored.
    return name.CheckSuffix(String("KOVEX"));
  });
}

FILEERROR cDirectMethod::Load(BaseSceneLoader*, const Filename& name, BaseDocument* doc, SCENEFILTER filterFlags,
                              String*, BaseThread*) {
  return CatchOutOfMemory(FILEERROR::OUTOFMEMORY, [&] {
    ConsolePrintf("%s", kLine37Equals);
    ConsolePrintString(String("File Opened from File Menu: ") + name.GetString());
    ConsolePrintf("%s", kLine37Equals);
    StatusClear();

    BaseContainer handoff;
    if (const BaseContainer* stored = GetWorldPluginData(ID_WORLD_LOADER_HANDOFF)) {
      // Starts from the stored hand-off so that entries other than the ones set below are kept.
      handoff = *stored;
    } else {
      ConsolePrintf("Not Found BaseContainer: Direct Loader");
      ConsolePrintf("%s", kLine37Equals);
    }
    handoff.SetFilename(HANDOFF_FILE, name);
    handoff.SetLink(HANDOFF_ACTIVE_DOCUMENT, GetActiveDocument());
    handoff.SetLink(HANDOFF_HOST_DOCUMENT, doc);
    // The load counts as a merge only when the filter flags include MERGESCENE.
    handoff.SetBool(HANDOFF_MERGE, (filterFlags & SCENEFILTER::MERGESCENE) == SCENEFILTER::MERGESCENE);
    SetWorldPluginData(ID_WORLD_LOADER_HANDOFF, handoff, false);

    // The job lives on this stack: it cannot fail to allocate, and Load waits for it.
    cLoaderJob job(doc);
    // Load returns only after the job has run.
    ExecuteOnMainThread(job);
    return FILEERROR::NONE;
  });
}

Bool cMessage::CoreMessage(Int32 id, const BaseContainer&) {
  return CatchOutOfMemory(false, [&] {
    // Returns true for every id. Only the loader's event leads to any action.
    if (id == SPECIALEVENT_LOADER_DONE) GePluginMessage(MSG_PLUGIN_KILL_HOST_DOCUMENT, nullptr);
    return true;
  });
}

BaseDocument* ResolveTargetDocument(Bool killHostDocument) {
  const BaseContainer* handoff = GetWorldPluginData(ID_WORLD_LOADER_HANDOFF);
  if (!handoff) return nullptr;
  auto* previous = dynamic_cast<BaseDocument*>(handoff->GetLink(HANDOFF_ACTIVE_DOCUMENT));
  auto* host = dynamic_cast<BaseDocument*>(handoff->GetLink(HANDOFF_HOST_DOCUMENT));
  const Bool merge = handoff->GetBool(HANDOFF_MERGE);
  // With a merge, or when the host was already the active document, the import goes into the
  // active document. Otherwise it goes back to the previous document if that is still open, or
  // into a new one if it is not.
  if (previous != host && !merge) {
    const Bool alive = InDocumentList(previous);
    // Only RunLoaderOnTarget passes true. The job passes false and relies on the event instead.
    if (killHostDocument && host) KillDocument(host);
    if (!alive) {
      BaseDocument* fresh = BaseDocument::Alloc();
      if (fresh) {
        InsertBaseDocument(fresh);
        SetActiveDocument(fresh);
        return fresh;
      }
      // Without a new document the import goes into the active one.
    } else {
      SetActiveDocument(previous);
    }
  }
  return GetActiveDocument();
}

Bool RunLoaderOnTarget() {
  BaseDocument* target = ResolveTargetDocument(true);
  if (!target) return false;
  CommandData* command = HiddenCommand();
  // False when the hidden command is not registered or its import fails.
  return command && command->Execute(target, nullptr);
}

Bool KillHostDocument() {
  const BaseContainer* handoff = GetWorldPluginData(ID_WORLD_LOADER_HANDOFF);
  if (!handoff) return false;
  auto* host = dynamic_cast<BaseDocument*>(handoff->GetLink(HANDOFF_HOST_DOCUMENT));
  // The host document is already closed or was never linked, so nothing is killed.
  if (!InDocumentList(host)) return false;
  KillDocument(host);
  return true;
}

Bool RegisterLoaderDirect() {
  const String name = GeLoadString(IDS_LOADERNAME);
  if (name.IsEmpty()) return false;
  // Registered with the loader's Alloc and an empty second string.
  return RegisterSceneLoaderPlugin(ID_SCENE_LOADER, name, 0, cDirectMethod::Alloc, String());
}

Bool RegisterMessageHandler() {
  return RegisterMessagePlugin(ID_MESSAGE_HANDLER, String(), 1, HostNew<cMessage>());
}
