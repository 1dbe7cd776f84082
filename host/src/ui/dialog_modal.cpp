// Modal dialogs: opening, the user script acting like a person at the screen, core messages
// to open dialogs, closing and the transcript, and the runner's dialog flags.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/state.h"
#include "host/file.h"
#include "host/treeview.h"
#include "ui/dialog_internal.h"

namespace headless {
namespace {

using K = GadgetKind;

// Callers add BFM_ACTION_VALUE as the gadget kind needs.
BaseContainer ActionMessage(Int32 gadget) {
  BaseContainer msg(BFM_ACTION);
  msg.SetInt32(BFM_ACTION_ID, gadget);
  return msg;
}

// A nonzero Int32 counts as on. Flag values arrive as strings, which ParseOnOff reads.
bool ReadOnOff(const GeData& v, bool* on) {
  if (v.GetType() == DA_LONG) return *on = v.GetInt32() != 0, true;
  return v.GetType() == DA_STRING && ParseOnOff(v.GetString().ToUtf8(), on);
}

bool ReadNumber(const GeData& v, Float* number) {
  switch (v.GetType()) {
    case DA_LONG: *number = v.GetInt32(); return true;
    // Infinite or NaN reals are refused.
    case DA_REAL: *number = v.GetFloat(); return std::isfinite(*number);
    case DA_STRING: return ParseFloat(v.GetString().ToUtf8(), number);
    default: return false;
  }
}

bool ReadText(const GeData& v, String* text) {
  if (v.GetType() == DA_STRING) *text = v.GetString();
  else if (v.GetType() == DA_FILENAME) *text = v.GetFilename().GetString();
  else return false;
  return true;
}

// Shows a value in a misuse note, e.g. "\"abc\"" for a string.
std::string ValueForNote(const GeData& v) {
  switch (v.GetType()) {
    case DA_LONG: return std::to_string(v.GetInt32());
    case DA_REAL: return FormatShown(v.GetFloat());
    case DA_STRING: return "\"" + v.GetString().ToUtf8() + "\"";
    default: return "a value of type " + std::to_string(v.GetType());
  }
}

// A runner flag that was misused or took no effect.
void UsageError(const std::string& text) {
  if (Host* host = Host::CurrentOrNull()) host->transcript().Add({TranscriptEntry::Kind::UsageError, text});
}

// Works one open dialog the way a person at the screen would.
class Person {
 public:
  // Holds references, so a Person must not outlive the dialog or its hidden state.
  Person(GeModalDialog& dialog, DialogImpl& d) : dialog_(dialog), d_(d) {}

  void Do(const DialogAction& a) {
    // current_ lets Misuse tell flag actions from other script actions.
    current_ = &a;
    switch (a.kind) {
      case DialogAction::Ok: PressButton(Gadget::Role::Ok, true); return;
      case DialogAction::Cancel:
        // With no Cancel button, Cancel means closing the window.
        if (!FindButton(Gadget::Role::Cancel)) return CloseWindow();
        PressButton(Gadget::Role::Cancel, true);
        return;
      case DialogAction::Close: return CloseWindow();
      case DialogAction::Inspect:
        if (a.inspect) a.inspect(dialog_);
        return;
      default: break;
    }
    // Usable has already noted the reason when it gives null.
    Gadget* g = Usable(a);
    if (!g) return;
    switch (a.kind) {
      case DialogAction::Set: return Set(*g, a.value);
      case DialogAction::Click: return Click(*g);
      case DialogAction::Choose: return Choose(*g, a.value);
      case DialogAction::SelectRows: return SelectRows(*g, a.rows);
      case DialogAction::TreeClick:
      case DialogAction::TreeDoubleClick:
      case DialogAction::TreeHeaderClick:
      case DialogAction::TreeSelect: return WorkTree(*g, a);
      default: return;
    }
  }

