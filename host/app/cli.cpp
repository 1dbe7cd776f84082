// The runner's command line and its help text.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "host/ui.h"
#include "runner.h"

namespace runner {
namespace {

// Rejects text longer than 11 characters before converting, since "-2147483648" is the longest
// Int32 in decimal. A 10-digit value such as "2147483648" still passes this check and is then
// refused by the range test.
std::optional<Int32> ParseInt32(std::string_view text) {
  // Empty text must be refused here: strtoll on "" returns 0 with end at the terminator, which the
  // end check alone would accept as 0.
  if (text.empty() || text.size() > 11) return std::nullopt;
  char* end = nullptr;
  const std::string s(text);
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // The end check refuses trailing characters, so "12abc" stops at 'a' and yields nullopt.
  if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<Int32>(v);
}

// The four words map to the host's message-box result codes. Any other text must be a plain
// number, so a button code can also be given directly.
std::optional<Int32> ParseAnswer(std::string_view text) {
  if (text == "ok") return GEMB_R_OK;
  if (text == "cancel") return GEMB_R_CANCEL;
  if (text == "yes") return GEMB_R_YES;
  if (text == "no") return GEMB_R_NO;
  return ParseInt32(text);
}

// Only esc and escape have names. Every other key must be given as its numeric code.
std::optional<Int32> ParseKey(std::string_view text) {
  if (text == "esc" || text == "escape") return KEY_ESC;
  return ParseInt32(text);
}

// "--name VALUE" or "--name=VALUE"; advances i past the value.
std::optional<std::string> TakeValue(int argc, char** argv, int& i, std::string_view name) {
  // The "=" form takes the rest of the argument, which may be empty, as "--home=" gives "".
  // Requiring '=' right after the name keeps "--homework" from being read as a value for "--home".
  const std::string_view arg = argv[i];
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
    return std::string(arg.substr(name.size() + 1));
  // The separate form takes the next argument whatever it is, even one starting with "--", and
  // advances i so the caller's loop skips it. The name as the last argument yields nullopt and
  // leaves i unchanged.
  if (i + 1 >= argc) return std::nullopt;
  return std::string(argv[++i]);
}

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// Matches the bare flag or the flag followed by '='. It uses the same prefix rule as TakeValue, so
// a match here always reaches a value form there.
bool Named(std::string_view arg, std::string_view name) {
  return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=');
}

}  // namespace

// Runner options are taken wherever they appear, even after the command. The first argument not
// starting with "-" becomes the command. Before it, any unknown dash argument is an error; after
// it, such arguments are collected in order as the command's own arguments.
bool ParseCommandLine(int argc, char** argv, Invocation& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Captures i by reference, so TakeValue's advance past the value moves this loop's counter.
    // The caller then only has to return false, because error is already set.
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
      auto v = TakeValue(argc, argv, i, name);
      if (!v) error = std::string(name) + " needs a value";
      return v;
    };
    if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--quiet" || arg == "-q") {
      out.quiet = true;
    } else if (Named(arg, "--home")) {
      auto v = value("--home");
      if (!v) return false;
      out.home = *v;
    } else if (Named(arg, "--plugins")) {
      auto v = value("--plugins");
      if (!v) return false;
      out.pluginsDir = *v;
    } else if (Named(arg, "--answer")) {
      auto v = value("--answer");
      if (!v) return false;
      const auto answer = ParseAnswer(*v);
      if (!answer) return Fail(error, "--answer takes ok, cancel, yes, no or a number, not '" + *v + "'");
      out.answers.push_back(*answer);
    } else if (Named(arg, "--file")) {
      auto v = value("--file");
      if (!v) return false;
      out.files.push_back(*v);
    } else if (Named(arg, "--key")) {
      auto v = value("--key");
      if (!v) return false;
      const auto key = ParseKey(*v);
      if (!key) return Fail(error, "--key takes esc or a key code, not '" + *v + "'");
      out.keys.push_back(*key);
    } else if (out.command.empty() && !arg.starts_with("-")) {
      out.command = arg;
    } else if (!out.command.empty()) {
      out.args.emplace_back(arg);  // the command's own arguments and flags
    } else {
      return Fail(error, "unknown option '" + std::string(arg) + "'");
    }
  }
  return true;
}

