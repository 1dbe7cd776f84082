#include "import_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/material.h"
#include "host/open.h"
#include "host/plugin.h"
#include "host/thread.h"
#include "host/ui.h"
#include "runner.h"
#include "session.h"

namespace runner {
namespace {

using Kind = headless::TranscriptEntry::Kind;

// What follows the command: one positional argument, the output flags and the dialog flags.
struct ImportArgs {
  std::string subject;  // FILE or command ID
  std::string save;
  bool tree = false;
  bool merge = false;
  bool undo = false;  // one host undo in the document after the command
  std::vector<std::vector<headless::DialogAction>> dialogs{{}};
  std::vector<headless::DialogAction> instanceAnswer;  // --instances: the importer's instance dialog
  std::string doc;                     // command: a saved document to run on
  std::vector<std::string> selections; // command: names of the objects to select
};

// The importer's instance dialog and its two popups (object and instance column); entry 1
// switches the column on for every row, entry 2 off.
constexpr Int32 kInstanceDialog = 20000;
constexpr Int32 kObjectPopup = 20003;
constexpr Int32 kInstancePopup = 20004;

bool InstanceAnswer(const std::string& choice, std::vector<headless::DialogAction>& actions) {
  auto choose = [](Int32 popup, Int32 entry) {
    return headless::DialogAction{.kind = headless::DialogAction::Choose, .gadget = popup, .value = GeData(entry)};
  };
  if (choice == "all") actions = {choose(kInstancePopup, 1)};
  else if (choice == "objects") actions = {choose(kObjectPopup, 1)};
  else if (choice == "none") actions = {choose(kObjectPopup, 2), choose(kInstancePopup, 2)};
  else return false;
  actions.push_back({.kind = headless::DialogAction::Ok});
  return true;
}

bool TakesValue(const std::string& flag) {
  return flag == "--set" || flag == "--click" || flag == "--choose" || flag == "--select";
}

bool ParseImportArgs(const char* command, const std::vector<std::string>& args, bool allowMerge, ImportArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto fail = [&](const std::string& why) {
      std::fprintf(stderr, "headless-host: %s: %s (see --help)\n", command, why.c_str());
      return false;
    };
    if (arg == "--tree") {
      out.tree = true;
    } else if (arg == "--undo") {
      out.undo = true;
    } else if (arg == "--merge" && allowMerge) {
      out.merge = true;
    } else if (arg == "--save" || arg.starts_with("--save=")) {
      if (arg == "--save" && i + 1 >= args.size()) return fail("--save needs a file");
      out.save = arg == "--save" ? args[++i] : arg.substr(7);
    } else if (!allowMerge && (arg == "--doc" || arg == "--select-object")) {
      if (i + 1 >= args.size()) return fail(arg + " needs a value");
      (arg == "--doc" ? out.doc : out.selections.emplace_back()) = args[++i];
    } else if (arg == "--instances" || arg.starts_with("--instances=")) {
      if (arg == "--instances" && i + 1 >= args.size()) return fail("--instances needs all, objects or none");
      if (!InstanceAnswer(arg == "--instances" ? args[++i] : arg.substr(12), out.instanceAnswer))
        return fail("--instances takes all, objects or none");
    } else if (arg == "--next-dialog") {
      out.dialogs.emplace_back();
    } else if (arg.starts_with("--")) {
      std::string flag = arg;
      if (TakesValue(arg)) {
        if (i + 1 >= args.size()) return fail(arg + " needs a value");
        flag += " " + args[++i];
      }
      headless::DialogAction action;
      std::string error;
      if (!headless::ParseDialogFlag(flag, &action, &error)) return fail(error.empty() ? "unknown flag " + arg : error);
      out.dialogs.back().push_back(std::move(action));
    } else if (out.subject.empty()) {
      out.subject = arg;
    } else {
      return fail("unexpected argument '" + arg + "'");
    }
  }
  if (out.subject.empty()) {
    std::fprintf(stderr, "headless-host: %s needs %s (see --help)\n", command,
                 allowMerge ? "a file" : "a command id");
    return false;
  }
  return true;
}

void ScriptDialogs(Session& session, const ImportArgs& a) {
  auto& dialogs = session.host().script().dialogs;
  for (const auto& list : a.dialogs) dialogs.push_back(list);
  if (!a.instanceAnswer.empty()) session.host().script().dialogsByResource[kInstanceDialog].push_back(a.instanceAnswer);
}

// A warning or error box means the import ended with a result code.
bool ShowedFailure(Session& session, size_t from) {
  const auto& entries = session.host().transcript().Entries();
  for (size_t i = from; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.kind != Kind::MessageBox) continue;
    const Int64 icon = e.value & 0xF0;
    if (icon == GEMB_ICONEXCLAMATION || icon == GEMB_ICONSTOP) return true;
  }
  return false;
}