  // Presses the OK or Cancel button; false when there is none to press.
  bool PressButton(Gadget::Role role, bool noteProblems) {
    const char* name = role == Gadget::Role::Ok ? "OK" : "Cancel";
    Gadget* g = FindButton(role);
    // A button disabled through its group is refused too. At the end of the script noteProblems is
    // false, so a missing OK falls quietly to CloseWindow.
    if (!g || !d_.layout.ShownEnabled(*g)) {
      if (noteProblems) Refuse(g ? std::string("its ") + name + " button is disabled" : std::string("it has no ") + name + " button");
      return false;
    }
    Use(*g, ActionMessage(g->id));
    return true;
  }

  void CloseWindow() {
    BaseContainer result;
    // A nonzero answer from AskClose keeps the dialog open; otherwise it closes with false.
    if (dialog_.Message(BaseContainer(BFM_ASKCLOSE), result) != 0) {
      Refuse("it kept its window open when closed");
      return;
    }
    d_.closed = true;
    d_.result = false;
  }

  // A runner flag was misused: the rest of the dialog's script is not worked.
  bool GaveUp() const { return gaveUp_; }

 private:
  void Refuse(const std::string& why) { Note("dialog " + std::to_string(d_.layout.resourceId) + ": " + why); }

  // The action names nothing the dialog has, names a gadget a person cannot use now, or asks
  // a gadget what its kind cannot take. An action from a runner flag is then a usage error,
  // since the flag would seem to take effect and does not; any other action is skipped.
  void Misuse(const std::string& why) {
    if (!current_ || current_->flag.empty()) return Refuse(why + "; action skipped");
    UsageError(current_->flag + ": dialog " + std::to_string(d_.layout.resourceId) + ": " + why);
    gaveUp_ = true;
  }

  Gadget* FindButton(Gadget::Role role) {
    for (Gadget& g : d_.layout.gadgets)
      if (g.kind == K::Button && g.role == role) return &g;
    return nullptr;
  }

  // The gadget of the action, when a person can use it.
  Gadget* Usable(const DialogAction& a) {
    // A symbol takes precedence over the number and is looked up in the table of the module whose
    // resource made the layout.
    Int32 id = a.gadget;
    std::string name = std::to_string(id);
    if (!a.gadgetSymbol.empty()) {
      const auto it = d_.symbols.find(a.gadgetSymbol);
      if (it == d_.symbols.end()) {
        Misuse("no gadget symbol " + a.gadgetSymbol);
        return nullptr;
      }
      id = it->second;
      name = a.gadgetSymbol;
    }
    Gadget* g = d_.layout.Find(id);
    if (!g) Misuse("no gadget " + name);
    else if (!d_.layout.ShownEnabled(*g)) Misuse("gadget " + name + " is disabled");
    else return g;
    return nullptr;
  }

  // A person used the gadget: the dialog hears of it; the standard buttons close the dialog
  // when the module did not.
  void Use(const Gadget& g, const BaseContainer& msg) {
    const Int32 id = g.id;
    const bool standard = g.kind == K::Button && (id == IDC_OK || id == IDC_CANCEL);
    BaseContainer result;
    dialog_.Message(msg, result);
    // When the module's handler already called Close, its result stands.
    if (standard && !d_.closed) {
      d_.closed = true;
      d_.result = id == IDC_OK;
    }
  }

  // Radios with the same parent value form one group: all are switched off, then this one on.
  void SwitchRadioOn(Gadget& g) {
    for (Gadget& other : d_.layout.gadgets)
      if (other.kind == K::Radio && other.parent == g.parent) other.value = GeData(static_cast<Int32>(0));
    g.value = GeData(static_cast<Int32>(1));
  }

