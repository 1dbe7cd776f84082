// Internal host state, one section per concern. Only host/src includes this.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/bitmap.h"
#include "host/dialog.h"
#include "host/gradient.h"
#include "host/headless.h"
#include "host/plugin.h"
#include "host/scene.h"
#include "host/thread.h"
#include "host/view.h"
#include "scene/link_table.h"

namespace headless {

struct Module {
  std::string name;        // file name without suffix, e.g. "KOVEX_import_r25"
  std::string folder;      // the module's folder, holding res/ and melange/
  void* handle = nullptr;  // dlopen handle; null for a module linked into the process (tests)
  ModuleEntry entry = nullptr;
  std::string identity;
  std::vector<std::string> dependencies;
  Int32 priority = 0;
  bool checked = false;    // accepted the API version, told its identity and priority
  bool started = false;    // PluginStart answered true
  bool startTried = false; // PluginStart was called (a failed start stays loaded)
  // --- resources of this module (resource.cpp) ---
  std::unordered_map<Int32, String> strings;
  bool resourcesLoaded = false;
};

// --- plug-ins: a registration (plugin.cpp) ---
struct PluginRecord : BasePlugin {
  PluginRecord(Int32 id, PLUGINTYPE type, const String& name, Int32 info, Module* registeringModule)
      : BasePlugin(id, type, name, info, registeringModule ? String(registeringModule->name.c_str()) : String()),
        module(registeringModule) {}
  Module* module;                   // the module that registered it; null for the host's own
  DataAllocator* alloc = nullptr;   // tags and nodes: called per element
  std::unique_ptr<BaseData> data;   // commands, message plug-ins, scene loaders
  std::unique_ptr<BaseSceneLoader> loaderNode;  // scene loaders: the node their calls get
  String description, help;
  Int32 diskLevel = 0;
  bool hasIcon = false;  // its copy is the icon of the plug-in's id
  void SetStructure(void* p) { structure_ = p; }
};

struct PendingEvent {
  Int32 id;
  UInt p1, p2;
};

// An icon of the host's collection: the host's own copy of its pixels (bitmap.cpp).
struct Icon {
  std::unique_ptr<BaseBitmap> bitmap;
  Int32 flags = 0;  // ICONDATAFLAGS
};

// Gradients handed out by Gradient::Alloc; the ones still here go with the host (gradient.cpp).
struct GradientStore {
  std::unordered_set<Gradient*> live;
  GradientStore() = default;
  GradientStore(const GradientStore&) = delete;
  GradientStore& operator=(const GradientStore&) = delete;
  ~GradientStore();
};

struct State;
// Frees the scene and the plug-ins (module code) before the rest of the State goes.
struct SceneTeardown {
  State& state;
  ~SceneTeardown();
};

struct State {
  // --- modules: the calling module is the context of GeLoadString, GeGetPluginPath and
  // the other resource calls; the host sets it around every call into a module ---
  std::vector<std::unique_ptr<Module>> modules;
  Module* callingModule = nullptr;

  // --- memory ---
  // >0: the allocation that brings it to 0 fails; only allocations on the thread that set
  // it count, so that a run fails the same allocation every time.
  Int64 failAllocationCountdown = 0;
  std::thread::id failAllocationThread;
  bool failHostAllocatorOnly = false;  // operator new neither counts nor fails

  // --- links (weak references to live elements) ---
  UInt64 nextLinkId = 1;
  // Each element keeps its own id; these flat tables answer id -> element and "is this
  // pointer a live element" without a node per element.
  LinkIndex<BaseList2D*> liveElements;
  AddressSet liveAddresses;

  // --- files, preferences, resources, bitmaps (file.cpp, prefs.cpp, resource.cpp, bitmap.cpp) ---
  std::map<Int32, BaseContainer> worldContainers;  // node-based: handed-out pointers stay valid
  bool preferencesLoaded = false;
  bool preferencesCorrupt = false;  // the file found at load is set aside before the next save
  std::string preferencesFile;      // empty: nothing persists (no home)
  std::unordered_map<Int32, Icon> icons;  // registered and (once asked for) built-in icons

