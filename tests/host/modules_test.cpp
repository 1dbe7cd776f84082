/*
 * Tests how the headless host runs a module's life: version check, messages, start and end. Fake
 * entry points are registered in-process and append each call they get to g_calls, so each test
 * can check the order and result of what StartModules and Shutdown drive. FakeEntry<N> reads its
 * behaviour from slot N of g_fakes. The fixture resets every slot, and Add fills one slot before
 * registering, so the slot index and the template argument must match. Later tests check the SDK
 * dispatcher's version and identity answers and the scan of a plug-ins folder on disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "host/c4d_main.h"
#include "host/file.h"
#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;

// Modules linked into the test, driven through entries like the one host/sdk compiles.
struct FakeModule {
  std::string name;
  // Written back through p2 when message 0 asks for it; a negative value makes the entry decline,
  // so the host keeps its default.
  Int32 priority = 0;  // answer to message 0; none when negative
  bool acceptsVersion = true;
  bool starts = true;
};

std::vector<std::string> g_calls;  // "<module>:<what>" in call order
FakeModule g_fakes[3];

// Each slot gets its own instantiation, so every fake can be handed to the host as a plain
// function pointer while still reading its own FakeModule.
template <int N>
Int32 FakeEntry(Int32 action, void* p1, void* p2, void*) {
  const FakeModule& m = g_fakes[N];
  const auto log = [&](const std::string& what) { g_calls.push_back(m.name + ":" + what); };
  switch (action) {
    case C4DMAIN_API_VERSION:
      // Accepts only when the slot allows it and the version that p1 points at is at least
      // MODULE_MIN_API_VERSION; the bool result becomes 1 or 0.
      return m.acceptsVersion && *static_cast<const Int32*>(p1) >= MODULE_MIN_API_VERSION;
    case C4DMAIN_START:
      // The host calls in with the module as its context.
      log("start in " + GeGetPluginPath().ToUtf8());
      return m.starts;
    case C4DMAIN_MESSAGE: {
      const Int32 id = *static_cast<const Int32*>(p1);
      log(std::to_string(id));
      // Any message other than 0, or 0 to a fake without a priority, is answered true only for ids
      // 1 and 1001188, so every other message looks unhandled to the host.
      if (id != 0 || m.priority < 0) return id == 1 || id == 1001188;
      *static_cast<Int32*>(p2) = m.priority;
      return 1;
    }
    case C4DMAIN_END:
      log("end");
      return 1;
    default:
      return 0;
  }
}

class ModulesTest : public kovex_test::HostFixture {
 protected:
  ModulesTest() {
    g_calls.clear();
    // The slots and the log are globals, so each test starts from default fakes and an empty log.
    for (FakeModule& m : g_fakes) m = FakeModule();
  }
  // The path given here is what GeGetPluginPath reports during this module's calls, as the start
  // entries in the log show.
  void Add(int index, FakeModule m, headless::ModuleEntry entry) {
    g_fakes[index] = m;
    host().AddInProcessModule(m.name, "/plugins/" + m.name, entry);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& m : host().Modules()) names.push_back(m.name);
    return names;
  }
};

// Priorities 5 and 20 put early before late, and silent, which gives no answer, goes last. All
// three get message 0 first. Then each gets message 1 followed by its start, in that order. Only
// after every start do all three get 1001188, in the same order.
TEST_F(ModulesTest, StartsByPriorityWithMessagesZeroAndOneBeforeStartAndMenusAfterAll) {
  Add(0, {"late", 20}, &FakeEntry<0>);
  Add(1, {"early", 5}, &FakeEntry<1>);
  Add(2, {"silent", -1}, &FakeEntry<2>);  // no priority answer: the default 10000
  std::vector<std::string> errors;
  EXPECT_TRUE(host().StartModules(&errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(g_calls, (std::vector<std::string>{
                         "late:0", "early:0", "silent:0",
                         "early:1", "early:start in /plugins/early",
                         "late:1", "late:start in /plugins/late",
                         "silent:1", "silent:start in /plugins/silent",
                         "early:1001188", "late:1001188", "silent:1001188"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"early", "late", "silent"}));
  EXPECT_EQ(GeGetPluginPath().ToUtf8(), "");  // outside a call no module is calling

  g_calls.clear();
  host().Shutdown();
  // A second Shutdown adds no calls: each module is ended once, in reverse start order.
  host().Shutdown();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"silent:end", "late:end", "early:end"}));
}

TEST_F(ModulesTest, AModuleRefusingTheApiVersionIsReportedAndSkipped) {
  // The refused module gets no message, start or end, and StartModules still returns true because
  // nothing failed to start.
  Add(0, {"old", 1, /*acceptsVersion=*/false}, &FakeEntry<0>);
  Add(1, {"good", 2}, &FakeEntry<1>);
  std::vector<std::string> errors;
  EXPECT_TRUE(host().StartModules(&errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("old"), std::string::npos);
  EXPECT_NE(errors[0].find("API version"), std::string::npos);
  EXPECT_EQ(Names(), std::vector<std::string>{"good"});
  for (const std::string& call : g_calls) EXPECT_FALSE(call.starts_with("old:")) << call;
}