  // Numbers are given in the shown unit: "90" on a degree gadget stores about 1.5708, clamped to
  // the limits. Edit and filename gadgets send no BFM_ACTION_VALUE.
  void Set(Gadget& g, const GeData& v) {
    BaseContainer msg = ActionMessage(g.id);
    const std::string what = "gadget " + std::to_string(g.id) + " (" + GadgetKindName(g.kind) + ")";
    switch (g.kind) {
      case K::CheckBox:
      case K::Radio: {
        bool on = false;
        if (!ReadOnOff(v, &on)) return Misuse(what + " cannot take " + ValueForNote(v));
        // A radio goes off only when another in its group is switched on.
        if (g.kind == K::Radio && !on) return Misuse(what + " cannot be switched off; choose another");
        if (g.kind == K::Radio) SwitchRadioOn(g);
        g.value = GeData(static_cast<Int32>(on ? 1 : 0));
        msg.SetInt32(BFM_ACTION_VALUE, on ? 1 : 0);
        break;
      }
      case K::Number: {
        Float shown = 0;
        if (!ReadNumber(v, &shown)) return Misuse(what + " cannot take " + ValueForNote(v));
        const Float value = KeepInLimits(g, FromShown(g, shown));
        g.value = GeData(value);
        msg.SetFloat(BFM_ACTION_VALUE, value);
        break;
      }
      case K::Edit:
      case K::Filename: {
        String text;
        if (!ReadText(v, &text)) return Misuse(what + " cannot take " + ValueForNote(v));
        g.value = g.kind == K::Edit ? GeData(text) : GeData(Filename(text));
        break;
      }
      case K::ComboBox:
      case K::Popup: return Choose(g, v);
      default: return Misuse(what + " cannot be set");
    }
    Use(g, msg);
  }

  void Click(Gadget& g) {
    BaseContainer msg = ActionMessage(g.id);
    switch (g.kind) {
      case K::Button: break;
      case K::CheckBox:
        // A checkbox toggles and sends its new state.
        g.value = GeData(static_cast<Int32>(g.value.GetInt32() ? 0 : 1));
        msg.SetInt32(BFM_ACTION_VALUE, g.value.GetInt32());
        break;
      case K::Radio:
        SwitchRadioOn(g);
        msg.SetInt32(BFM_ACTION_VALUE, 1);
        break;
      case K::HyperLink:
        // A hyperlink opens its address, and the dialog gets no message.
        OpenWebAddress(g.link);
        return;
      default: return Misuse("gadget " + std::to_string(g.id) + " (" + GadgetKindName(g.kind) + ") cannot be clicked");
    }
    Use(g, msg);
  }

  // By id when the value is a number, or a text of one, naming an entry; else by text.
  static const GadgetChild* FindChild(const Gadget& g, const GeData& v) {
    Int64 id = 0;
    bool byId = v.GetType() == DA_LONG;
    if (byId) id = v.GetInt32();
    const std::string text = v.GetType() == DA_STRING ? v.GetString().ToUtf8() : std::string();
    if (v.GetType() == DA_STRING) {
      // A string such as "3" counts as an id too. All ids are tried before any text, so an entry
      // with id 3 beats another entry whose text is "3".
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
      byId = ec == std::errc() && end == text.data() + text.size();
    }
    for (const GadgetChild& child : g.children)
      if (byId && child.id == id) return &child;
    for (const GadgetChild& child : g.children)
      if (v.GetType() == DA_STRING && child.text == v.GetString()) return &child;
    return nullptr;
  }

  void Choose(Gadget& g, const GeData& v) {
    const std::string what = "gadget " + std::to_string(g.id) + " (" + GadgetKindName(g.kind) + ")";
    if (g.kind != K::ComboBox && g.kind != K::Popup) return Misuse(what + " has no entries to choose");
    const GadgetChild* chosen = FindChild(g, v);
    if (!chosen) return Misuse(what + " has no entry " + ValueForNote(v));
    const Int32 id = chosen->id;
    // The chosen id becomes the value and travels in BFM_ACTION_VALUE.
    g.value = GeData(id);
    BaseContainer msg = ActionMessage(g.id);
    msg.SetInt32(BFM_ACTION_VALUE, id);
    Use(g, msg);
  }