void PrintHelp() {
  std::printf(
      "Usage: headless-host [OPTIONS] COMMAND [ARGS...]\n"
      "\n"
      "Loads the modules of a plug-ins folder the way the host does (through their c4d_main),\n"
      "runs one command, and shuts the host down. Console lines go to stdout as they come; the\n"
      "status bar is drawn on stderr when stderr is a terminal; message boxes are shown on stderr.\n"
      "Ctrl-C presses Escape: a running import asks whether to cancel, and the answer is Yes.\n"
      "\n"
      "Commands:\n");
  // Each row comes from the Commands() table. The usage is joined to the name with a space only
  // when it is not empty, so "start" prints alone while "open" prints as "open FILE [FLAGS]". The
  // %-22s padding aligns the summaries.
  for (const Command& c : Commands()) {
    const std::string head = std::string(c.name) + (*c.usage ? " " : "") + c.usage;
    std::printf("  %-22s %s\n", head.c_str(), c.summary);
  }
  std::printf(
      "\n"
      "FLAGS of open and command: --tree prints the objects of the active document, or of the new\n"
      "document an open imported into, one line each (type, name, tag types); --save OUT writes that\n"
      "document as JSON; --undo first undoes the last undo step of that document (the whole import\n"
      "when its undo option is on), failing when there is none. Dialog flags drive the modal\n"
      "dialogs in the order they open: --ok, --cancel,\n"
      "--close, --set GADGET=VALUE, --click GADGET, --choose GADGET=CHILD, --select GADGET=ROW,ROW\n"
      "act in the first dialog, --next-dialog moves on to the next; a dialog without flags is\n"
      "confirmed as initialised. A flag naming a gadget its dialog does not have or that is\n"
      "disabled at that moment, or a value the gadget cannot take, is a usage error: that dialog\n"
      "is cancelled and nothing is saved. So is a flag that comes after its dialog closed, or for\n"
      "a dialog that never opens: it takes no effect, and nothing is saved.\n"
      "Message boxes are printed on stderr as they are shown.\n"
      "--instances all|objects|none answers the importer's instance dialog (when the file has\n"
      "instances) wherever it comes: every base name as instances, as ordinary objects, or neither\n"
      "(the import then goes on without instances); without it the dialog is confirmed as\n"
      "initialised. It takes no place in the --next-dialog order.\n"
      "\n"
      "FLAGS of command only: --doc FILE loads a saved document (JSON, as --save writes it) and\n"
      "makes it the active document the command runs on; --select-object NAME selects every\n"
      "object of that name in the active document (repeatable; a name no object has fails).\n"
      "For example: command 1027292 --doc in.json --select-object Walls --save out.json\n"
      "\n"
      "Options (anywhere on the line):\n"
      "  --home DIR             host home: preferences and standard folders (default\n"
      "                         $HEADLESS_HOST_HOME, else a fresh temp folder removed at exit)\n"
      "  --plugins DIR          plug-ins folder (default " KOVEX_DEFAULT_PLUGINS ")\n"
      "  --quiet, -q            print no console lines\n"
      "  --answer A             answer the next message box: ok, cancel, yes, no or a number\n"
      "                         (repeatable, used in order; unanswered boxes take their first\n"
      "                         button and yes/no questions take No)\n"
      "  --file PATH            choose PATH in the next file dialog (repeatable; default cancel)\n"
      "  --key K                queue a key press: esc or a key code (repeatable)\n"
      "  --help, -h             this text\n"
      "\n"
      "Exit status: 0 on success, 1 when the command failed (a module failed to start, or an\n"
      "import ended with an error or a cancel), 2 on a usage error. Modules that cannot be\n"
      "loaded, have no c4d_main or refuse the host's API version are reported by name on stderr\n"
      "and skipped.\n");
}

}  // namespace runner
