// Fails one host allocation at a time through a first import (the host's file opening) and an
// update (the import command in update mode on a saved clean import), in one process, until an
// allocation number where nothing fails any more. Every run must end without a crash and either
// tell the user that memory ran out (an update leaving the document byte-identical, a first
// import leaving a sound one) or succeed with the document a clean run gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

namespace {

namespace fs = std::filesystem;
using headless::DialogAction;
using Kind = headless::TranscriptEntry::Kind;
using namespace kovex_test;

constexpr Int32 kImportCommand = 1027288;
constexpr Int32 kModeUpdate = 11306, kTargets = 11307;
// The messages that tell the user memory ran out: the import's, the options dialog's, the
// file reader's, and the host's own when it cannot make the document to open the file into.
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

// What one run left: the message boxes it showed, its console errors and the saved document.
struct Outcome {
  bool allocationFailed = false;
  std::vector<std::string> boxes;
  std::set<std::string> consoleErrors;  // lines beginning "Error: ", "Warning: " or "Fatal: "
  std::string document;                 // saved as JSON
  std::string structure;                // the structural check's problems
  std::string lastLines;                // the run's last console lines and boxes, to tell where it went
};

class Sweep {
 public:
  explicit Sweep(std::string file) : file_(std::move(file)) {}

  // A first import through the host's file opening, the nth allocation failing (0: none).
  Outcome Open(Int64 n) {
    ModuleHost session;
    if (!session.StartKovexModule()) {
      ADD_FAILURE() << "the module did not start";
      return {};
    }
    session.host().FailAllocationAfter(n);
    const headless::OpenOutcome outcome = headless::OpenSceneFile(session.host(), file_);
    Outcome o = Finish(session, GetActiveDocument());
    if (outcome.result != headless::OpenResult::Opened && o.boxes.empty()) o.boxes.push_back(outcome.message);
    return o;
  }

  // An update of the saved document `doc` with the file, the nth allocation failing.
  Outcome Update(const fs::path& doc, Int64 n) {
    ModuleHost session;
    if (!session.StartKovexModule()) {
      ADD_FAILURE() << "the module did not start";
      return {};
    }
    BaseDocument* loaded = LoadDocument(Filename(String(doc.string())), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS);
    if (!loaded) {
      ADD_FAILURE() << "the saved import did not load";
      return {};
    }
    InsertBaseDocument(loaded);
    SetActiveDocument(loaded);
    session.script().fileChoices.push_back(file_);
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
    const fs::path out = dir_.path() / "resaved.json";
    headless::SaveDocumentJson(loaded, out.string());
    KillDocument(loaded);
    return ReadBytes(out);
  }

  fs::path Save(const std::string& document, const std::string& name) {
    const fs::path path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << document;
    return path;
  }

 private:
  Outcome Finish(ModuleHost& session, BaseDocument* doc) {
    Outcome o;
    o.allocationFailed = !session.host().AllocationFailurePending();
    session.host().FailAllocationAfter(0);
    std::deque<std::string> last;
    for (const auto& e : session.transcript().Entries()) {
      last.push_back(std::to_string(static_cast<int>(e.kind)) + ":" + e.text);
      if (last.size() > 40) last.pop_front();
      if (e.kind == Kind::MessageBox) o.boxes.push_back(e.text);
      if (e.kind == Kind::Console && (e.text.starts_with("Error: ") || e.text.starts_with("Warning: ") ||
                                      e.text.starts_with("Fatal: ")))
        o.consoleErrors.insert(e.text);
    }
    for (const std::string& line : last) o.lastLines += line + " | ";
    if (doc) {
      o.structure = CheckScene(doc);
      const fs::path out = dir_.path() / "out.json";
      headless::SaveDocumentJson(doc, out.string());
      o.document = ReadBytes(out);
    }
    return o;
  }

  std::string file_;
  TempDir dir_;
};

// Where two saved documents first differ, with a little of each around it.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = at < 80 ? 0 : at - 80;
  return "at byte " + std::to_string(at) + ": ..." + a.substr(from, 160) + "... instead of ..." + b.substr(from, 160) + "...";
}

bool ToldOutOfMemory(const Outcome& o) {
  return o.boxes.size() == 1 && kMemoryMessages.contains(o.boxes.front());
}

// What a run with the nth allocation failing did wrong, or "".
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

// Runs `run` for n = 1, 1 + stride, ... until a run in which no allocation failed; every
// problem is one line of the answer.
// KOVEX_SWEEP_ONLY=N runs the Nth allocation's run alone (to follow one under a debugger).
template <typename Run>
std::string SweepAll(Int64 stride, const Outcome& clean, const std::string* before, Run run) {
  std::ostringstream failures;
  const char* only = std::getenv("KOVEX_SWEEP_ONLY");
  if (only) {
    const Int64 n = std::atoll(only);
    const Outcome o = run(n);
    return o.allocationFailed ? Judge(o, clean, before) : "";
  }
  for (Int64 n = 1;; n += stride) {
    const Outcome o = run(n);
    if (!o.allocationFailed) {
      if (n == 1) failures << "no allocation failed: nothing was swept\n";
      break;
    }
    const std::string problems = Judge(o, clean, before);
    if (!problems.empty()) failures << "allocation " << n << ": " << problems << "\n";
  }
  return failures.str();
}

void SweepFile(const std::string& file, Int64 stride) {
  Sweep sweep(file);
  const Outcome cleanImport = sweep.Open(0);
  ASSERT_TRUE(cleanImport.boxes.empty()) << cleanImport.boxes.front();
  ASSERT_NE(cleanImport.document, "");
  ASSERT_EQ(cleanImport.structure, "");
  EXPECT_EQ(SweepAll(stride, cleanImport, nullptr, [&](Int64 n) { return sweep.Open(n); }), "");

  const fs::path doc = sweep.Save(cleanImport.document, "imported.json");
  const std::string before = sweep.Resaved(doc);
  const Outcome cleanUpdate = sweep.Update(doc, 0);
  ASSERT_TRUE(cleanUpdate.boxes.empty()) << cleanUpdate.boxes.front();
  EXPECT_EQ(SweepAll(stride, cleanUpdate, &before, [&](Int64 n) { return sweep.Update(doc, n); }), "");
}

TEST(AllocationFailureSweep, TwoQuadsEveryAllocation) {
  TempDir dir;
  const Scene scene = MakeGridScene(1, 2);  // one element, two quads
  const fs::path file = dir.path() / "quads.kovex";
  const std::vector<uint8_t> bytes = Write(scene);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  SweepFile(file.string(), 1);
}

TEST(AllocationFailureSweep, ExampleSceneWithAStride) {
  SweepFile(KOVEX_SOURCE_DIR "/examples/house.kovex", 5);
}

}  // namespace
