// Fails one allocation at a time, of every kind (the host's allocator, and operator new with
// the standard containers on it, in the module and in the host), through first imports (the
// host's file opening) and updates (the import command in update mode on a saved import, which
// the user may have edited), each run in a fresh host in this process, until an allocation
// number where nothing fails any more. Every run must end without a crash and either tell the
// user that memory ran out (an update leaving the document byte-identical, a first import
// leaving a sound one) or succeed with the document a clean run gives. The runs of a case are
// shared out over shards, which ctest runs side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/headless.h"
#include "host/material.h"
#include "host/open.h"
#include "host/plugin.h"
#include "host/thread.h"
#include "host/ui.h"
#include "kovex_writer.h"
#include "module_host.h"
#include "scene_check.h"
#include "temp_dir.h"
#include "update_support.h"

namespace {

namespace fs = std::filesystem;
using headless::DialogAction;
using nlohmann::json;
using Kind = headless::TranscriptEntry::Kind;
using namespace kovex_test;

constexpr Int32 kImportCommand = 1027288;
constexpr Int32 kModeUpdate = 11306, kTargets = 11307;
// The instance dialog and its instance column's popup (entry 1: every row on).
constexpr Int32 kInstanceDialog = 20000, kInstancePopup = 20004;
// The messages that tell the user memory ran out: the import's, the options dialog's, the
// file reader's, and the host's own when it cannot open the file for want of memory.
const std::set<std::string> kMemoryMessages = {
    "out of memory",
    "Not enough memory to go on. The scene may be incomplete.",
    "The import options dialog could not be opened: not enough memory. Nothing was imported.",
    "Not enough memory to read the file.",
};

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteScene(const Scene& scene, const fs::path& path) { ASSERT_TRUE(WriteFile(path.string(), Write(scene))); }

// What one run left: the message boxes it showed, its console errors and the saved document.
struct Outcome {
  bool allocationFailed = false;
  std::vector<std::string> boxes;
  std::set<std::string> consoleErrors;  // lines beginning "Error: ", "Warning: " or "Fatal: "
  std::string document;                 // saved as JSON
  std::string structure;                // the structural check's problems
  std::string lastLines;                // the run's last console lines and boxes, to tell where it stopped
  std::string console;                  // every console line
};

// Hosts with their module, each import or update run in a fresh one.
class Sweep {
 public:
  Sweep() {
    // Thousands of hosts each save their preferences; in memory their fsync costs nothing.
    if (fs::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
  }

  fs::path Path(const std::string& name) const { return dir_.path() / name; }

  // The chosen instances: every instance record as an instance.
  void ChooseAllInstances() { allInstances_ = true; }
  // The companion library in the module's folder, for material mode 3.
  void WithMaterialLibrary() { library_ = true; }

  // A first import of `file` through the host's file opening, the nth allocation failing
  // (0: none).
  Outcome Open(const fs::path& file, Int64 n) {
    ModuleHost session;
    if (!Start(session)) return {};
    const std::string path = file.string();
    session.host().FailAllocationAfter(n);
    const headless::OpenOutcome outcome = headless::OpenSceneFile(session.host(), path);
    Outcome o = Finish(session, GetActiveDocument());
    if (outcome.result != headless::OpenResult::Opened && o.boxes.empty()) o.boxes.push_back(outcome.message);
    return o;
  }

  // An update of the saved document `doc` with `file`, the nth allocation failing.
  Outcome Update(const fs::path& doc, const fs::path& file, Int64 n) {
    ModuleHost session;
    if (!Start(session)) return {};
    BaseDocument* loaded = LoadDocument(Filename(String(doc.string())), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS);
    if (!loaded) {
      ADD_FAILURE() << "the saved import did not load";
      return {};
    }
    InsertBaseDocument(loaded);
    SetActiveDocument(loaded);
    session.script().fileChoices.push_back(file.string());
    session.script().dialogs.push_back({{.kind = DialogAction::Click, .gadget = kModeUpdate},
                                        {.kind = DialogAction::SelectRows, .gadget = kTargets, .rows = {0}}});
    session.host().FailAllocationAfter(n);
    CallCommand(kImportCommand);
    headless::RunMainThreadJobs(session.host().state());
    headless::DeliverEvents(session.host().state());
    return Finish(session, GetActiveDocument());
  }

  // The document as loaded from `doc` and saved again, untouched.
  std::string Resaved(const fs::path& doc) {
    ModuleHost session;
    BaseDocument* loaded = LoadDocument(Filename(String(doc.string())), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS);
    const fs::path out = Path("resaved.json");
    headless::SaveDocumentJson(loaded, out.string());
    KillDocument(loaded);
    return ReadBytes(out);
  }

  fs::path Save(const std::string& document, const std::string& name) {
    const fs::path path = Path(name);
    std::ofstream(path, std::ios::binary) << document;
    return path;
  }

 private:
  bool Start(ModuleHost& session) {
    if (!session.StartKovexModule()) {
      ADD_FAILURE() << "the module did not start";
      return false;
    }
    if (library_) {
      const fs::path library(KOVEX_MELANGE_LIBRARY);
      fs::create_symlink(library, session.moduleFolder() / "melange" / library.filename());
    }
    if (allInstances_) {
      session.script().dialogsByResource[kInstanceDialog].push_back(
          {{.kind = DialogAction::Choose, .gadget = kInstancePopup, .value = GeData(1)}, {.kind = DialogAction::Ok}});
    }
    return true;
  }

  Outcome Finish(ModuleHost& session, BaseDocument* doc) {
    Outcome o;
    o.allocationFailed = !session.host().AllocationFailurePending();
    session.host().FailAllocationAfter(0);
    std::deque<std::string> last;
    for (const auto& e : session.transcript().Entries()) {
      if (e.kind == Kind::MessageBox) o.boxes.push_back(e.text);
      if (e.kind != Kind::Console && e.kind != Kind::MessageBox) continue;
      if (e.kind == Kind::Console) o.console += e.text + "\n";
      if (e.text.starts_with("Error: ") || e.text.starts_with("Warning: ") || e.text.starts_with("Fatal: "))
        o.consoleErrors.insert(e.text);
      last.push_back(e.text);
      if (last.size() > 6) last.pop_front();
    }
    for (const std::string& line : last) o.lastLines += line + " | ";
    if (doc) {
      o.structure = CheckScene(doc);
      const fs::path out = Path("out.json");
      headless::SaveDocumentJson(doc, out.string());
      o.document = ReadBytes(out);
    }
    return o;
  }

  TempDir dir_;
  bool allInstances_ = false;
  bool library_ = false;
};

// Where two saved documents first differ, with a little of each around it.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = at < 80 ? 0 : at - 80;
  return "at byte " + std::to_string(at) + ": ..." + a.substr(from, 160) + "... instead of ..." + b.substr(from, 160) +
         "...";
}

bool ToldOutOfMemory(const Outcome& o) { return o.boxes.size() == 1 && kMemoryMessages.contains(o.boxes.front()); }

// What a run with an allocation failing did wrong, or "".
std::string Judge(const Outcome& o, const Outcome& clean, const std::string* before) {
  std::ostringstream problems;
  for (const std::string& line : o.consoleErrors)
    if (!clean.consoleErrors.contains(line)) problems << "console error a clean run does not print: " << line << "; ";
  if (ToldOutOfMemory(o)) {
    if (before && o.document != *before)
      problems << "the failed update changed the document " << FirstDifference(o.document, *before) << "; ";
    if (!o.structure.empty()) problems << "unsound document: " << o.structure;
  } else if (!o.boxes.empty()) {
    problems << "other message: " << o.boxes.front() << "; ";
  } else if (o.document != clean.document) {
    problems << "reported success with a document unlike a clean run's " << FirstDifference(o.document, clean.document)
             << "; ";
  }
  if (!problems.str().empty()) problems << "(last lines: " << o.lastLines << ")";
  return problems.str();
}

// ---- The cases ------------------------------------------------------------------------------

// Three windows of one record at x = 14, 18 and 22, and a wall.
Scene WindowsScene() {
  Scene s = MakeBoxScene();
  s.elements[0].name = "Wand";
  for (double x : {14.0, 18.0, 22.0}) {
    const int32_t window = AddBox(s, {x, 0, 0}, {x + 1, 1, 1});
    s.elements[static_cast<size_t>(window)].isInstance = true;
    s.elements[static_cast<size_t>(window)].baseName = "Fenster 1,20";
  }
  ComputeBounds(s);
  return s;
}

// One material of the companion library's kind (C4D shader block) on a box.
Scene LibraryMaterialScene() {
  Scene s = MakeBoxScene(kV220);
  s.materialMode = 3;
  s.shaders[0].name = "Brick";
  s.internalShaders.resize(1);
  ParamBlock brick;
  brick.entries = {ParamEntry::Real("C4D_VER_MAIN", 22), ParamEntry::Real("C4D_CHSIZE_HORSIZE", 200),
                   ParamEntry::Real("C4D_CHSIZE_VERSIZE", 100), ParamEntry::Real("C4D_CHSIZE_ANGLE", 90)};
  s.c4dShaders = {brick};
  return s;
}

enum class Case {
  QuadsImport,             // one element of two quads
  QuadsUpdate,             // and its update with the same file
  NewLayerAndShaderUpdate, // an update whose file adds a layer and a shader
  HouseImport,             // the example scene, every fifth allocation
  HouseUpdate,
  WindowsImport,           // instances chosen in the instance dialog
  LockedWindowsUpdate,     // an update of two instances the user locked and tagged
  LibraryMaterialImport,   // material mode 3 through the companion library
};

struct Shard {
  Case which;
  const char* name;
  Int64 stride;
  Int64 shards;
  Int64 shard;
};

void PrintTo(const Shard& s, std::ostream* out) { *out << s.name << " shard " << s.shard << " of " << s.shards; }

// Runs `run` for the allocation numbers of the shard (1 + stride x (shard + k x shards)) until
// one in which no allocation failed; every problem is one line of the answer.
// KOVEX_SWEEP_ONLY=N runs the Nth allocation's run alone (to follow one under a debugger).
template <typename Run>
std::string SweepShard(const Shard& s, const Outcome& clean, const std::string* before, Run run) {
  if (const char* only = std::getenv("KOVEX_SWEEP_ONLY")) {
    const Outcome o = run(std::atoll(only));
    return o.allocationFailed ? Judge(o, clean, before) : "";
  }
  std::ostringstream failures;
  for (Int64 k = 0;; ++k) {
    const Int64 n = 1 + s.stride * (s.shard + k * s.shards);
    const Outcome o = run(n);
    if (!o.allocationFailed) {
      if (k == 0) failures << "no allocation failed: nothing was swept\n";
      break;
    }
    const std::string problems = Judge(o, clean, before);
    if (!problems.empty()) failures << "allocation " << n << ": " << problems << "\n";
  }
  return failures.str();
}

class AllocationFailureSweep : public ::testing::TestWithParam<Shard> {
 protected:
  // A first import of the file, every allocation of the shard failing in turn; a clean run
  // shows each of `shows` (what the case is about) in its document or console.
  void SweepOpen(Sweep& sweep, const fs::path& file, const std::vector<std::string>& shows = {}) {
    const Outcome clean = sweep.Open(file, 0);
    ASSERT_TRUE(clean.boxes.empty()) << clean.boxes.front();
    ASSERT_EQ(clean.structure, "");
    for (const std::string& made : shows) ASSERT_NE((clean.document + clean.console).find(made), std::string::npos) << made;
    EXPECT_EQ(SweepShard(GetParam(), clean, nullptr, [&](Int64 n) { return sweep.Open(file, n); }), "");
  }