  void SelectRows(Gadget& g, std::vector<Int32> rows) {
    const std::string what = "gadget " + std::to_string(g.id) + " (" + GadgetKindName(g.kind) + ")";
    if (g.kind != K::ListView) return Misuse(what + " has no rows to select");
    // Any unknown id rejects the whole action before anything changes.
    for (Int32 row : rows)
      if (std::none_of(g.rows.begin(), g.rows.end(), [&](const ListRow& r) { return r.id == row; }))
        return Misuse(what + " has no row " + std::to_string(row));
    // Example: rows 5,2,5 become the selection 2,5, and the message names item 2. An empty list
    // gives -1.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    g.selection = rows;
    BaseContainer msg = ActionMessage(g.id);
    msg.SetInt32(BFM_ACTION_VALUE, LV_SIMPLE_SELECTIONCHANGED);
    msg.SetInt32(LV_SIMPLE_ITEM_ID, rows.empty() ? -1 : rows.front());
    Use(g, msg);
  }

  void WorkTree(Gadget& g, const DialogAction& a) {
    const std::string what = "gadget " + std::to_string(g.id) + " (" + GadgetKindName(g.kind) + ")";
    const auto it = d_.guis.find(g.id);
    auto* tree = it == d_.guis.end() ? nullptr : dynamic_cast<TreeViewCustomGui*>(it->second.get());
    // Tree failures are refused and noted, never counted as usage errors, even when they come from
    // a flag.
    if (!tree) return Refuse(what + " is no tree view");
    std::string why;
    bool done = false;
    switch (a.kind) {
      case DialogAction::TreeClick: done = tree->ClickCell(a.line, a.column, a.rightButton, &why); break;
      case DialogAction::TreeDoubleClick: done = tree->DoubleClickCell(a.line, a.column, &why); break;
      case DialogAction::TreeHeaderClick: done = tree->ClickHeader(a.column, a.rightButton, a.doubleClick, &why); break;
      default: done = tree->SelectRow(a.line, a.mode, &why); break;
    }
    if (!done) Refuse(what + ": " + why + "; action skipped");
  }

