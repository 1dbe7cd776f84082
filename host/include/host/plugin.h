// Plug-in data bases, registration, finding plug-ins, and the host's messages, events and
// commands.
//
// Host choices made here:
// - A plug-in id registers once, whatever its kind: a second registration of the id fails
//   (false), the earlier one stays, and the data object passed with it is freed.
// - The host owns every registered data object and frees it at shutdown. A scene loader's
//   data is allocated once, when it registers; a tag's per tag; a list node's per node.
// - Special events are queued and delivered by headless::DeliverEvents, which the runner and
//   tests call after a command returns; core messages carry p1 and p2 under BFM_CORE_PAR1
//   and BFM_CORE_PAR2 (as Int64) and the event id under BFM_CORE_ID.
// - CallCommand of a registered command runs its Execute on the active document when its
//   state is enabled; any other id is a host command, recorded in the transcript.
#pragma once
#include <string>
#include <vector>

#include "host/file.h"
#include "host/scene.h"

class GeDialog;
class Description;
class BaseThread;
class BaseBitmap;

enum class PLUGINTYPE : Int32 {
  ANY = 0, COMMAND = 4, OBJECT = 5, TAG = 6, NODE = 11, SCENELOADER = 15, MESSAGE = 17,
};

constexpr Int32 CMD_ENABLED = 0x40000000;
constexpr Int32 CMD_VALUE = 0x20000000;

// Registration info flags.
constexpr Int32 TAG_VISIBLE = 1;
constexpr Int32 PLUGINFLAG_HIDE = 0x10000000;
constexpr Int32 PLUGINFLAG_HIDEPLUGINMENU = 0x20000000;

enum class EXECUTIONRESULT : Int32 { OK = 0, USERBREAK = 1, OUTOFMEMORY = 2 };

enum class DESCFLAGS_DESC : Int32 { NONE = 0, RESOLVEMULTIPLEDATA = 1, LOADED = 2 };
inline DESCFLAGS_DESC operator|(DESCFLAGS_DESC a, DESCFLAGS_DESC b) {
  return static_cast<DESCFLAGS_DESC>(static_cast<Int32>(a) | static_cast<Int32>(b));
}
inline DESCFLAGS_DESC& operator|=(DESCFLAGS_DESC& a, DESCFLAGS_DESC b) { return a = a | b; }
inline DESCFLAGS_DESC operator&(DESCFLAGS_DESC a, DESCFLAGS_DESC b) {
  return static_cast<DESCFLAGS_DESC>(static_cast<Int32>(a) & static_cast<Int32>(b));
}

enum class SCENEFILTER : Int32 {
  NONE = 0, OBJECTS = 1, MATERIALS = 2, DIALOGSALLOWED = 4, PROGRESSALLOWED = 8, MERGESCENE = 32,
};
inline SCENEFILTER operator|(SCENEFILTER a, SCENEFILTER b) {
  return static_cast<SCENEFILTER>(static_cast<Int32>(a) | static_cast<Int32>(b));
}
inline SCENEFILTER operator&(SCENEFILTER a, SCENEFILTER b) {
  return static_cast<SCENEFILTER>(static_cast<Int32>(a) & static_cast<Int32>(b));
}

class BaseData {
 public:
  virtual ~BaseData() = default;
};

// Data of a node of a module's type (tags, list nodes, scene loaders).
class NodeData : public BaseData {
 public:
  // Writes the node's defaults; false makes the allocation fail.
  virtual Bool Init(GeListNode* node) { return true; }
  virtual Bool GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) { return true; }
  virtual Bool GetDEnabling(GeListNode* node, const DescID& id, const GeData& value, Int32 flags,
                            const BaseContainer* itemDesc) {
    return true;
  }
};

// A new instance, or null.
using DataAllocator = NodeData*();

class TagData : public NodeData {
 public:
  virtual EXECUTIONRESULT Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* thread,
                                  Int32 priority, Int32 flags) {
    return EXECUTIONRESULT::OK;
  }
};

class CommandData : public BaseData {
 public:
  virtual Bool Execute(BaseDocument* doc, GeDialog* parentManager) { return false; }
  virtual Int32 GetState(BaseDocument* doc, GeDialog* parentManager) { return CMD_ENABLED; }
  virtual Bool RestoreLayout(void* secret) { return false; }
};

