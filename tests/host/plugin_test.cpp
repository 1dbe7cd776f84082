/*
 * Tests how the headless host stores, looks up, allocates and frees registered plug-ins. Small
 * data classes count their live instances in g_liveData and log calls in g_log. The fixture builds
 * a fresh Host per test and adds an in-process module named alpha. AsAlpha and AsNobody set which
 * module counts as calling, so registrations made under AsAlpha belong to alpha and calls into
 * those plug-ins report its path. Tests cover id clashes, ownership on refusal and at shutdown,
 * tag and node allocation, core message delivery, command calls, scene loaders, icons, plug-in
 * messages and thread checks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/state.h"
#include "host/bitmap.h"
#include "host/c4d_main.h"
#include "host/file.h"
#include "host/headless.h"
#include "host/plugin.h"
#include "host/scene.h"

namespace {

// Raised by every Counted constructor and lowered by its destructor, so a test can tell whether
// the host freed each data object it took.
int g_liveData = 0;  // plug-in data objects alive
std::vector<std::string> g_log;

struct Counted {
  Counted() { ++g_liveData; }
  // Copying is deleted so that no hidden copy can change the count.
  Counted(const Counted&) = delete;
  ~Counted() { --g_liveData; }
};

struct Command : CommandData, Counted {
  Int32 state = CMD_ENABLED;
  // Records the document Execute was handed, so a test can check that CallCommand passes the
  // active document and that a disabled command does not run.
  BaseDocument* executedOn = nullptr;
  Bool Execute(BaseDocument* doc, GeDialog*) override {
    executedOn = doc;
    g_log.push_back("execute in " + GeGetPluginPath().ToUtf8());
    return true;
  }
  Int32 GetState(BaseDocument*, GeDialog*) override { return state; }
};

struct Listener : MessageData, Counted {
  std::vector<std::string> received;
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override {
    // Each entry reads as id:par1,par2, taken from the container's two core parameters.
    received.push_back(std::to_string(id) + ":" + std::to_string(msg.GetInt64(BFM_CORE_PAR1)) + "," +
                       std::to_string(msg.GetInt64(BFM_CORE_PAR2)));
    if (id == 1) SpecialEventAdd(2);  // posted while delivering: delivered in the same round
    return true;
  }
};

// MarkerTag::Init returns this value, which lets a test make tag creation fail; the fixture resets
// it to true.
bool g_initSucceeds = true;
struct MarkerTag : TagData, Counted {
  Bool Init(GeListNode* node) override {
    auto* tag = static_cast<BaseTag*>(node);
    // Sets id 1000 in the tag's container, so a test can see that Init ran on the very tag that
    // was returned.
    tag->GetDataInstance()->SetBool(1000, true);
    g_log.push_back("init in " + GeGetPluginPath().ToUtf8());
    return g_initSucceeds;
  }
  static NodeData* Alloc() { return new MarkerTag; }
};
// An allocator that yields nothing, used to check that registration and creation refuse it.
NodeData* AllocNothing() { return nullptr; }

struct Loader : SceneLoaderData, Counted {
  // Claims a file only when CheckSuffix accepts KOVEX; the tests show that a lower-case .kovex
  // name passes and .c4d does not.
  Bool Identify(BaseSceneLoader*, const Filename& name, UChar*, Int32) override { return name.CheckSuffix("KOVEX"); }
  static NodeData* Alloc() { return new Loader; }
};

struct RowNode : NodeData, Counted {
  Bool Init(GeListNode* node) override {
    // Gives parameter 1 the value 3, which ListNodesOfRegisteredTypes reads back after allocating.
    static_cast<BaseList2D*>(node)->SetParameter(DescID(1), GeData(Int32{3}));
    return true;
  }
  static NodeData* Alloc() { return new RowNode; }
};

// Entry for the module alpha. Every lifecycle step succeeds, and messages 1054062 and 1 are
// handled, but only 1054062 is logged.
Int32 AlphaEntry(Int32 action, void* p1, void* p2, void*) {
  switch (action) {
    case C4DMAIN_API_VERSION:
    case C4DMAIN_START:
    case C4DMAIN_END:
      return 1;
    case C4DMAIN_MESSAGE: {
      const Int32 id = *static_cast<const Int32*>(p1);
      if (id == 1054062) g_log.push_back("message " + std::to_string(id));
      return id == 1054062 || id == 1;
    }
    default:
      return 0;
  }
}

class PluginTest : public ::testing::Test {
 protected:
  PluginTest() {
    g_log.clear();
    g_initSucceeds = true;
    // The module is added but not started, so only tests that call StartModules see it answer
    // messages.
    host->AddInProcessModule("alpha", "/plugins/alpha", AlphaEntry);
  }
  // Registrations made as the module "alpha" would make them in PluginStart.
  void AsAlpha() { host->SetCallingModuleForTesting("alpha"); }
  void AsNobody() { host->SetCallingModuleForTesting(""); }
  headless::State& state() { return host->state(); }

  // Held in a unique_ptr so that a test can destroy the host early and check what it freed.
  std::unique_ptr<headless::Host> host = std::make_unique<headless::Host>();
};

TEST_F(PluginTest, AnIdRegistersOnceAndEarlierRegistrationsStay) {
  AsAlpha();
  auto* first = new Command;
  EXPECT_TRUE(RegisterCommandPlugin(1027288, String("Import"), PLUGINFLAG_HIDEPLUGINMENU, nullptr, String("help"), first));
  EXPECT_TRUE(RegisterTagPlugin(1027290, String("Kovex"), TAG_VISIBLE, MarkerTag::Alloc, String("tkovextag"), nullptr, 0));
  EXPECT_EQ(g_liveData, 1);

  // Registering a taken id fails whatever kind is asked for. The host frees the data object passed
  // in at once, so g_liveData stays at 1.
  EXPECT_FALSE(RegisterCommandPlugin(1027288, String("Again"), 0, nullptr, String(), new Command));
  EXPECT_FALSE(RegisterMessagePlugin(1027290, String(), 0, new Listener));  // taken by another kind
  EXPECT_EQ(g_liveData, 1);  // the refused data objects are freed at once
  // Missing data or a missing allocator also makes registration fail.
  EXPECT_FALSE(RegisterCommandPlugin(1, String("no data"), 0, nullptr, String(), nullptr));
  EXPECT_FALSE(RegisterTagPlugin(2, String("no allocator"), 0, nullptr, String(), nullptr, 0));

  BasePlugin* command = FindPlugin(1027288, PLUGINTYPE::COMMAND);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetName(), String("Import"));
  EXPECT_EQ(command->GetInfo(), PLUGINFLAG_HIDEPLUGINMENU);
  EXPECT_EQ(command->GetModuleName(), String("alpha"));
  EXPECT_EQ(command->GetPluginStructure(), static_cast<CommandData*>(first));
  EXPECT_EQ(FindPlugin(1027290, PLUGINTYPE::TAG)->GetID(), 1027290);
  // ANY finds the plug-in whatever its kind, while asking for the wrong kind gives null.
  EXPECT_EQ(FindPlugin(1027290, PLUGINTYPE::ANY), FindPlugin(1027290, PLUGINTYPE::TAG));
  EXPECT_EQ(FindPlugin(1027290, PLUGINTYPE::COMMAND), nullptr);
  EXPECT_EQ(FindPlugin(1028463, PLUGINTYPE::TAG), nullptr);

  // Each listed entry names the plug-in's kind, id, name and owning module.
  const auto listed = headless::ListPlugins(state());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].kind, "command");
  EXPECT_EQ(listed[0].id, 1027288);
  EXPECT_EQ(listed[0].name, "Import");
  EXPECT_EQ(listed[0].module, "alpha");
  EXPECT_EQ(listed[1].kind, "tag");
}

TEST_F(PluginTest, TheHostFreesPluginDataAndModuleElementsWhenItGoes) {
  // Registered with no calling module set, since this test checks only ownership, not module
  // paths.
  RegisterCommandPlugin(1, String("c"), 0, nullptr, String(), new Command);
  RegisterMessagePlugin(2, String(), 0, new Listener);
  RegisterSceneLoaderPlugin(3, String("loader"), 0, Loader::Alloc, String());
  RegisterTagPlugin(4, String("tag"), 0, MarkerTag::Alloc, String(), nullptr, 0);
  RegisterNodePlugin(5, String("row"), 0, RowNode::Alloc, nullptr, 0, nullptr);
  BaseObject* op = BaseObject::Alloc(Onull);
  GetActiveDocument()->InsertObject(op, nullptr, nullptr);
  op->MakeTag(4);
  GeListNode* root = AllocListNode(5);
  AllocListNode(5)->InsertUnderLast(root);  // rows the module never frees
  GetActiveDocument()->StartUndo();
  GetActiveDocument()->AddUndo(UNDOTYPE::CHANGE, op);  // a copy with its tag, kept by undo
  // 3 counts the command, listener and loader data, since a loader is allocated when it registers
  // but a tag plug-in is not. 1 is the tag on op, 2 the two row nodes, and 1 the tag on the undo
  // copy.
  EXPECT_EQ(g_liveData, 3 + 1 + 2 + 1);

  // Destroying the host frees the registered data, the object with its tag, the unfreed row nodes
  // and the undo copy, bringing the count to zero.
  host.reset();
  EXPECT_EQ(g_liveData, 0);
}

TEST_F(PluginTest, MakeTagRunsTheRegisteredInitInItsModule) {
  AsAlpha();
  RegisterTagPlugin(1028663, String("NoSort"), TAG_VISIBLE, MarkerTag::Alloc, String("tsorttag"), nullptr, 0);
  RegisterTagPlugin(1028593, String("broken"), 0, AllocNothing, String(), nullptr, 0);
  // Tags are made with no calling module, yet Init logs alpha's path, because the host calls Init
  // as the module that registered the tag.
  AsNobody();
  BaseObject* op = BaseObject::Alloc(Onull);
  GetActiveDocument()->InsertObject(op, nullptr, nullptr);

  BaseTag* tag = op->MakeTag(1028663);
  ASSERT_NE(tag, nullptr);
  EXPECT_TRUE(tag->GetDataInstance()->GetBool(1000));
  EXPECT_NE(dynamic_cast<MarkerTag*>(tag->GetTagData()), nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"init in /plugins/alpha"}));

  // When Init fails, or the allocator gives null, MakeTag returns null and leaves no tag on the
  // object; only the first tag's data is still alive.
  g_initSucceeds = false;
  EXPECT_EQ(op->MakeTag(1028663), nullptr);
  EXPECT_EQ(op->MakeTag(1028593), nullptr);  // the allocator gave nothing
  EXPECT_EQ(op->GetTag(1028663, 1), nullptr);
  EXPECT_EQ(op->GetTag(1028593), nullptr);
  EXPECT_EQ(g_liveData, 1);
}

TEST_F(PluginTest, ListNodesOfRegisteredTypes) {
  EXPECT_EQ(AllocListNode(1028632), nullptr);  // not registered
  RegisterNodePlugin(1028632, String("Kovex AcObject Node"), CMD_ENABLED, RowNode::Alloc, nullptr, 0, nullptr);
  GeListNode* node = AllocListNode(1028632);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetType(), 1028632);
  GeData value;
  EXPECT_TRUE(node->GetParameter(DescID(1), value));
  EXPECT_EQ(value.GetInt32(), 3);
  // FreeListNode also clears the caller's pointer and frees the node's data.
  FreeListNode(node);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(g_liveData, 0);
}

TEST_F(PluginTest, SpecialEventsReachMessagePluginsWhenDelivered) {
  auto* listener = new Listener;
  AsAlpha();
  RegisterMessagePlugin(1027291, String(), 1, listener);
  AsNobody();
  // SpecialEventAdd only queues; listeners hear nothing until DeliverEvents runs.
  SpecialEventAdd(1027291, 7, 9);
  SpecialEventAdd(1);
  EXPECT_TRUE(listener->received.empty());  // nothing before the command returns

  // Three deliveries take place: the two queued events, then event 2, which the listener posts
  // while handling event 1. A second round finds the queue empty and returns 0.
  EXPECT_EQ(headless::DeliverEvents(state()), 3);
  EXPECT_EQ(listener->received, (std::vector<std::string>{"1027291:7,9", "1:0,0", "2:0,0"}));
  EXPECT_EQ(headless::DeliverEvents(state()), 0);

  std::vector<Int32> toDialogs;
  // Delivered events also go to this dialog callback, with the event id under BFM_CORE_ID.
  state().coreMessageToDialogs = [&](Int32 id, const BaseContainer& msg) { toDialogs.push_back(msg.GetInt32(BFM_CORE_ID)); };
  SpecialEventAdd(604);
  headless::DeliverEvents(state());
  EXPECT_EQ(toDialogs, (std::vector<Int32>{604}));
}

TEST_F(PluginTest, CallCommandRunsPluginCommandsAndRecordsHostOnes) {
  auto* command = new Command;
  AsAlpha();
  RegisterCommandPlugin(1027293, String("Sort"), 0, nullptr, String(), command);
  AsNobody();

  CallCommand(1027293);
  EXPECT_EQ(command->executedOn, GetActiveDocument());
  EXPECT_EQ(g_log, (std::vector<std::string>{"execute in /plugins/alpha"}));

  command->executedOn = nullptr;
  command->state = 0;  // disabled: not run
  CallCommand(1027293);
  EXPECT_EQ(command->executedOn, nullptr);

  // An id with no registered command is not run; it is recorded as a command entry in the
  // transcript.
  CallCommand(12148);
  const auto commands = host->transcript().OfKind(headless::TranscriptEntry::Kind::Command);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0]->value, 12148);
}

TEST_F(PluginTest, SceneLoadersAreAllocatedWhenTheyRegister) {
  EXPECT_TRUE(RegisterSceneLoaderPlugin(1027287, String("KOVEX"), 0, Loader::Alloc, String()));
  // Registration refuses an allocator whose object is not a scene loader, and one that gives null.
  // No plug-in is kept for either, and only the real loader stays alive.
  EXPECT_FALSE(RegisterSceneLoaderPlugin(11, String("no loader"), 0, MarkerTag::Alloc, String()));
  EXPECT_FALSE(RegisterSceneLoaderPlugin(12, String("nothing"), 0, AllocNothing, String()));
  EXPECT_EQ(FindPlugin(11, PLUGINTYPE::ANY), nullptr);
  EXPECT_EQ(g_liveData, 1);

  // The stored structure is the object the allocator made at registration.
  auto* loader = static_cast<SceneLoaderData*>(FindPlugin(1027287, PLUGINTYPE::SCENELOADER)->GetPluginStructure());
  ASSERT_NE(loader, nullptr);
  EXPECT_TRUE(loader->Identify(nullptr, Filename("/tmp/house.kovex"), nullptr, 0));
  EXPECT_FALSE(loader->Identify(nullptr, Filename("/tmp/house.c4d"), nullptr, 0));
}

TEST_F(PluginTest, IconsAreCopiedUnderThePluginId) {
  BaseBitmap* bmp = BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(16, 16), IMAGERESULT::OK);
  EXPECT_TRUE(RegisterCommandPlugin(1027292, String("Clean"), 0, bmp, String(), new Command));
  // GetIcon still works after the caller's bitmap is freed, so the host keeps its own copy of the
  // icon under the plug-in id.
  BaseBitmap::Free(bmp);  // a temporary, as with AutoBitmap
  IconData icon;
  ASSERT_TRUE(GetIcon(1027292, &icon));
  EXPECT_EQ(icon.w, 16);
}

TEST_F(PluginTest, PluginMessagesReachStartedModules) {
  ASSERT_TRUE(host->StartModules());
  // The result follows alpha's answer to each id: true for 1054062 and false for 4242.
  EXPECT_TRUE(GePluginMessage(1054062, nullptr));
  EXPECT_FALSE(GePluginMessage(4242, nullptr));
  EXPECT_EQ(g_log, (std::vector<std::string>{"message 1054062"}));
}

TEST_F(PluginTest, ThreadsAndBackgroundWork) {
  EXPECT_TRUE(GeIsMainThread());
  bool other = true;
  // The thread that built the host counts as main, while a spawned thread does not.
  std::thread([&] { other = GeIsMainThread(); }).join();
  EXPECT_FALSE(other);
  // StopAllThreads leaves exactly one note in the transcript.
  StopAllThreads();
  EXPECT_EQ(host->transcript().OfKind(headless::TranscriptEntry::Kind::Note).size(), 1u);
}

}  // namespace
