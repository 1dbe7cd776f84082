// Plug-in registration, finding plug-ins, special events, commands and plug-in messages.
#include "host/plugin.h"

#include <thread>

#include "core/state.h"
#include "host/bitmap.h"
#include "host/memory.h"

using headless::Host;
using headless::ModuleScope;
using headless::PluginRecord;
using headless::State;
using Kind = headless::TranscriptEntry::Kind;

namespace {

// Null when no host is current; the entry points below then fail or do nothing.
State* CurrentState() {
  Host* host = Host::CurrentOrNull();
  return host ? &host->state() : nullptr;
}

// A new registration, or null when the id is taken.
PluginRecord* AddRecord(State& s, Int32 id, PLUGINTYPE type, const String& name, Int32 info) {
  // A taken id fails without replacing the earlier record; the new record is tied to whichever
  // module is calling.
  if (s.pluginsById.count(id)) return nullptr;
  s.plugins.push_back(std::make_unique<PluginRecord>(id, type, name, info, s.callingModule));
  PluginRecord* record = s.plugins.back().get();
  s.pluginsById[id] = record;
  return record;
}

// Removes the last record in the list, so it is only right for the record just added.
void DropRecord(State& s, PluginRecord* record) {
  s.pluginsById.erase(record->GetID());
  s.plugins.pop_back();
}

// The host keeps a copy of a plug-in's icon, found under the plug-in's id.
bool KeepIcon(Int32 id, BaseBitmap* icon) {
  // A null icon gives false without registering anything; the whole bitmap is copied.
  return icon && RegisterIcon(id, icon, 0, 0, icon->GetBw(), icon->GetBh(), ICONFLAG::COPY);
}

const char* KindName(PLUGINTYPE type) {
  switch (type) {
    case PLUGINTYPE::COMMAND: return "command";
    case PLUGINTYPE::TAG: return "tag";
    case PLUGINTYPE::SCENELOADER: return "scene loader";
    case PLUGINTYPE::MESSAGE: return "message";
    case PLUGINTYPE::NODE: return "node";
    default: return "plug-in";
  }
}

// Tags and list nodes: their data is allocated per element.
Bool RegisterAllocated(PLUGINTYPE type, Int32 id, const String& name, Int32 info, DataAllocator* alloc,
                       const String& description, BaseBitmap* icon, Int32 disklevel) {
  State* s = CurrentState();
  // No host, a null allocator or a taken id fails; a missing icon only leaves hasIcon false.
  if (!s || !alloc) return false;
  PluginRecord* record = AddRecord(*s, id, type, name, info);
  if (!record) return false;
  record->alloc = alloc;
  record->description = description;
  record->hasIcon = KeepIcon(id, icon);
  record->diskLevel = disklevel;
  return true;
}

}  // namespace

Bool RegisterTagPlugin(Int32 id, const String& name, Int32 info, DataAllocator* alloc, const String& description,
                       BaseBitmap* icon, Int32 disklevel) {
  return RegisterAllocated(PLUGINTYPE::TAG, id, name, info, alloc, description, icon, disklevel);
}

Bool RegisterNodePlugin(Int32 id, const String& name, Int32 info, DataAllocator* alloc, BaseBitmap* icon,
                        Int32 disklevel, Int32* fallback) {
  // Nodes are registered with an empty description.
  return RegisterAllocated(PLUGINTYPE::NODE, id, name, info, alloc, String(), icon, disklevel);
}

Bool RegisterCommandPlugin(Int32 id, const String& name, Int32 info, BaseBitmap* icon, const String& help,
                           CommandData* data) {
  // Taking ownership first frees data on every failure path, a taken id included.
  std::unique_ptr<BaseData> owned(data);  // the host's from now on, registered or not
  State* s = CurrentState();
  if (!s || !data) return false;
  PluginRecord* record = AddRecord(*s, id, PLUGINTYPE::COMMAND, name, info);
  if (!record) return false;
  record->help = help;
  record->hasIcon = KeepIcon(id, icon);
  // The record receives the raw pointer here, while ownership passes to record->data on the next
  // line.
  record->SetStructure(data);
  record->data = std::move(owned);
  return true;
}

Bool RegisterMessagePlugin(Int32 id, const String& name, Int32 info, MessageData* data) {
  // Ownership works as in RegisterCommandPlugin.
  std::unique_ptr<BaseData> owned(data);
  State* s = CurrentState();
  if (!s || !data) return false;
  PluginRecord* record = AddRecord(*s, id, PLUGINTYPE::MESSAGE, name, info);
  if (!record) return false;
  record->SetStructure(data);
  record->data = std::move(owned);
  return true;
}

