/*
 * Exercises the scene-loader path: the direct method identifies files by suffix, and opening one
 * through the host stores a hand-off container in world plugin data holding the file, the document
 * active before, the host's new document and the merge flag. The import then lands in that earlier
 * document while the host document is freed and its link cleared. Further cases cover an earlier
 * document that is gone, a host document already killed, the hidden import command with no
 * hand-off, and jobs run on the main thread for another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KOVEX_import_c4d_DirectMethod.h"
#include "KOVEX_import_c4d_Ids.h"
#include "driver_fixture.h"
#include "host/open.h"
#include "host/plugin.h"
#include "host/prefs.h"
#include "host/thread.h"

namespace {

using namespace kovex_test;
using headless::OpenResult;

class SceneLoaderTest : public DriverTest {
 protected:
  headless::OpenOutcome Open(const std::string& path, bool merge = false) {
    return headless::OpenSceneFile(host(), path, merge);
  }
  // The previous document with one object, so an import into it shows.
  BaseDocument* PreviousWithObject() {
    // The extra null makes the imported root a second object, so a count of 2 shows the import
    // went here and not into a new document.
    BaseDocument* doc = GetActiveDocument();
    doc->InsertObject(BaseObject::Alloc(Onull), nullptr, nullptr);
    return doc;
  }
  // Compares addresses only, so it never reads a document that has already been freed.
  static bool InList(const BaseDocument* doc) {
    for (BaseDocument* d = GetFirstDocument(); d; d = d->GetNext())
      if (d == doc) return true;
    return false;
  }
};

TEST_F(SceneLoaderTest, IdentifiesBySuffixOnly) {
  const std::string scene = WriteScene(MakeBoxScene(), "scene.kovex");
  const std::string renamed = WriteScene(MakeBoxScene(), "scene.bin");
  cDirectMethod loader;
  EXPECT_TRUE(loader.Identify(nullptr, Filename(scene.c_str()), nullptr, 0));
  EXPECT_TRUE(loader.Identify(nullptr, Filename("HOUSE.KOVEX"), nullptr, 0));
  // Content is never read: a valid scene saved as .bin is refused, while a capitalised .KOVEX name
  // that does not exist on disk is accepted.
  EXPECT_FALSE(loader.Identify(nullptr, Filename(renamed.c_str()), nullptr, 0));
  // The host reports a file nobody accepts; the module says nothing.
  const auto outcome = Open(renamed);
  EXPECT_EQ(outcome.result, OpenResult::NoLoader);
  EXPECT_TRUE(transcript().ConsoleLines().empty());
}

TEST_F(SceneLoaderTest, OpeningImportsIntoThePreviousDocumentAndFreesTheHostOne) {
  BaseDocument* previous = PreviousWithObject();
  // Starting with no hand-off means the container checked below can only come from this open.
  ASSERT_EQ(GetWorldPluginData(ID_WORLD_LOADER_HANDOFF), nullptr);
  ASSERT_EQ(Open(WriteScene(MakeBoxScene())).result, OpenResult::Opened);

  EXPECT_TRUE(HasLine("Not Found BaseContainer: Direct Loader"));
  const BaseContainer* handoff = GetWorldPluginData(ID_WORLD_LOADER_HANDOFF);
  ASSERT_NE(handoff, nullptr);
  EXPECT_TRUE(handoff->GetFilename(HANDOFF_FILE).GetString().ToUtf8().ends_with("house.kovex"));
  EXPECT_EQ(handoff->GetLink(HANDOFF_ACTIVE_DOCUMENT), previous);
  EXPECT_EQ(handoff->GetLink(HANDOFF_HOST_DOCUMENT), nullptr);  // freed after the event round trip
  EXPECT_FALSE(handoff->GetBool(HANDOFF_MERGE));

  EXPECT_EQ(CountDocuments(), 1);
  EXPECT_EQ(GetActiveDocument(), previous);
  // The earlier document now holds the marker null and the imported root, with the imported root
  // placed first.
  EXPECT_EQ(CountObjects(previous), 2);
  EXPECT_EQ(previous->GetFirstObject()->GetName().ToUtf8(), "house");
}

TEST_F(SceneLoaderTest, MergeImportsIntoTheActiveDocument) {
  BaseDocument* active = PreviousWithObject();
  ASSERT_EQ(Open(WriteScene(MakeBoxScene()), true).result, OpenResult::Opened);
  EXPECT_TRUE(GetWorldPluginData(ID_WORLD_LOADER_HANDOFF)->GetBool(HANDOFF_MERGE));
  EXPECT_EQ(CountDocuments(), 1);
  EXPECT_EQ(GetActiveDocument(), active);
  EXPECT_EQ(CountObjects(active), 2);
}

// Builds the hand-off by hand instead of opening a file, then kills the document it names as
// previous, so the loader has to fall back to a new document.
TEST_F(SceneLoaderTest, APreviousDocumentThatIsGoneGivesANewDocument) {
  BaseDocument* previous = BaseDocument::Alloc();
  InsertBaseDocument(previous);
  BaseDocument* hostDoc = BaseDocument::Alloc();
  InsertBaseDocument(hostDoc);
  BaseContainer handoff;
  handoff.SetFilename(HANDOFF_FILE, Filename(WriteScene(MakeBoxScene()).c_str()));
  handoff.SetLink(HANDOFF_ACTIVE_DOCUMENT, previous);
  handoff.SetLink(HANDOFF_HOST_DOCUMENT, hostDoc);
  handoff.SetBool(HANDOFF_MERGE, false);
  SetWorldPluginData(ID_WORLD_LOADER_HANDOFF, handoff);
  KillDocument(previous);
  const int before = CountDocuments();

  EXPECT_TRUE(RunLoaderOnTarget());
  // Freed by the resolver (its address may already belong to the new document).
  EXPECT_EQ(GetWorldPluginData(ID_WORLD_LOADER_HANDOFF)->GetLink(HANDOFF_HOST_DOCUMENT), nullptr);
  EXPECT_EQ(CountDocuments(), before);  // one freed, one new
  BaseDocument* target = GetActiveDocument();
  ASSERT_NE(target->GetFirstObject(), nullptr);
  EXPECT_EQ(target->GetFirstObject()->GetName().ToUtf8(), "house");
}

// With no hand-off, and again with a hand-off whose host document was already killed,
// KillHostDocument returns false and frees nothing else.
TEST_F(SceneLoaderTest, KillHostDocumentWhenItIsAlreadyGone) {
  EXPECT_FALSE(KillHostDocument());  // no hand-off stored
  BaseDocument* other = GetActiveDocument();
  BaseDocument* hostDoc = BaseDocument::Alloc();
  InsertBaseDocument(hostDoc);
  BaseContainer handoff;
  handoff.SetLink(HANDOFF_HOST_DOCUMENT, hostDoc);
  SetWorldPluginData(ID_WORLD_LOADER_HANDOFF, handoff);
  KillDocument(hostDoc);
  const int before = CountDocuments();
  EXPECT_FALSE(KillHostDocument());
  EXPECT_EQ(CountDocuments(), before);
  EXPECT_TRUE(InList(other));
}

// Executed directly with no hand-off stored, the command fails, shows a single message box and
// imports nothing.
TEST_F(SceneLoaderTest, HiddenCommandWithoutHandoffReportsTheOpenError) {
  BasePlugin* plugin = FindPlugin(ID_COMMAND_IMPORT_HIDDEN, PLUGINTYPE::COMMAND);
  ASSERT_NE(plugin, nullptr);
  auto* command = static_cast<CommandData*>(plugin->GetPluginStructure());
  EXPECT_FALSE(command->Execute(GetActiveDocument(), nullptr));
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(CountObjects(GetActiveDocument()), 0);
}

// A job from another thread runs on the main thread while its caller waits.
TEST_F(SceneLoaderTest, JobsFromOtherThreadsRunOnTheMainThread) {
  struct Job : MainThreadJob {
    std::atomic<bool> onMain{false};
    // Records whether the job ran on the main thread, read only after the caller has joined.
    void Run() override { onMain = GeIsMainThread(); }
  } job;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    ExecuteOnMainThread(job);
    done = true;
  });
  // The test thread acts as the main thread, running queued jobs until the caller's
  // ExecuteOnMainThread returns and sets done; without this pump the loop would not end.
  while (!done) {
    headless::RunMainThreadJobs(host().state());
    std::this_thread::yield();
  }
  caller.join();
  EXPECT_TRUE(job.onMain);
}

}  // namespace
