// The headless host itself: one Host object holds all host state. The runner makes one per
// run, tests one per test. Module code never includes this header.
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/container.h"

class GeDialog;

namespace headless {

// What the host shows, in order.
struct TranscriptEntry {
  enum class Kind {
    Console, StatusText, StatusBar, StatusClear, MessageBox, Question, TextEntry, FileSelect,
    Dialog, MousePointer, WebAddress, ExecuteFile, Command, Message, Redraw, OutOfMemory, Note,
    UsageError,  // a runner flag named no gadget of its dialog, a disabled one, or a value the
                 // gadget cannot take, or came after its dialog closed
  };
  Kind kind;
  std::string text;  // line, box text, dialog or file name
  Int64 value = 0;   // bar percent, box flags, pointer kind, command id
  Int64 answer = 0;  // the answer a box or dialog got
};

class Transcript {
 public:
  void Add(TranscriptEntry e);
  const std::deque<TranscriptEntry>& Entries() const { return entries_; }
  std::vector<std::string> ConsoleLines() const;
  std::vector<const TranscriptEntry*> OfKind(TranscriptEntry::Kind k) const;
  void Clear() { entries_.clear(); }
  // Called for every entry as it is added (the runner prints console lines as they come).
  std::function<void(const TranscriptEntry&)> onAdd;

