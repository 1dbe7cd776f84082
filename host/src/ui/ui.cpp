// Console, status bar, boxes, file and text dialogs, input events, mouse pointer, timer.
// What the host shows goes to the transcript; what a person does comes from the user script.
// What only shows something (console, status, pointer, redraw) never throws: where memory
// runs out the entry is lost, and the failed allocation is recorded like any other.
#include "host/ui.h"

#include <cstdio>
#include <utility>

#include "core/state.h"
#include "host/memory.h"

using headless::Host;
using headless::TranscriptEntry;
using Kind = headless::TranscriptEntry::Kind;

namespace {

// Every shown item becomes a transcript entry; `value` and `answer` carry numbers such as flags or
// the chosen answer.
void Show(Host& host, Kind kind, std::string text, Int64 value = 0, Int64 answer = 0) {
  host.transcript().Add({kind, std::move(text), value, answer});
}

// Only the button bits count, so icon flags mixed into `flags` do not change the result.
bool IsQuestion(Int32 flags) {
  const Int32 buttons = flags & GEMB_BUTTONS_MASK;
  return buttons == GEMB_YESNO || buttons == GEMB_YESNOCANCEL;
}

// Questions default to No, the abort/retry/ignore button set defaults to Abort, and every other
// box defaults to OK.
GEMB_R DefaultAnswer(Int32 flags) {
  if (IsQuestion(flags)) return GEMB_R_NO;
  constexpr Int32 ABORT_RETRY_IGNORE = 2;
  return (flags & GEMB_BUTTONS_MASK) == ABORT_RETRY_IGNORE ? GEMB_R_ABORT : GEMB_R_OK;
}

// Answer sources are tried in order. First a pending Ctrl-C Yes, for questions only. Then the next
// scripted answer, which any box consumes. Then the ask callback, where an empty optional falls
// through. Last the default.
GEMB_R AnswerBox(Host& host, const std::string& text, Int32 flags) {
  headless::State& s = host.state();
  headless::UserScript& script = host.script();
  if (IsQuestion(flags) && s.yesForNextQuestion) {
    s.yesForNextQuestion = false;
    return GEMB_R_YES;
  }
  if (!script.boxAnswers.empty()) {
    const Int32 answer = script.boxAnswers.front();
    script.boxAnswers.pop_front();
    return static_cast<GEMB_R>(answer);
  }
  if (script.ask)
    if (const std::optional<Int32> answer = script.ask(text, flags)) return static_cast<GEMB_R>(*answer);
  return DefaultAnswer(flags);
}

void SetStatus(Host& host, std::string text, Int32 percent) {
  host.state().status = {std::move(text), percent};
}

}  // namespace

// Always recorded; echoConsole also copies the line with a newline to stdout and flushes it at
// once.
void GeConsoleOut(const String& line) {
  CatchOutOfMemory([&] {
    Host* host = Host::CurrentOrNull();
    if (!host) return;
    std::string text = line.ToUtf8();
    if (!host->options().echoConsole) {
      Show(*host, Kind::Console, std::move(text));
      return;
    }
    Show(*host, Kind::Console, text);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  });
}

void StatusSetText(const String& text) {
  CatchOutOfMemory([&] {
    Host* host = Host::CurrentOrNull();
    if (!host) return;
    headless::StatusLine& status = host->state().status;
    status.text = text.ToUtf8();
    Show(*host, Kind::StatusText, status.text);
  });
}

// Setting 50 twice in a row gives one transcript entry.
void StatusSetBar(Int32 percent) {
  CatchOutOfMemory([&] {
    Host* host = Host::CurrentOrNull();
    if (!host) return;
    headless::StatusLine& status = host->state().status;
    // Progress loops set the same percent many times over; only changes are shown.
    if (status.percent == percent) return;
    status.percent = percent;
    Show(*host, Kind::StatusBar, std::string(), percent);
  });
}

void StatusClear() {
  CatchOutOfMemory([&] {
    Host* host = Host::CurrentOrNull();
    if (!host) return;
    SetStatus(*host, std::string(), -1);
    Show(*host, Kind::StatusClear, std::string(), 0);
  });
}