  GeModalDialog& dialog_;
  DialogImpl& d_;
  const DialogAction* current_ = nullptr;
  bool gaveUp_ = false;
};

// A dialog that closed while messages were being delivered is left out, even though it is still in
// the list.
bool IsOpenNow(State& s, GeDialog* dialog) {
  return std::find(s.openDialogs.begin(), s.openDialogs.end(), dialog) != s.openDialogs.end() &&
         !DialogAccess::Impl(*dialog).closed;
}

// Areas get InitValues and layout over a copy of the list, since those calls may attach or detach
// areas. Events are delivered after each step, so effects are settled before the next action.
void RunOpenDialog(State& s, GeModalDialog& dialog, DialogImpl& d, const std::vector<DialogAction>& actions) {
  d.open = true;
  s.openDialogs.push_back(&dialog);
  if (!s.coreMessageToDialogs)
    s.coreMessageToDialogs = [&s](Int32 id, const BaseContainer& msg) { SendCoreMessageToDialogs(s, id, msg); };

  for (const AttachedArea& a : std::vector<AttachedArea>(d.areas)) {
    a.area->InitValues();
    DialogAccess::Lay(*a.area);
  }
  DeliverEvents(s);

  Person person(dialog, d);
  size_t next = 0;
  // Stops when the dialog closes, or when a flag was misused.
  for (; next < actions.size() && !d.closed && !person.GaveUp(); ++next) {
    person.Do(actions[next]);
    DeliverEvents(s);
  }
  if (person.GaveUp()) {
    // A misused flag: the person leaves the dialog as it was given, with Cancel.
    const DialogAction cancel{.kind = DialogAction::Cancel};
    if (!d.closed) person.Do(cancel);
    DeliverEvents(s);
  } else if (next < actions.size()) {
    // A runner flag after the dialog closed took no effect; its dialog's result stands.
    const auto flagged =
        std::find_if(actions.begin() + next, actions.end(), [](const DialogAction& a) { return !a.flag.empty(); });
    if (flagged != actions.end())
      UsageError(flagged->flag + ": dialog " + std::to_string(d.layout.resourceId) + ": closed before it");
    else
      Note("dialog " + std::to_string(d.layout.resourceId) + ": closed with " + std::to_string(actions.size() - next) +
           " script actions left over");
  }
  // The script said no more: the person confirms the dialog as it is, else closes it.
  if (!d.closed && !person.GaveUp() && person.PressButton(Gadget::Role::Ok, false)) DeliverEvents(s);
  if (!d.closed) person.CloseWindow();
  if (!d.closed) {
    Note("dialog " + std::to_string(d.layout.resourceId) + ": stayed open; the host closed it");
    d.closed = true;
    d.result = false;
  }

  // The dialog leaves the open list only after it is closed, so core messages can reach it while
  // the script runs.
  s.openDialogs.erase(std::remove(s.openDialogs.begin(), s.openDialogs.end(), &dialog), s.openDialogs.end());
  d.open = false;
}

// The text is the title, then the description; the last newline is dropped, and the text is never
// empty because of the title line.
void RecordClosed(Host& host, const DialogImpl& d) {
  host.state().closedDialogs.push_back({d.layout, d.layoutLoaded, d.result});
  std::string text = d.layout.title.ToUtf8() + "\n" + DescribeDialog(d.layout);
  if (text.back() == '\n') text.pop_back();
  host.transcript().Add({TranscriptEntry::Kind::Dialog, std::move(text), d.layout.resourceId, d.result ? 1 : 0});
}

}  // namespace

// Dialogs get the message wrapped in BFM_CORE_MESSAGE with its id in BFM_CORE_ID. Areas flagged
// COREMESSAGE then get the original message. Each dialog runs in its module's scope.
void SendCoreMessageToDialogs(State& s, Int32 id, const BaseContainer& msg) {
  BaseContainer wrapped = msg;
  wrapped.SetId(BFM_CORE_MESSAGE);
  wrapped.SetInt32(BFM_CORE_ID, id);
  // A copy: receivers may open or close dialogs.
  for (GeDialog* dialog : std::vector<GeDialog*>(s.openDialogs)) {
    if (!IsOpenNow(s, dialog)) continue;
    DialogImpl& d = DialogAccess::Impl(*dialog);
    ModuleScope scope(s, d.module);
    BaseContainer result;
    dialog->Message(wrapped, result);
    // Openness is checked again before each area, since a handler may close the dialog.
    for (const AttachedArea& a : std::vector<AttachedArea>(d.areas))
      if (IsOpenNow(s, dialog) && DialogAccess::WantsCoreMessages(*a.area)) a.area->CoreMessage(id, msg);
  }
}

// The name ends at the first space or '=': "--ok", "--click IDC_GO", "--set 1001=90",
// "--set=1001=90", "--select LIST=3,1". Set and Choose values stay strings, read per gadget when
// applied. *action is written only on success.
bool ParseDialogFlag(const std::string& flag, DialogAction* action, std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  const size_t split = flag.find_first_of(" =");
  const std::string name = flag.substr(0, split);
  std::string arg = split == std::string::npos ? std::string() : flag.substr(split + 1);
  while (!arg.empty() && arg.front() == ' ') arg.erase(arg.begin());

  DialogAction a;
  a.flag = flag;
  auto fail = [&](const std::string& problem) {
    why = name + ": " + problem;
    return false;
  };
  // A number in the Int32 range is an id. Otherwise an identifier-like word is a symbol, resolved
  // only when the dialog is open.
  auto readGadget = [&](const std::string& text) {
    Int64 n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && n >= INT32_MIN && n <= INT32_MAX) {
      a.gadget = static_cast<Int32>(n);
      return true;
    }
    const bool symbol = !text.empty() && !std::isdigit(static_cast<unsigned char>(text[0])) &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); });
    if (symbol) a.gadgetSymbol = text;
    return symbol;
  };

  static const std::pair<const char*, DialogAction::Kind> kBare[] = {
      {"--ok", DialogAction::Ok}, {"--cancel", DialogAction::Cancel}, {"--close", DialogAction::Close}};
  for (const auto& [bare, kind] : kBare) {
    if (name != bare) continue;
    if (!arg.empty()) return fail("takes no argument");
    a.kind = kind;
    *action = std::move(a);
    return true;
  }
  if (name == "--click") {
    a.kind = DialogAction::Click;
    if (!readGadget(arg)) return fail("'" + arg + "' is no gadget id or symbol");
    *action = std::move(a);
    return true;
  }
  const std::pair<const char*, DialogAction::Kind> kWithValue[] = {
      {"--set", DialogAction::Set}, {"--choose", DialogAction::Choose}, {"--select", DialogAction::SelectRows}};
  for (const auto& [withValue, kind] : kWithValue) {
    if (name != withValue) continue;
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) return fail("needs GADGET=" + std::string(kind == DialogAction::SelectRows ? "ROW,ROW" : "VALUE"));
    const std::string gadget = arg.substr(0, eq), value = arg.substr(eq + 1);
    if (!readGadget(gadget)) return fail("'" + gadget + "' is no gadget id or symbol");
    a.kind = kind;
    if (kind != DialogAction::SelectRows) {
      a.value = GeData(String(std::string_view(value)));
    } else {
      // An empty value selects no rows. "1,,2" fails because the empty piece is no number, while a
      // trailing comma ends the loop.
      for (size_t start = 0; start < value.size();) {
        const size_t comma = std::min(value.find(',', start), value.size());
        const std::string row = value.substr(start, comma - start);
        Int32 n = 0;
        const auto [end, ec] = std::from_chars(row.data(), row.data() + row.size(), n);
        if (ec != std::errc() || end != row.data() + row.size()) return fail("'" + row + "' is no row number");
        a.rows.push_back(n);
        start = comma + 1;
      }
    }
    *action = std::move(a);
    return true;
  }
  why = "unknown dialog flag '" + name + "'";
  return false;
}

}  // namespace headless