// Reports on stderr the dialog flags that took no effect; true when there was one.
// If a dialog refused a flag (no such gadget, a disabled one, a value the gadget cannot take,
// or the flag came after the dialog closed), only the refusals are named: a misused flag
// cancels its dialog, so the dialogs after it never open and their flags need no line.
// Otherwise each dialog that never opened gets one line naming its first flag (--instances
// only answers its dialog when that dialog comes).
bool ReportUsageErrors(Session& session, size_t from, const char* command) {
  bool any = false;
  const auto& entries = session.host().transcript().Entries();
  for (size_t i = from; i < entries.size(); ++i) {
    if (entries[i].kind != Kind::UsageError) continue;
    std::fprintf(stderr, "headless-host: %s: %s (see --help)\n", command, entries[i].text.c_str());
    any = true;
  }
  if (any) return true;
  for (const auto& actions : session.host().script().dialogs) {
    const auto flagged = std::find_if(actions.begin(), actions.end(), [](const auto& a) { return !a.flag.empty(); });
    if (flagged == actions.end()) continue;
    std::fprintf(stderr, "headless-host: %s: %s: no dialog opened for it (see --help)\n", command,
                 flagged->flag.c_str());
    any = true;
  }
  return any;
}

// Selects every object of that name; false when there is none.
bool SelectByName(BaseObject* op, const String& name) {
  bool found = false;
  for (; op; op = op->GetNext()) {
    if (op->GetName() == name) {
      op->SetBit(BIT_ACTIVE);
      found = true;
    }
    found = SelectByName(op->GetDown(), name) || found;
  }
  return found;
}

// --doc becomes the active document; --select-object selects in the active document.
bool PrepareDocument(const ImportArgs& a) {
  if (!a.doc.empty()) {
    String error;
    BaseDocument* doc = LoadDocument(Filename(String(a.doc)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS,
                                     nullptr, &error);
    if (!doc) {
      std::fprintf(stderr, "headless-host: command: %s\n", error.ToUtf8().c_str());
      return false;
    }
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
  }
  BaseDocument* doc = GetActiveDocument();
  for (const std::string& name : a.selections) {
    if (!SelectByName(doc->GetFirstObject(), String(name))) {
      std::fprintf(stderr, "headless-host: command: no object named '%s'\n", name.c_str());
      return false;
    }
  }
  return true;
}

// Undoes once when asked, then shows and saves `doc`, the document the command worked on.
int Finish(const ImportArgs& a, BaseDocument* doc, bool ok) {
  if (a.undo && doc && !doc->DoUndo()) {
    std::fprintf(stderr, "headless-host: --undo: the document has nothing to undo\n");
    return EXIT_FAILED;
  }
  if (a.tree) {
    std::fputs(headless::ObjectTreeText(doc).c_str(), stdout);
    std::fflush(stdout);
  }
  if (!a.save.empty()) {
    std::string error;
    if (!headless::SaveDocumentJson(doc, a.save, &error)) {
      std::fprintf(stderr, "headless-host: %s\n", error.c_str());
      return EXIT_FAILED;
    }
  }
  return ok ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

int RunOpen(Session& session, const std::vector<std::string>& args) {
  ImportArgs a;
  if (!ParseImportArgs("open", args, true, a)) return EXIT_USAGE;
  if (!session.LoadModules()) return EXIT_FAILED;
  ScriptDialogs(session, a);
  const size_t from = session.host().transcript().Entries().size();
  std::vector<BaseDocument*> before;
  for (BaseDocument* doc = GetFirstDocument(); doc; doc = doc->GetNext()) before.push_back(doc);
  const headless::OpenOutcome outcome = headless::OpenSceneFile(session.host(), a.subject, a.merge);
  if (ReportUsageErrors(session, from, "open")) return EXIT_USAGE;
  if (outcome.result != headless::OpenResult::Opened) {
    std::fprintf(stderr, "headless-host: open: %s\n", outcome.message.c_str());
    return EXIT_FAILED;
  }
  // An import into a new document leaves the previous one active: the import's document is
  // the first one that was not there before, else the active one.
  BaseDocument* built = GetActiveDocument();
  for (BaseDocument* doc = GetFirstDocument(); doc; doc = doc->GetNext()) {
    if (std::find(before.begin(), before.end(), doc) == before.end()) {
      built = doc;
      break;
    }
  }
  return Finish(a, built, !ShowedFailure(session, from));
}

int RunCommand(Session& session, const std::vector<std::string>& args) {
  ImportArgs a;
  if (!ParseImportArgs("command", args, false, a)) return EXIT_USAGE;
  char* end = nullptr;
  const long id = std::strtol(a.subject.c_str(), &end, 10);
  if (*end != '\0' || id <= 0 || id > INT32_MAX) {
    std::fprintf(stderr, "headless-host: command: '%s' is no command id\n", a.subject.c_str());
    return EXIT_USAGE;
  }
  if (!session.LoadModules()) return EXIT_FAILED;
  BasePlugin* plugin = FindPlugin(static_cast<Int32>(id), PLUGINTYPE::COMMAND);
  if (!plugin) {
    std::fprintf(stderr, "headless-host: command: no command %ld is registered\n", id);
    return EXIT_FAILED;
  }
  if (!PrepareDocument(a)) return EXIT_FAILED;
  ScriptDialogs(session, a);
  const size_t from = session.host().transcript().Entries().size();
  CallCommand(static_cast<Int32>(id));
  headless::RunMainThreadJobs(session.host().state());
  headless::DeliverEvents(session.host().state());
  if (ReportUsageErrors(session, from, "command")) return EXIT_USAGE;
  return Finish(a, GetActiveDocument(), !ShowedFailure(session, from));
}

}  // namespace runner