 private:
  // A deque: a long import adds hundreds of thousands of lines, and a vector would move them
  // all again each time it grows.
  std::deque<TranscriptEntry> entries_;
};

// One thing a person does in an open modal dialog (host/dialog.h tells how each works).
//  Set: types or sets `value` into the gadget (a String is read the way the gadget shows its
//       value: on/off or 1/0, a number in the unit shown, a text, a child id or child text);
//  Click: clicks a button, check box, radio button or hyperlink;
//  Choose: picks the child of a combo or popup given by `value` (its id, or its text);
//  SelectRows: selects exactly `rows` of a list view;
//  Ok, Cancel: presses the dialog's OK or Cancel button; Close: closes the window;
//  Inspect: calls `inspect` with the open dialog (tests look at it mid-way);
//  tree views (host/treeview.h), rows by their shown `line` (0 = first below the header):
//  TreeClick: clicks the cell of `line` and `column` with the left or the right button;
//  TreeDoubleClick: double-clicks that cell; TreeHeaderClick: clicks the header of `column`
//  (`rightButton`, `doubleClick`); TreeSelect: selects `line` with selection `mode`.
// The gadget is `gadget`, or the symbol `gadgetSymbol` of the dialog's module when given.
// An action that names no gadget of its dialog, or asks the gadget what its kind cannot take,
// is skipped with a note; when it came from a runner flag (`flag` set) it is a usage error
// instead: the person stops working the dialog and cancels it.
struct DialogAction {
  enum Kind { Set, Click, Choose, SelectRows, Ok, Cancel, Close, Inspect,
              TreeClick, TreeDoubleClick, TreeHeaderClick, TreeSelect };
  Kind kind = Ok;
  Int32 gadget = 0;
  std::string gadgetSymbol{};
  GeData value{};
  std::vector<Int32> rows{};
  std::function<void(const GeDialog&)> inspect{};
  Int32 line = 0;
  Int32 column = 0;
  bool rightButton = false;
  bool doubleClick = false;
  Int32 mode = 0;
  std::string flag{};  // the runner flag the action was read from, as given
};
// Reads one of the runner's dialog flags into an action: "--ok", "--cancel", "--close",
// "--set GADGET=VALUE", "--click GADGET", "--choose GADGET=CHILD", "--select GADGET=ROW,ROW"
// (the argument may also follow a '='; GADGET is an id or a symbol); the action keeps the flag.
// False, with the reason in *error, for anything else.
bool ParseDialogFlag(const std::string& flag, DialogAction* action, std::string* error = nullptr);

// What a person does, consumed in order. Empty queues give the defaults: message boxes
// answer their first button, yes/no questions answer No (GEMB_R_NO, also for the cancel
// question, flags 36), file and text dialogs cancel.
struct UserScript {
  std::deque<Int32> boxAnswers;            // GEMB_R values for GeOutString
  std::deque<std::string> fileChoices;     // empty string = cancel
  std::deque<std::optional<std::string>> textEntries;  // nullopt = cancel
  std::deque<Int32> keyEvents;             // pending keyboard channels (KEY_ESC ...)
  // One list per modal dialog opened, in order; a dialog without a list (or whose list ends
  // while it is open) is confirmed with OK as initialised.
  std::deque<std::vector<DialogAction>> dialogs;
  // Lists for the dialogs of one layout resource id: such a dialog takes the first list of its
  // id here instead of the next one of `dialogs` (the runner's answer to one known dialog).
  std::map<Int32, std::deque<std::vector<DialogAction>>> dialogsByResource;
  // Asked for a box's answer when boxAnswers is empty (the runner on a terminal asks the
  // person); nullopt = the default answer.
  std::function<std::optional<Int32>(const std::string& text, Int32 flags)> ask;
};

struct Options {
  std::string home;         // host home (preferences, documents); empty = no persistence
  std::string pluginsDir;   // folder scanned for modules
  bool echoConsole = false; // print console lines to stdout as they come
};

// The module entry every module exports (built from host/sdk, actions in host/c4d_main.h).
using ModuleEntry = Int32 (*)(Int32 action, void* p1, void* p2, void* p3);

// What the host knows of a loaded module.
struct ModuleInfo {
  std::string name;                       // e.g. "KOVEX_import_r25"
  std::string folder;                     // holds its res/ and melange/
  std::string identity;                   // e.g. "net.kovex.importer"; empty when not told
  std::vector<std::string> dependencies;  // host frameworks it needs
  Int32 priority = 0;                     // answer to message 0; lower starts first
  bool started = false;                   // PluginStart answered true
};

// The status bar as last set: percent -1 = no bar.
struct StatusLine {
  std::string text;
  Int32 percent = -1;
};

struct Module;
struct State;  // everything else the host keeps, see host/src/core/state.h

class Host {
 public:
  explicit Host(Options options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The live host; free host functions reach it through this.
  static Host& Current();
  static Host* CurrentOrNull();

  const Options& options() const { return options_; }
  Transcript& transcript() { return transcript_; }
  UserScript& script() { return script_; }
  State& state() { return *state_; }

  // Loads every module of the plug-ins folder (each sub-folder holding "<folder>.so", and
  // loose *.so files), then starts them all (StartModules). A library that fails to load, has
  // no c4d_main or refuses the API version is reported in `errors` and on stderr and skipped.
  // Answers true when every module that loaded also started.
  bool LoadModules(std::vector<std::string>* errors = nullptr);
  // A module linked into this process (tests): no library, the entry is called directly.
  void AddInProcessModule(std::string name, std::string folder, ModuleEntry entry);
  // Starts every module not started yet: version check and identity, message 0 (priority)
  // for all, then by priority messages 1 and PluginStart for each; then the menu message
  // 1001188 to every started module. Answers true when all started.
  bool StartModules(std::vector<std::string>* errors = nullptr);
  std::vector<ModuleInfo> Modules() const;
  // Ends every module (PluginEnd, last started first), frees what the host owns, saves the
  // preferences and unloads the libraries. Also done by the destructor.
  void Shutdown();

  const StatusLine& status() const;

  // Ctrl-C: safe inside a signal handler (only an atomic count). The next GetInputEvent for
  // the keyboard answers the Escape key, and the cancel question that follows answers Yes.
  // Answers how many are pending now, this one included.
  int PostInterrupt() noexcept { return interrupts_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Takes one pending interrupt; false when none.
  bool TakeInterrupt() noexcept;

  // Test hooks for module code that a test calls directly: a plug-in message to one module
  // (its answer; 0 when there is no such module), and the module such calls act for, as if
  // the host had called into it ("" = none; false when there is no such module).
  Int32 MessageModuleForTesting(const std::string& module, Int32 id, void* data);
  bool SetCallingModuleForTesting(const std::string& module);

  // Test hook: the nth allocation from now fails (0 = off), of every kind (the host's
  // allocator, operator new and so the standard containers), or only the host allocator's
  // (for a unit whose answer to a null is the subject).
  enum class Allocations { Every, HostAllocatorOnly };
  void FailAllocationAfter(Int64 n, Allocations kinds = Allocations::Every);
  // Whether the allocation the hook was set for is still to come (it has not failed yet).
  bool AllocationFailurePending() const;

 private:
  Options options_;
  Transcript transcript_;
  UserScript script_;
  std::unique_ptr<State> state_;
  Host* previous_ = nullptr;
  bool shutDown_ = false;
  std::atomic<int> interrupts_{0};
};

}  // namespace headless
