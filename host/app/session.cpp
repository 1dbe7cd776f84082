/*
 * Prepares the host home, builds the host with the command line's scripted answers, and ties it to
 * the terminal. Transcript entries drive the status line and the message-box echoes on stderr, a
 * person on a terminal answers yes/no questions, and SIGINT is posted to the host as interrupts.
 * The destructor undoes this in order: unhook the signal, shut the host down, clear the status
 * line, destroy the host, then remove a temp home.
 */
#include "session.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host/ui.h"

namespace runner {
namespace fs = std::filesystem;
using Kind = headless::TranscriptEntry::Kind;

namespace {

// The host the signal handler posts to; null before connecting and after the session ends.
std::atomic<headless::Host*> g_interruptTarget{nullptr};
// A signal handler may only touch lock-free atomics.
static_assert(std::atomic<headless::Host*>::is_always_lock_free);

// The Ctrl-C handler only counts presses; the host takes them in GetInputEvent. When three
// presses stay untaken nothing is listening, so the next one ends the program the usual way.
extern "C" void OnInterrupt(int) {
  headless::Host* host = g_interruptTarget.load();
  if (!host || host->PostInterrupt() >= 3) signal(SIGINT, SIG_DFL);
}

// Unknown answers print as their number, e.g. 7 as "7".
std::string AnswerName(Int64 answer) {
  switch (answer) {
    case GEMB_R_OK: return "OK";
    case GEMB_R_CANCEL: return "Cancel";
    case GEMB_R_YES: return "Yes";
    case GEMB_R_NO: return "No";
    default: return std::to_string(answer);
  }
}

// A yes/no question put to the person on the terminal. A Ctrl-C while asking means Yes,
// as it does for the cancel question.
std::optional<Int32> AskPerson(headless::Host& host, const std::string& text, Int32 flags) {
  const Int32 buttons = flags & GEMB_BUTTONS_MASK;
  // Any other button set gets no answer from the person (nullopt).
  if (buttons != GEMB_YESNO && buttons != GEMB_YESNOCANCEL) return std::nullopt;
  std::fprintf(stderr, "%s [y/N] ", text.c_str());
  std::fflush(stderr);
  std::string line;
  char c = 0;
  for (;;) {
    // SA_RESTART is off, so a Ctrl-C breaks this read with EINTR; if the host took that interrupt,
    // the answer is Yes.
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR && host.TakeInterrupt()) {
      std::fputc('\n', stderr);
      return GEMB_R_YES;
    }
    // End of input, a read error, an untaken interrupt or a newline ends the line.
    if (n <= 0 || c == '\n') break;
    line.push_back(c);
  }
  // Only the first character counts: "yes" gives Yes, while an empty line or "n" gives No.
  return !line.empty() && (line[0] == 'y' || line[0] == 'Y') ? GEMB_R_YES : GEMB_R_NO;
}

// $HEADLESS_HOST_HOME, else a fresh temp folder that goes at exit.
bool PrepareHome(const std::string& asked, std::string& home, bool& removeAtExit) {
  home = asked;
  // An explicit home wins over the variable, and an empty variable is ignored.
  if (home.empty())
    if (const char* env = std::getenv("HEADLESS_HOST_HOME"); env && *env) home = env;
  std::error_code ec;
  if (!home.empty()) {
    fs::create_directories(home, ec);
    // create_directories reports no error for an existing path, so a file of that name is caught
    // here.
    if (ec || !fs::is_directory(home, ec)) {
      std::fprintf(stderr, "headless-host: cannot use %s as host home: %s\n", home.c_str(), ec.message().c_str());
      return false;
    }
    return true;
  }
  std::string pattern = (fs::temp_directory_path(ec) / "headless-host-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in the string's own buffer, so pattern becomes the new folder's
  // path.
  if (ec || !mkdtemp(pattern.data())) {
    std::fprintf(stderr, "headless-host: cannot make a temp host home\n");
    return false;
  }
  home = pattern;
  removeAtExit = true;
  return true;
}

}  // namespace

Session::Session(const Invocation& invocation) {
  // On failure host_ stays null, so Ready() is false and the destructor touches nothing.
  if (!PrepareHome(invocation.home, home_, removeHome_)) return;
  headless::Options options;
  options.home = home_;
  options.pluginsDir = invocation.pluginsDir;
  options.echoConsole = !invocation.quiet;
  host_ = std::make_unique<headless::Host>(std::move(options));
  headless::UserScript& script = host_->script();
  script.boxAnswers.assign(invocation.answers.begin(), invocation.answers.end());
  script.fileChoices.assign(invocation.files.begin(), invocation.files.end());
  script.keyEvents.assign(invocation.keys.begin(), invocation.keys.end());
  // Runs after the script is filled, since it installs its own ask hook there.
  ConnectTerminal();
}

Session::~Session() {
  if (host_) {
    // Unhooked first, so no Ctrl-C reaches a host that is shutting down.
    g_interruptTarget.store(nullptr);
    signal(SIGINT, SIG_DFL);
    host_->Shutdown();
    EraseStatusLine();
    host_.reset();
  }
  // Only a temp home is removed, after the host is gone; a given home stays.
  if (removeHome_) {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
}

bool Session::LoadModules() { return host_->LoadModules(); }

void Session::ConnectTerminal() {
  // Status lines are drawn only when stderr is a terminal.
  statusOnTerminal_ = isatty(STDERR_FILENO);
  host_->transcript().onAdd = [this](const headless::TranscriptEntry& e) { Show(e); };
  // Without both terminals, the ask hook stays as the host set it.
  if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) {
    host_->script().ask = [this](const std::string& text, Int32 flags) {
      EraseStatusLine();
      return AskPerson(*host_, text, flags);
    };
  }
  // Set before the handler is installed, so the first press already finds the host.
  g_interruptTarget.store(host_.get());
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a question being asked hears the Ctrl-C
  sigaction(SIGINT, &action, nullptr);
}

// Console lines print from GeConsoleOut itself; here the status line makes room for them.
void Session::Show(const headless::TranscriptEntry& e) {
  switch (e.kind) {
    case Kind::Console:
      EraseStatusLine();
      break;
    case Kind::StatusText:
    case Kind::StatusBar:
    case Kind::StatusClear: {
      if (!statusOnTerminal_) break;
      const headless::StatusLine& status = host_->status();
      EraseStatusLine();
      // An empty text with a negative percent is a cleared status: erase only.
      if (status.text.empty() && status.percent < 0) break;
      // Percent 42 with text "Loading" prints "[ 42%] Loading", with no newline, so the next draw
      // overwrites it.
      if (status.percent >= 0)
        std::fprintf(stderr, "[%3d%%] %s", static_cast<int>(status.percent), status.text.c_str());
      else
        std::fprintf(stderr, "%s", status.text.c_str());
      std::fflush(stderr);
      statusDrawn_ = true;
      break;
    }
    case Kind::MessageBox:
    case Kind::Question:
      EraseStatusLine();
      std::fprintf(stderr, "headless-host: %s: %s -> %s\n", e.kind == Kind::Question ? "question" : "message box",
                   e.text.c_str(), AnswerName(e.answer).c_str());
      break;
    default:
      break;
  }
}

void Session::EraseStatusLine() {
  if (!statusDrawn_) return;
  // \r returns to the line's start and ESC[K clears to its end.
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  statusDrawn_ = false;
}

}  // namespace runner