// The node a scene loader's calls get: one per registered loader.
class BaseSceneLoader : public BaseList2D {
 public:
  explicit BaseSceneLoader(Int32 type) : BaseList2D(type) {}
  void AttachData(NodeData* data) { SetNodeData(data); }
};

class SceneLoaderData : public NodeData {
 public:
  virtual Bool Identify(BaseSceneLoader* node, const Filename& name, UChar* probe, Int32 size) { return false; }
  virtual FILEERROR Load(BaseSceneLoader* node, const Filename& name, BaseDocument* doc, SCENEFILTER filterFlags,
                         String* error, BaseThread* thread) {
    return FILEERROR::UNKNOWN_VALUE;
  }
};

class MessageData : public BaseData {
 public:
  virtual Int32 GetTimer() { return 0; }
  virtual Bool CoreMessage(Int32 id, const BaseContainer& msg) { return false; }
};

// Registration: true when registered. The host takes ownership of data objects (also when the
// registration fails) and copies icons.
Bool RegisterTagPlugin(Int32 id, const String& name, Int32 info, DataAllocator* alloc, const String& description,
                       BaseBitmap* icon, Int32 disklevel);
Bool RegisterCommandPlugin(Int32 id, const String& name, Int32 info, BaseBitmap* icon, const String& help,
                           CommandData* data);
Bool RegisterSceneLoaderPlugin(Int32 id, const String& name, Int32 info, DataAllocator* alloc,
                               const String& description);
Bool RegisterMessagePlugin(Int32 id, const String& name, Int32 info, MessageData* data);
Bool RegisterNodePlugin(Int32 id, const String& name, Int32 info, DataAllocator* alloc, BaseBitmap* icon,
                        Int32 disklevel, Int32* fallback);

// A registered plug-in.
class BasePlugin {
 public:
  virtual ~BasePlugin() = default;
  Int32 GetID() const { return id_; }
  PLUGINTYPE GetPluginType() const { return type_; }
  String GetName() const { return name_; }
  Int32 GetInfo() const { return info_; }
  // The module that registered it (empty for the host's own).
  String GetModuleName() const { return moduleName_; }
  // Commands: the CommandData*; message plug-ins: the MessageData*; scene loaders: the
  // SceneLoaderData*; tags and nodes: null.
  void* GetPluginStructure() const { return structure_; }

 protected:
  BasePlugin(Int32 id, PLUGINTYPE type, const String& name, Int32 info, const String& moduleName)
      : id_(id), type_(type), name_(name), info_(info), moduleName_(moduleName) {}
  void* structure_ = nullptr;

 private:
  Int32 id_;
  PLUGINTYPE type_;
  String name_;
  Int32 info_;
  String moduleName_;
};

// The registered plug-in of that id and kind (ANY: any kind), or null.
BasePlugin* FindPlugin(Int32 id, PLUGINTYPE type);

// Core message container ids.
constexpr Int32 BFM_CORE_ID = 1668310116;    // 'cmid'
constexpr Int32 BFM_CORE_PAR1 = 1885434417;  // 'par1'
constexpr Int32 BFM_CORE_PAR2 = 1885434418;  // 'par2'

// Queued; delivered later on the main thread to every MessageData::CoreMessage and open dialog.
void SpecialEventAdd(Int32 id, UInt p1 = 0, UInt p2 = 0);
// Calls every loaded module's PluginMessage; true when one answered true.
Bool GePluginMessage(Int32 id, void* data);
void CallCommand(Int32 id);
// Nothing runs in the background headless; recorded in the transcript.
void StopAllThreads();
// True on the thread that made the host.
Bool GeIsMainThread();

namespace headless {

struct PluginListing {
  std::string kind;  // "command", "tag", "scene loader", "message", "node"
  Int32 id = 0;
  std::string name;
  std::string module;
};
// Every registration in registration order.
std::vector<PluginListing> ListPlugins(State& state);
// Delivers pending special events (also those posted while delivering); answers how many.
Int32 DeliverEvents(State& state);

}  // namespace headless