// Clears like StatusClear; its transcript entry carries value 1 where StatusClear's has 0.
void StatusReset() {
  CatchOutOfMemory([&] {
    Host* host = Host::CurrentOrNull();
    if (!host) return;
    SetStatus(*host, std::string(), -1);
    Show(*host, Kind::StatusClear, std::string(), 1);
  });
}

// Without a host the default answer returns and nothing is recorded. Otherwise the entry keeps
// both the flags and the answer given.
GEMB_R GeOutString(const String& text, Int32 flags) {
  Host* host = Host::CurrentOrNull();
  if (!host) return DefaultAnswer(flags);
  const std::string shown = text.ToUtf8();
  const GEMB_R answer = AnswerBox(*host, shown, flags);
  Show(*host, IsQuestion(flags) ? Kind::Question : Kind::MessageBox, shown, flags, answer);
  return answer;
}

void MessageDialog(const String& text) { GeOutString(text, GEMB_OK | GEMB_ICONEXCLAMATION); }

// The next scripted entry is the person's input. An empty title records the text's current content
// instead. Without a scripted entry the call returns false and leaves `text` untouched.
Bool TextEntryDialog(String* text, const String& title) {
  Host* host = Host::CurrentOrNull();
  if (!host || !text) return false;
  auto& entries = host->script().textEntries;
  std::optional<std::string> entered;
  if (!entries.empty()) {
    entered = entries.front();
    entries.pop_front();
  }
  Show(*host, Kind::TextEntry, title.IsEmpty() ? text->ToUtf8() : title.ToUtf8(), 0, entered ? 1 : 0);
  if (!entered) return false;
  *text = String(*entered);
  return true;
}

// An empty scripted choice counts the same as none: the dialog is cancelled.
Bool Filename::FileSelect(FILESELECTTYPE type, FILESELECT flags, const String& title, const String& forcedSuffix) {
  Host* host = Host::CurrentOrNull();
  if (!host) return false;
  auto& choices = host->script().fileChoices;
  std::string chosen;
  if (!choices.empty()) {
    chosen = choices.front();
    choices.pop_front();
  }
  Show(*host, Kind::FileSelect, title.ToUtf8(), static_cast<Int64>(type), chosen.empty() ? 0 : 1);
  if (chosen.empty()) return false;
  SetString(String(chosen));
  return true;
}

// The Yes flag is cleared on every call, whatever the device. A pending interrupt wins over
// scripted keys and arms Yes for the next question.
Bool GetInputEvent(Int32 device, BaseContainer& result) {
  Host* host = Host::CurrentOrNull();
  if (!host) return false;
  headless::State& s = host->state();
  // A Ctrl-C's Yes belongs to the question right after its Escape, not to a later one.
  s.yesForNextQuestion = false;
  if (device != BFM_INPUT_KEYBOARD) return false;
  Int32 key = 0;
  if (host->TakeInterrupt()) {
    key = KEY_ESC;
    s.yesForNextQuestion = true;
  } else {
    auto& keys = host->script().keyEvents;
    if (keys.empty()) return false;
    key = keys.front();
    keys.pop_front();
  }
  result.SetInt32(BFM_INPUT_CHANNEL, key);
  return true;
}

// A redraw with the same flags as the immediately preceding entry is not recorded again; any entry
// in between lets it through.
void EventAdd(EVENT flags) {
  CatchOutOfMemory([&] {
    Host* host = Host::CurrentOrNull();
    if (!host) return;
    const auto& entries = host->transcript().Entries();
    const Int64 value = static_cast<Int64>(flags);
    if (!entries.empty() && entries.back().kind == Kind::Redraw && entries.back().value == value) return;
    Show(*host, Kind::Redraw, std::string(), value);
  });
}

void SetMousePointer(Int32 kind) {
  CatchOutOfMemory([&] {
    if (Host* host = Host::CurrentOrNull()) Show(*host, Kind::MousePointer, std::string(), kind);
  });
}

// Milliseconds since the host started, or since this function's first call when no host exists,
// cut to Int32.
Int32 GeGetTimer() {
  static const auto processStart = std::chrono::steady_clock::now();
  Host* host = Host::CurrentOrNull();
  const auto since = host ? host->state().startTime : processStart;
  return static_cast<Int32>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}
