// What the dialog code shares inside the host: a dialog's hidden state, access to the private
// parts of dialogs, user areas and list views, and the resource text readers.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/dialog.h"
#include "ui/symbols.h"

namespace headless {

struct Module;
struct State;

struct AttachedArea {
  GeUserArea* area;
  Int32 gadget;
};

struct DialogImpl {
  DialogLayout layout;
  bool layoutLoaded = false;
  Symbols symbols;  // of the module whose resource made the layout (script actions name gadgets)
  std::vector<AttachedArea> areas;       // attach order
  std::vector<SimpleListView*> listViews;
  std::unordered_map<Int32, std::unique_ptr<BaseCustomGui>> guis;  // by gadget id
  // Modal state
  bool open = false;
  bool closed = false;
  bool result = false;
  Module* module = nullptr;  // the module that opened it
};

// The host's way into the private parts of the dialog classes.
struct DialogAccess {
  static DialogImpl& Impl(const GeDialog& d) { return *d.impl_; }
  // Sizes and draws the area the way an opening dialog does (InitValues aside).
  static void Lay(GeUserArea& area);
  // A new display list: DrawMsg over the whole area.
  static void Paint(GeUserArea& area);
  static void Attach(GeUserArea& area, GeDialog* dialog, USERAREAFLAGS flags) {
    area.dialog_ = dialog;
    area.flags_ = flags;
  }
  static bool WantsCoreMessages(const GeUserArea& area) { return area.flags_ == USERAREAFLAGS::COREMESSAGE; }
  static void Detach(SimpleListView& view) { view.dialog_ = nullptr; }
};

// Drops every attachment and GUI of the layout, e.g. before it is replaced or goes.
void DetachAll(GeDialog& dialog, DialogImpl& d);

// --- resource text ---

struct Token {
  std::string text;
  bool quoted = false;
};
// Splits a line into bare words and quoted texts (escapes \" \\ \n \t); '#' outside quotes
// starts a comment. False with the reason in *error for an unterminated text or a bad escape.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error);
// Resource text line by line, as tokens: a UTF-8 byte order mark at the start is skipped and
// lines without tokens are passed over. Lines count from 1.
class TokenLines {
 public:
  explicit TokenLines(std::string_view text);
  // The tokens of the next line that has any. False at the end of the text, and on a line that
  // does not tokenize: then *error holds "line N: problem".
  bool Next(std::vector<Token>* tokens, std::string* error);
  // Whether Next stopped on a line that does not tokenize.
  bool Failed() const { return failed_; }
  // The number of the line Next read last.
  int Number() const { return number_; }

 private:
  std::string_view rest_;
  int number_ = 0;
  bool failed_ = false;
};
// "line N: what" in *error; false.
bool FailAtLine(int number, const std::string& what, std::string* error);
// A decimal Int32, or a symbol of the table.
bool ParseId(const Token& token, const Symbols& symbols, Int32* id);
bool ParseFloat(std::string_view text, Float* value);
// on/off, 1/0, true/false, yes/no, in any letter case.
bool ParseOnOff(std::string_view text, bool* on);

// A dialog layout from resource text; false with "line N: problem" in *error.
bool ParseDialogLayout(std::string_view text, const Symbols& symbols, DialogLayout* layout, std::string* error);

// Number gadgets: a value shown in the gadget's unit, and back.
Float ToShown(const Gadget& gadget, Float value);
Float FromShown(const Gadget& gadget, Float shown);
// Clamped to the limits, whole for int numbers.
Float KeepInLimits(const Gadget& gadget, Float value);
// A number as a person reads it: up to ten significant digits (no conversion noise).
std::string FormatShown(Float value);

// Adds a note to the live host's transcript.
void Note(const std::string& text);

}  // namespace headless