Bool RegisterSceneLoaderPlugin(Int32 id, const String& name, Int32 info, DataAllocator* alloc,
                               const String& description) {
  State* s = CurrentState();
  if (!s || !alloc) return false;
  PluginRecord* record = AddRecord(*s, id, PLUGINTYPE::SCENELOADER, name, info);
  if (!record) return false;
  record->alloc = alloc;
  record->description = description;

  // A loader gets one node and its data at registration, allocated while the registering module is
  // the calling one; if the data is no SceneLoaderData or Init fails, the record just added is
  // dropped again.
  ModuleScope scope(*s, record->module);
  NodeData* data = alloc();
  auto* loader = dynamic_cast<SceneLoaderData*>(data);
  auto node = std::make_unique<BaseSceneLoader>(id);
  node->AttachData(data);  // the node frees it, also when it is no loader
  if (!loader || !loader->Init(node.get())) {
    DropRecord(*s, record);
    return false;
  }
  record->SetStructure(loader);
  record->loaderNode = std::move(node);
  return true;
}

BasePlugin* FindPlugin(Int32 id, PLUGINTYPE type) {
  State* s = CurrentState();
  // PLUGINTYPE::ANY matches a record of any kind.
  return s ? headless::FindPluginRecord(*s, id, type) : nullptr;
}

void SpecialEventAdd(Int32 id, UInt p1, UInt p2) {
  // Only queued; receivers see it when DeliverEvents runs.
  if (State* s = CurrentState()) s->pendingEvents.push_back({id, p1, p2});
}

Bool GePluginMessage(Int32 id, void* data) {
  State* s = CurrentState();
  return s && headless::SendPluginMessage(*s, id, data);
}

void CallCommand(Int32 id) {
  Host* host = Host::CurrentOrNull();
  if (!host) return;
  State& s = host->state();
  // An unknown id is only written to the transcript as a host command.
  PluginRecord* record = headless::FindPluginRecord(s, id, PLUGINTYPE::COMMAND);
  if (!record) {
    host->transcript().Add({Kind::Command, "host command", id});
    return;
  }
  auto* command = static_cast<CommandData*>(record->GetPluginStructure());
  BaseDocument* doc = GetActiveDocument();
  ModuleScope scope(s, record->module);
  // A command that runs out of memory ends there, like one that fails.
  CatchOutOfMemory([&] {
    // Execute runs only when GetState reports CMD_ENABLED.
    if (command->GetState(doc, nullptr) & CMD_ENABLED) command->Execute(doc, nullptr);
  });
}

void StopAllThreads() {
  // Only noted in the transcript; nothing is stopped.
  if (Host* host = Host::CurrentOrNull()) host->transcript().Add({Kind::Note, "StopAllThreads", 0});
}

Bool GeIsMainThread() {
  State* s = CurrentState();
  // With no current host, every thread counts as the main thread.
  return !s || std::this_thread::get_id() == s->mainThread;
}

namespace headless {

PluginRecord* FindPluginRecord(State& s, Int32 id, PLUGINTYPE type) {
  const auto it = s.pluginsById.find(id);
  if (it == s.pluginsById.end()) return nullptr;
  PluginRecord* record = it->second;
  // An id registered under another kind gives null.
  return type == PLUGINTYPE::ANY || record->GetPluginType() == type ? record : nullptr;
}

NodeData* AllocNodeData(State& s, Int32 type, PLUGINTYPE kind, Module** module, bool* registered) {
  PluginRecord* record = FindPluginRecord(s, type, kind);
  *registered = record && record->alloc;
  if (!*registered) return nullptr;
  *module = record->module;
  ModuleScope scope(s, record->module);
  return record->alloc();
}

std::vector<PluginListing> ListPlugins(State& state) {
  std::vector<PluginListing> list;
  // In registration order, across all kinds.
  for (const auto& record : state.plugins)
    list.push_back({KindName(record->GetPluginType()), record->GetID(), record->GetName().ToUtf8(),
                    record->GetModuleName().ToUtf8()});
  return list;
}

Int32 DeliverEvents(State& s) {
  // A receiver that posts on every delivery would never let this return.
  constexpr Int32 kMaxDeliveries = 10000;
  Int32 delivered = 0;
  // Events are delivered first in, first out; events posted during delivery join the queue and go
  // out in the same call, up to kMaxDeliveries, and any left stay queued. Returns the number
  // delivered.
  while (!s.pendingEvents.empty() && delivered < kMaxDeliveries) {
    // Copied before popping, since a reference to the front would dangle after pop_front.
    const PendingEvent event = s.pendingEvents.front();
    s.pendingEvents.pop_front();
    BaseContainer msg(event.id);
    msg.SetInt32(BFM_CORE_ID, event.id);
    msg.SetInt64(BFM_CORE_PAR1, static_cast<Int64>(event.p1));
    msg.SetInt64(BFM_CORE_PAR2, static_cast<Int64>(event.p2));
    // By index: a receiver may register plug-ins meanwhile.
    for (size_t i = 0; i < s.plugins.size(); ++i) {
      PluginRecord* record = s.plugins[i].get();
      if (record->GetPluginType() != PLUGINTYPE::MESSAGE) continue;
      ModuleScope scope(s, record->module);
      CatchOutOfMemory([&] { static_cast<MessageData*>(record->GetPluginStructure())->CoreMessage(event.id, msg); });
    }
    // Dialogs receive the event after all message plug-ins, and only when a receiver is set.
    if (s.coreMessageToDialogs) CatchOutOfMemory([&] { s.coreMessageToDialogs(event.id, msg); });
    ++delivered;
  }
  return delivered;
}

}  // namespace headless