TEST_F(ModulesTest, AFailedStartKeepsTheModuleLoadedWithoutMenusAndStillEndsIt) {
  // A failed start makes StartModules return false. The module stays listed first because of its
  // priority 1, gets no 1001188 message, and is still ended last at shutdown.
  Add(0, {"broken", 1, true, /*starts=*/false}, &FakeEntry<0>);
  Add(1, {"good", 2}, &FakeEntry<1>);
  std::vector<std::string> errors;
  EXPECT_FALSE(host().StartModules(&errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("broken: PluginStart failed"), std::string::npos);
  const auto modules = host().Modules();
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_FALSE(modules[0].started);
  EXPECT_TRUE(modules[1].started);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "broken:1001188"), 0);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "good:1001188"), 1);

  g_calls.clear();
  host().Shutdown();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"good:end", "broken:end"}));
}

TEST_F(ModulesTest, TheSdkEntryChecksTheVersionAndTellsTheIdentity) {
  // Nothing beyond the version check and identity is called, so no module code runs here.
  Int32 version = 25003;
  // Both 25003 and a null version pointer are refused, while 25004 is accepted.
  EXPECT_EQ(ModuleMainDispatch(C4DMAIN_API_VERSION, &version, nullptr, nullptr), 0);
  version = 25004;
  EXPECT_EQ(ModuleMainDispatch(C4DMAIN_API_VERSION, &version, nullptr, nullptr), 1);
  EXPECT_EQ(ModuleMainDispatch(C4DMAIN_API_VERSION, nullptr, nullptr, nullptr), 0);
  const ModuleIdentity* identity = nullptr;
  // The identity action writes a pointer to the module's identity into the variable that p1 points
  // at.
  ASSERT_EQ(ModuleMainDispatch(C4DMAIN_IDENTITY, &identity, nullptr, nullptr), 1);
  EXPECT_STREQ(identity->id, "net.kovex.importer");
  ASSERT_EQ(identity->dependencyCount, 3);
  EXPECT_STREQ(identity->dependencies[0], "cinema.framework");
  EXPECT_STREQ(identity->dependencies[1], "core.framework");
  EXPECT_STREQ(identity->dependencies[2], "crypt.framework");
  // An unknown action answers 0.
  EXPECT_EQ(ModuleMainDispatch(99, nullptr, nullptr, nullptr), 0);
}

// A plug-ins folder of libraries that cannot be modules: each is named and skipped.
TEST_F(ModulesTest, LibrariesThatAreNoModulesAreReportedByNameAndSkipped) {
  kovex_test::TempDir plugins;
  const auto write = [](const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  };
  // Garbage and loose are both rejected as unloadable. Mismatch/other.so and notes.txt are not
  // picked up by the scan, so they add no error.
  write(plugins.path() / "Garbage" / "Garbage.so", "not an ELF file");
  write(plugins.path() / "loose.so", std::string("\x7f" "ELF\x02\x01\x01", 7));
  write(plugins.path() / "Mismatch" / "other.so", "ignored: not named after its folder");
  write(plugins.path() / "notes.txt", "ignored");
  // A real shared library without c4d_main is copied from the first system zlib found; where none
  // exists, the expected error count drops from three to two.
  const char* systemLibraries[] = {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                                   "/lib64/libz.so.1", "/usr/lib/libz.so.1"};
  bool haveForeignLibrary = false;
  for (const char* lib : systemLibraries) {
    std::error_code ec;
    if (fs::copy_file(lib, plugins.path() / "zlib.so", ec)) {
      haveForeignLibrary = true;
      break;
    }
  }

  headless::Options options;
  options.pluginsDir = plugins.path().string();
  headless::Host scanning(options);
  std::vector<std::string> errors;
  // With every library rejected, Modules() stays empty while errors carries one message per
  // rejected library.
  EXPECT_TRUE(scanning.LoadModules(&errors));  // nothing failed to start
  EXPECT_TRUE(scanning.Modules().empty());
  std::string all;
  for (const std::string& e : errors) all += e + "\n";
  EXPECT_EQ(errors.size(), haveForeignLibrary ? 3u : 2u) << all;
  EXPECT_NE(all.find("Garbage: cannot load"), std::string::npos) << all;
  EXPECT_NE(all.find("loose: cannot load"), std::string::npos) << all;
  if (haveForeignLibrary) {
    EXPECT_NE(all.find("zlib.so has no c4d_main"), std::string::npos) << all;
  }
}

TEST_F(ModulesTest, AMissingPluginsFolderFailsTheLoad) {
  headless::Options options;
  options.pluginsDir = (home() / "no such folder").string();
  headless::Host scanning(options);
  std::vector<std::string> errors;
  // A missing folder makes LoadModules return false, unlike rejected libraries, and gives exactly
  // one error naming the folder.
  EXPECT_FALSE(scanning.LoadModules(&errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no such folder"), std::string::npos);
}

}  // namespace
