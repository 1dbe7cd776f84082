// The headless host itself: one Host object holds all host state. The runner makes one per
// run, tests one per test. Module code never includes this header.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/container.h"

namespace headless {

// What the host shows, in order.
struct TranscriptEntry {
  enum class Kind {
    Console, StatusText, StatusBar, StatusClear, MessageBox, Question, TextEntry, FileSelect,
    Dialog, MousePointer, WebAddress, ExecuteFile, Command, Message, Redraw, OutOfMemory, Note,
  };
  Kind kind;
  std::string text;  // line, box text, dialog or file name
  Int64 value = 0;   // bar percent, box flags, pointer kind, command id
  Int64 answer = 0;  // the answer a box or dialog got
};

class Transcript {
 public:
  void Add(TranscriptEntry e);
  const std::vector<TranscriptEntry>& Entries() const { return entries_; }
  std::vector<std::string> ConsoleLines() const;
  std::vector<const TranscriptEntry*> OfKind(TranscriptEntry::Kind k) const;
  void Clear() { entries_.clear(); }
  // Called for every entry as it is added (the runner prints console lines as they come).
  std::function<void(const TranscriptEntry&)> onAdd;

 private:
  std::vector<TranscriptEntry> entries_;
};

// What a person does, consumed in order. Empty queues give the defaults: message boxes
// answer their first button, questions answer No, file and text dialogs cancel.
struct UserScript {
  std::deque<Int32> boxAnswers;            // GEMB_R values for GeOutString
  std::deque<std::string> fileChoices;     // empty string = cancel
  std::deque<std::optional<std::string>> textEntries;  // nullopt = cancel
  std::deque<Int32> keyEvents;             // pending keyboard channels (KEY_ESC ...)
};

struct Options {
  std::string home;         // host home (preferences, documents); empty = no persistence
  std::string pluginsDir;   // folder scanned for modules
  bool echoConsole = false; // print console lines to stdout as they come
};

struct Module;
struct State;  // everything else the host keeps, see host/src/state.h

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

  // Loads every module of the plug-ins folder through its entry, sends the start-up
  // messages and starts them; then the menu message. Problems go to `errors`.
  int LoadModules(std::vector<std::string>* errors = nullptr);
  // Ends every module (PluginEnd), frees what the host owns, saves the preferences.
  void Shutdown();

  // Test hook: the nth allocation from now fails (0 = off).
  void FailAllocationAfter(Int64 n);

 private:
  Options options_;
  Transcript transcript_;
  UserScript script_;
  std::unique_ptr<State> state_;
  Host* previous_ = nullptr;
  bool shutDown_ = false;
};

}  // namespace headless