// Fails without a host, or when the dialog is already open. CreateLayout usually loads the
// resource; its id then picks that dialog's own script list, else the next general one.
Bool GeModalDialog::Open(Int32 xpos, Int32 ypos, Int32 defaultw, Int32 defaulth, Bool resizable) {
  using namespace headless;
  Host* host = Host::CurrentOrNull();
  DialogImpl& d = DialogAccess::Impl(*this);
  if (!host || d.open) return false;
  State& s = host->state();
  d.module = s.callingModule;
  d.closed = false;
  d.result = false;

  CreateLayout();  // a dialog without its layout still opens, with what it has
  // The layout names the dialog, so its own script list can be found only now.
  std::vector<DialogAction> actions;
  UserScript& script = host->script();
  const auto own = script.dialogsByResource.find(d.layout.resourceId);
  if (d.layoutLoaded && own != script.dialogsByResource.end() && !own->second.empty()) {
    actions = std::move(own->second.front());
    own->second.pop_front();
  } else if (!script.dialogs.empty()) {
    actions = std::move(script.dialogs.front());
    script.dialogs.pop_front();
  }
  // A dialog that Close shut during CreateLayout skips InitValues and the script but is still
  // recorded. An InitValues failure returns false without recording.
  if (!d.closed && !InitValues()) {
    Note("dialog " + std::to_string(d.layout.resourceId) + ": InitValues failed; the dialog did not open");
    return false;
  }
  if (!d.closed) RunOpenDialog(s, *this, d, actions);
  RecordClosed(*host, d);
  return d.result;
}

Bool GeModalDialog::Close(Bool result) {
  headless::DialogImpl& d = headless::DialogAccess::Impl(*this);
  // Person's loop sees closed and stops; Use keeps this result even when a standard button caused
  // the close.
  d.closed = true;
  d.result = result;
  return true;
}

Bool GeModalDialog::GetResult() const { return headless::DialogAccess::Impl(*this).result; }