  // An update of the saved import with the file, every allocation of the shard failing in turn.
  void SweepUpdate(Sweep& sweep, const fs::path& doc, const fs::path& file, const std::vector<std::string>& shows = {}) {
    const std::string before = sweep.Resaved(doc);
    const Outcome clean = sweep.Update(doc, file, 0);
    ASSERT_TRUE(clean.boxes.empty()) << clean.boxes.front();
    ASSERT_EQ(clean.structure, "");
    for (const std::string& made : shows) ASSERT_NE((clean.document + clean.console).find(made), std::string::npos) << made;
    EXPECT_EQ(SweepShard(GetParam(), clean, &before, [&](Int64 n) { return sweep.Update(doc, file, n); }), "");
  }

  // A clean first import of the file, saved.
  fs::path Imported(Sweep& sweep, const fs::path& file) {
    const Outcome clean = sweep.Open(file, 0);
    EXPECT_TRUE(clean.boxes.empty());
    return sweep.Save(clean.document, "imported.json");
  }
};

TEST_P(AllocationFailureSweep, EndsCleanlyAndLosesNothing) {
  Sweep sweep;
  const fs::path quads = sweep.Path("quads.kovex");
  const fs::path windows = sweep.Path("windows.kovex");
  const fs::path house = KOVEX_SOURCE_DIR "/examples/house.kovex";
  switch (GetParam().which) {
    case Case::QuadsImport:
      WriteScene(MakeGridScene(1, 2), quads);
      SweepOpen(sweep, quads);
      break;
    case Case::QuadsUpdate:
      WriteScene(MakeGridScene(1, 2), quads);
      SweepUpdate(sweep, Imported(sweep, quads), quads);
      break;
    case Case::NewLayerAndShaderUpdate: {
      Scene s = MakeGridScene(2, 1);
      WriteScene(s, quads);
      const fs::path doc = Imported(sweep, quads);
      s.layers.push_back({"L2"});
      s.elements[1].layerIndex = 1;
      s.shaders.push_back({"Oak", 0, 0, {0.6, 0.4, 0.2}});
      s.polygons[1].shader = 1;
      const fs::path grown = sweep.Path("grown.kovex");
      WriteScene(s, grown);
      SweepUpdate(sweep, doc, grown, {"\"L2\"", "\"Oak\""});
      break;
    }
    case Case::HouseImport:
      SweepOpen(sweep, house);
      break;
    case Case::HouseUpdate:
      SweepUpdate(sweep, Imported(sweep, house), house);
      break;
    case Case::WindowsImport:
      sweep.ChooseAllInstances();
      WriteScene(WindowsScene(), windows);
      SweepOpen(sweep, windows, {"\"Fenster 1,20 :: 2\""});
      break;
    case Case::LockedWindowsUpdate: {
      sweep.ChooseAllInstances();
      WriteScene(WindowsScene(), windows);
      json doc = json::parse(ReadBytes(Imported(sweep, windows)));
      // The user locks two of the instances and tags them, and adds a null of their own that
      // keeps its children's order.
      int locked = 0;
      std::function<void(json&)> visit = [&](json& op) {
        if (op["type"] == update_test::kInstance && locked < 2) {
          update_test::Lock(op);
          op["tags"].push_back(update_test::UserTag());
          ++locked;
        }
        for (json& child : op["children"]) visit(child);
      };
      for (json& op : doc["objects"]) visit(op);
      ASSERT_EQ(locked, 2) << "the windows were not imported as instances";
      json mine = update_test::UserNull("Mine", Vector(), false);
      mine["tags"].push_back(update_test::NoSort(true));
      update_test::Root(doc)["children"].push_back(mine);
      SweepUpdate(sweep, sweep.Save(doc.dump(1), "edited.json"), windows);
      break;
    }
    case Case::LibraryMaterialImport:
      sweep.WithMaterialLibrary();
      WriteScene(LibraryMaterialScene(), quads);
      SweepOpen(sweep, quads, {"C4D Engine Material Mode!"});
      break;
  }
}

// Under the sanitizers a run costs about ten times as much: there the shards take every
// fifth allocation number of the plain build's list.
#if defined(__SANITIZE_ADDRESS__)
constexpr Int64 kSanitizerStride = 5;
#else
constexpr Int64 kSanitizerStride = 1;
#endif

std::vector<Shard> Shards(Case which, const char* name, Int64 stride, Int64 shards) {
  std::vector<Shard> out;
  for (Int64 k = 0; k < shards; ++k) out.push_back({which, name, stride * kSanitizerStride, shards, k});
  return out;
}

std::vector<Shard> AllShards() {
  std::vector<Shard> all;
  for (const auto& part : {Shards(Case::QuadsImport, "QuadsImport", 1, 4), Shards(Case::QuadsUpdate, "QuadsUpdate", 1, 4),
                           Shards(Case::NewLayerAndShaderUpdate, "NewLayerAndShaderUpdate", 1, 4),
                           Shards(Case::HouseImport, "HouseImport", 5, 4), Shards(Case::HouseUpdate, "HouseUpdate", 5, 4),
                           Shards(Case::WindowsImport, "WindowsImport", 1, 4),
                           Shards(Case::LockedWindowsUpdate, "LockedWindowsUpdate", 1, 4),
                           Shards(Case::LibraryMaterialImport, "LibraryMaterialImport", 1, 4)})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, AllocationFailureSweep, ::testing::ValuesIn(AllShards()),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                           return std::string(info.param.name) + "_" + std::to_string(info.param.shard);
                         });

}  // namespace