  // --- scene graph, documents, undo (scene*.cpp) ---
  std::unique_ptr<GeListHead> documents = std::make_unique<GeListHead>();  // owns its documents
  BaseDocument* activeDocument = nullptr;
  std::vector<BaseDocument*> activationOrder;  // least to most recently activated, in the list
  std::unordered_set<GeListNode*> listNodes;   // AllocListNode nodes not yet freed
  GradientStore gradients;                      // Gradient::Alloc results not yet freed

  // --- plug-ins, modules, messages, events (plugin.cpp, modules.cpp) ---
  std::vector<std::unique_ptr<PluginRecord>> plugins;  // registration order
  std::unordered_map<Int32, PluginRecord*> pluginsById;
  std::deque<PendingEvent> pendingEvents;
  std::thread::id mainThread = std::this_thread::get_id();  // the thread that made the host
  // Open dialogs get core messages through this (set by the dialog code).
  std::function<void(Int32 id, const BaseContainer& msg)> coreMessageToDialogs;
  SceneTeardown sceneTeardown{*this};  // keep last of the scene and plug-in members

  // --- menus (menu.cpp): made on first use ---
  BaseContainer mainMenu;
  bool mainMenuMade = false;
  Int32 menuUpdates = 0;

  // --- dialogs (dialog*.cpp) ---
  std::vector<GeDialog*> openDialogs;           // modal dialogs open now, outermost first
  std::vector<ClosedDialog> closedDialogs;      // in closing order

  // --- user interface (ui.cpp) ---
  StatusLine status;
  std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
  bool yesForNextQuestion = false;  // a Ctrl-C Escape was just taken: its question answers Yes

  // --- import: editor views, main-thread jobs (view.cpp, jobs.cpp) ---
  // Declared after the scene, so the views go before the scene teardown runs.
  std::vector<std::pair<UInt64, std::unique_ptr<BaseDraw>>> views;  // document link id, its view
  std::mutex jobMutex;
  std::condition_variable jobDone;
  std::deque<MainThreadJob*> jobs;      // queued by other threads
  std::unordered_set<MainThreadJob*> finishedJobs;
};

// Sets the calling module for the length of a call into it.
class ModuleScope {
 public:
  ModuleScope(State& s, Module* m) : state_(s), previous_(s.callingModule) { s.callingModule = m; }
  ~ModuleScope() { state_.callingModule = previous_; }
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;

 private:
  State& state_;
  Module* previous_;
};

// --- scene (scene*.cpp, plugin.cpp) ---
// Frees every document, list node and plug-in (their data is module code, so this runs
// before the modules unload). Safe to call more than once.
void FreeScene(State& s);
// The element kind's value of an unwritten parameter, or null (scene_defaults.cpp).
const GeData* FindParameterDefault(Int32 elementType, Int32 parameterId);
// The registration of that id and kind, or null.
PluginRecord* FindPluginRecord(State& s, Int32 id, PLUGINTYPE type);
// New plug-in data for a node of a registered tag or node type, Init not yet run; null when
// the type is not registered or the allocator fails. *registered tells which.
NodeData* AllocNodeData(State& s, Int32 type, PLUGINTYPE kind, Module** module, bool* registered);
// The head of an element's branch, for walking or copying it (scene.cpp). Null for a shader
// list that is empty or was never made, where GetBranchHead would make one.
GeListHead* FilledBranchHead(const BaseList2D& element, LISTSLOT slot);

// --- dialogs (dialog*.cpp) ---
// A core message to every open dialog and to their user areas attached for core messages,
// each inside the scope of the module that opened the dialog.
void SendCoreMessageToDialogs(State& s, Int32 id, const BaseContainer& msg);

// Calls a module's entry inside its scope.
Int32 CallModule(State& s, Module& m, Int32 action, void* p1 = nullptr, void* p2 = nullptr);
// PluginMessage of every started module, each inside its scope; true when any answered true.
Bool SendPluginMessage(State& s, Int32 id, void* data);

}  // namespace headless
