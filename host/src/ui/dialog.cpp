// Dialog layouts and gadget values: loading a layout resource, the typed setters and
// getters, enabling, drop-down children, user-area attachment and custom GUIs.
#include "host/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>

#include "core/state.h"
#include "files/file_util.h"
#include "host/treeview.h"
#include "ui/dialog_internal.h"

using headless::DialogAccess;
using headless::Gadget;
using K = headless::GadgetKind;

namespace headless {

// Gives the lowercase word that DescribeDialog lines and script notes use for a kind; a value
// outside the listed enumerators falls through to "gadget".
const char* GadgetKindName(GadgetKind kind) {
  switch (kind) {
    case GadgetKind::CheckBox: return "checkbox";
    case GadgetKind::Radio: return "radio";
    case GadgetKind::Number: return "number";
    case GadgetKind::Text: return "text";
    case GadgetKind::Edit: return "edit";
    case GadgetKind::Filename: return "filename";
    case GadgetKind::ComboBox: return "combo";
    case GadgetKind::Popup: return "popup";
    case GadgetKind::Button: return "button";
    case GadgetKind::UserArea: return "userarea";
    case GadgetKind::ListView: return "listview";
    case GadgetKind::TreeView: return "treeview";
    case GadgetKind::HyperLink: return "hyperlink";
    case GadgetKind::Group: return "group";
    case GadgetKind::Separator: return "separator";
  }
  return "gadget";
}

// Id 0 never matches, so gadgets without an id cannot be found or set. When ids repeat, the first
// gadget wins. The pointer points into the gadgets vector and stops being valid once the layout is
// replaced, as LoadDialogResource does.
Gadget* DialogLayout::Find(Int32 id) {
  if (id == 0) return nullptr;
  for (Gadget& g : gadgets)
    if (g.id == id) return &g;
  return nullptr;
}

// The search changes nothing, so the cast only lets one body serve both overloads.
const Gadget* DialogLayout::Find(Int32 id) const { return const_cast<DialogLayout*>(this)->Find(id); }

// A gadget counts as enabled only when it and every gadget reached through parent indices is
// enabled. An out-of-range parent such as -1 ends the walk at the top. The enabled check runs
// before the range check, so a disabled top-level gadget still gives false. Example: an enabled
// checkbox inside a disabled group gives false.
bool DialogLayout::ShownEnabled(const Gadget& gadget) const {
  // A group always comes before what it holds, so the walk ends.
  for (const Gadget* g = &gadget;; g = &gadgets[static_cast<size_t>(g->parent)]) {
    if (!g->enabled) return false;
    if (g->parent < 0 || g->parent >= static_cast<Int>(gadgets.size())) return true;
  }
}

// Turns the stored value into the unit the gadget shows: pi/2 with FORMAT_DEGREE shows as 90, and
// 0.25 with FORMAT_PERCENT shows as 25. Any other format passes through unchanged.
Float ToShown(const Gadget& g, Float value) {
  switch (g.format) {
    case FORMAT_DEGREE: return value * 180.0 / std::numbers::pi;
    case FORMAT_PERCENT: return value * 100.0;
    default: return value;
  }
}

// Inverse of ToShown: 90 shown in degrees stores about 1.5708, and 25 shown in percent stores
// 0.25.
Float FromShown(const Gadget& g, Float shown) {
  switch (g.format) {
    case FORMAT_DEGREE: return shown * std::numbers::pi / 180.0;
    case FORMAT_PERCENT: return shown / 100.0;
    default: return shown;
  }
}

Float KeepInLimits(const Gadget& g, Float value) {
  if (g.format == FORMAT_INT) value = std::round(value);
  return std::clamp(value, g.min, g.max);
}

// %.10g drops trailing zeros and binary noise: 0.1+0.2 prints as 0.3, and 1e12 prints as 1e+12. No
// %.10g double output comes near 32 bytes.
std::string FormatShown(Float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", value);
  return buffer;
}

// Without a live host the note is dropped.
void Note(const std::string& text) {
  if (Host* host = Host::CurrentOrNull()) host->transcript().Add({TranscriptEntry::Kind::Note, text});
}

// Clears each user area's and list view's link back to the dialog so they do not point at a gone
// or replaced layout, then empties the tables. The GUIs are owned by unique_ptr, so clearing guis
// destroys them before the gadgets they refer to can go.
void DetachAll(GeDialog& dialog, DialogImpl& d) {
  for (const AttachedArea& a : d.areas) DialogAccess::Attach(*a.area, nullptr, USERAREAFLAGS::NONE);
  for (SimpleListView* view : d.listViews) DialogAccess::Detach(*view);
  d.areas.clear();
  d.listViews.clear();
  d.guis.clear();
}

// The hidden state is private, so the layout is read through DialogAccess.
const DialogLayout& LayoutOf(const GeDialog& dialog) { return DialogAccess::Impl(dialog).layout; }
const std::vector<GeDialog*>& OpenDialogs(State& state) { return state.openDialogs; }
const std::vector<ClosedDialog>& ClosedDialogs(State& state) { return state.closedDialogs; }

namespace {

// Quotes and backslashes get a backslash, and newlines become the two characters \n, so each
// gadget stays on one description line. Example: a"b becomes "a\"b".
std::string Quoted(const String& s) {
  std::string out = "\"";
  for (char c : s.ToUtf8()) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + '"';
}

// Builds the value part of a description line. Gadget kinds that have no value (button, group,
// separator and the rest) give an empty string, which DescribeDialog leaves out. Example: a
// percent number storing 0.5 reads "50%".
std::string ValueText(const Gadget& g) {
  switch (g.kind) {
    case K::CheckBox:
    case K::Radio: return g.value.GetInt32() ? "on" : "off";
    case K::Number: {
      const std::string shown = FormatShown(ToShown(g, g.value.GetFloat()));
      return shown + (g.format == FORMAT_DEGREE ? "\u00b0" : g.format == FORMAT_PERCENT ? "%" : "");
    }
    case K::Text:
    case K::Edit: return Quoted(g.value.GetString());
    case K::Filename: return Quoted(g.value.GetFilename().GetString());
    case K::HyperLink: return Quoted(g.value.GetString()) + " -> " + Quoted(g.link);
    case K::ComboBox:
    case K::Popup: {
      // A chosen id that matches no entry still shows, as the bare number.
      const Int32 chosen = g.value.GetInt32();
      std::string text = std::to_string(chosen);
      for (const auto& child : g.children)
        if (child.id == chosen) return text + " " + Quoted(child.text);
      return text;
    }
    case K::ListView: {
      // Selected ids come in the order stored in the gadget, which SetSelection and SelectRows
      // keep sorted.
      std::string text = "rows " + std::to_string(g.rows.size()) + ", selected";
      for (Int32 row : g.selection) text += " " + std::to_string(row);
      return text;
    }
    default: return std::string();
  }
}

}  // namespace

// Writes one line per gadget with a nonzero id, e.g. "1001 checkbox on disabled". "disabled" also
// appears when only an enclosing group is disabled.
std::string DescribeDialog(const DialogLayout& layout) {
  std::string out;
  for (const Gadget& g : layout.gadgets) {
    if (g.id == 0) continue;
    std::string line = std::to_string(g.id) + " " + GadgetKindName(g.kind);
    if (const std::string value = ValueText(g); !value.empty()) line += " " + value;
    if (!layout.ShownEnabled(g)) line += " disabled";
    out += line + "\n";
  }
  return out;
}

}  // namespace headless

namespace {

// Impl hands out a mutable reference, so even a const dialog yields a writable gadget here.
Gadget* FindGadget(const GeDialog& d, Int32 id) { return DialogAccess::Impl(d).layout.Find(id); }

// Null when the id is absent or the kind is not in the list, so a typed setter fails instead of
// storing a value of the wrong kind.
Gadget* FindOf(const GeDialog& d, Int32 id, std::initializer_list<K> kinds) {
  Gadget* g = FindGadget(d, id);
  return g && std::find(kinds.begin(), kinds.end(), g->kind) != kinds.end() ? g : nullptr;
}

// NaN gives 0. The value is rounded and then clamped before the cast, because casting an
// out-of-range double to an int is undefined. Examples: 3e10 gives 2147483647, and -2.5 gives -3.
Int32 ToInt32(Float v) {
  if (std::isnan(v)) return 0;
  return static_cast<Int32>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

// The resource file of that id: "<id>.dlg", else "<SYMBOL>.dlg" for a symbol of that value.
bool ReadLayoutFile(const std::string& folder, Int32 id, const headless::Symbols& symbols, std::string& path,
                    std::string& text) {
  // The numeric name comes first. Symbol names are sorted, so the order is stable when several
  // symbols share the value.
  std::vector<std::string> names{std::to_string(id)};
  std::vector<std::string> byName;
  for (const auto& [name, value] : symbols)
    if (value == id) byName.push_back(name);
  std::sort(byName.begin(), byName.end());
  names.insert(names.end(), byName.begin(), byName.end());
  // The first readable file wins. folder must end with a separator. On failure, path keeps the
  // last name tried.
  for (const std::string& name : names) {
    path = folder + name + ".dlg";
    if (headless::ReadWholeFile(path, text)) return true;
  }
  return false;
}

}  // namespace

GeDialog::GeDialog() : impl_(std::make_unique<headless::DialogImpl>()) {}

// Detaches areas and list views so none of them refers to a dead dialog, and drops the dialog from
// the open list so core messages no longer reach it.
GeDialog::~GeDialog() {
  headless::DetachAll(*this, *impl_);
  if (headless::Host* host = headless::Host::CurrentOrNull()) {
    auto& open = host->state().openDialogs;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
  }
}

// Actions go to Command with the gadget id, core messages go to CoreMessage, and close requests go
// to AskClose; a nonzero answer keeps the window open, as Person::CloseWindow reads it. Any other
// message gives 0.
Int32 GeDialog::Message(const BaseContainer& msg, BaseContainer& result) {
  switch (msg.GetId()) {
    case BFM_ACTION: return Command(msg.GetInt32(BFM_ACTION_ID), msg);
    case BFM_CORE_MESSAGE: return CoreMessage(msg.GetInt32(BFM_CORE_ID), msg);
    case BFM_ASKCLOSE: return AskClose();
    default: return 0;
  }
}

// The old layout is reset before the lookup. A failed load therefore leaves an empty layout that
// keeps the new resourceId and the old title, with layoutLoaded false.
Bool GeDialog::LoadDialogResource(Int32 id, const BaseContainer* settings, Int32 flags) {
  headless::DialogImpl& d = *impl_;
  headless::DetachAll(*this, d);
  const String title = d.layout.title;
  d.layout = headless::DialogLayout{};
  d.layout.resourceId = id;
  d.layout.title = title;
  d.layoutLoaded = false;
  d.symbols.clear();

  headless::Host* host = headless::Host::CurrentOrNull();
  // The resource folder belongs to the module currently calling into the host; with none, nothing
  // can be read.
  headless::Module* module = host ? host->state().callingModule : nullptr;
  if (!module) return false;
  const std::string res = module->folder + "/res/";
  // The same symbol table serves the file lookup and the parse, and is kept afterwards so script
  // actions can name gadgets.
  headless::Symbols symbols = headless::ReadSymbolsFile(res + "c4d_symbols.h");
  std::string path, text, error;
  if (!ReadLayoutFile(res + "dialogs/", id, symbols, path, text)) {
    headless::Note("dialog resource " + std::to_string(id) + ": no layout in " + res + "dialogs/");
    return false;
  }
  // Parsing into a fresh layout means a parse error leaves the reset one in place.
  headless::DialogLayout layout;
  if (!headless::ParseDialogLayout(text, symbols, &layout, &error)) {
    headless::Note(path + ": " + error + "; the dialog has no layout");
    return false;
  }
  layout.resourceId = id;
  // A title set before loading stands when the resource names none.
  if (layout.title.IsEmpty()) layout.title = title;
  d.layout = std::move(layout);
  d.symbols = std::move(symbols);
  d.layoutLoaded = true;
  // Hyperlink and tree view gadgets each get a GUI object keyed by gadget id, which FindCustomGui
  // and tree script actions look up. DetachAll clears the GUIs before any reload, so no GUI
  // outlives the gadget it wraps.
  for (Gadget& g : d.layout.gadgets) {
    if (g.kind == K::HyperLink) d.guis[g.id] = std::make_unique<HyperLinkCustomGui>(g);
    if (g.kind == K::TreeView) d.guis[g.id] = std::make_unique<TreeViewCustomGui>(g);
  }
  return true;
}

void GeDialog::SetTitle(const String& title) { impl_->layout.title = title; }

// Stored as Int32 1 or 0, the form GetBool and ValueText read. Unlike a scripted click, setting a
// radio here leaves its siblings unchanged.
Bool GeDialog::SetBool(Int32 id, Bool on) {
  Gadget* g = FindOf(*this, id, {K::CheckBox, K::Radio});
  if (!g) return false;
  g->value = GeData(static_cast<Int32>(on ? 1 : 0));
  return true;
}

Bool GeDialog::GetBool(Int32 id, Bool& out) const {
  const Gadget* g = FindOf(*this, id, {K::CheckBox, K::Radio});
  out = g && g->value.GetInt32() != 0;
  return g != nullptr;
}

// A number gadget is switched to FORMAT_INT, so the value is clamped and later shown whole: with
// limits 0..10, 15 is stored as 10.0. A combo or popup stores the id as given, even one that
// matches no entry.
Bool GeDialog::SetInt32(Int32 id, Int32 value) {
  Gadget* g = FindOf(*this, id, {K::CheckBox, K::Radio, K::Number, K::ComboBox, K::Popup});
  if (!g) return false;
  switch (g->kind) {
    case K::CheckBox:
    case K::Radio: g->value = GeData(static_cast<Int32>(value != 0 ? 1 : 0)); break;
    case K::Number:
      g->format = FORMAT_INT;
      g->value = GeData(headless::KeepInLimits(*g, value));
      break;
    default: g->value = GeData(value); break;
  }
  return true;
}

// Limits apply only to number gadgets. Other kinds fall through to the plain SetInt32, and min >
// max fails before anything changes.
Bool GeDialog::SetInt32(Int32 id, Int32 value, Int32 min, Int32 max, Int32 step) {
  Gadget* g = FindOf(*this, id, {K::Number});
  if (g) {
    if (min > max) return false;
    g->min = min;
    g->max = max;
    g->step = step;
  }
  return SetInt32(id, value);
}

Bool GeDialog::GetInt32(Int32 id, Int32& out) const {
  const Gadget* g = FindOf(*this, id, {K::CheckBox, K::Radio, K::Number, K::ComboBox, K::Popup});
  // Number gadgets store a Float, so their value is converted with ToInt32.
  out = !g ? 0 : g->kind == K::Number ? ToInt32(g->value.GetFloat()) : g->value.GetInt32();
  return g != nullptr;
}

// Keeps the current format, so an int gadget still rounds.
Bool GeDialog::SetFloat(Int32 id, Float value) {
  Gadget* g = FindOf(*this, id, {K::Number});
  if (!g) return false;
  g->value = GeData(headless::KeepInLimits(*g, value));
  return true;
}

Bool GeDialog::SetFloat(Int32 id, Float value, Float min, Float max, Float step, FORMAT format) {
  Gadget* g = FindOf(*this, id, {K::Number});
  // !(min <= max) also rejects NaN limits. Limits and format are stored before SetFloat, so the
  // value is clamped to the new range.
  if (!g || !(min <= max)) return false;
  g->min = min;
  g->max = max;
  g->step = step;
  g->format = format;
  return SetFloat(id, value);
}

Bool GeDialog::GetFloat(Int32 id, Float& out) const {
  const Gadget* g = FindOf(*this, id, {K::Number});
  // Gives the stored base value, e.g. radians for a degree gadget, not the shown number.
  out = g ? g->value.GetFloat() : 0.0;
  return g != nullptr;
}

// Text, edit and filename gadgets take the text as their value. Buttons, checkboxes, radios and
// groups take it as their label, which GetString cannot read back.
Bool GeDialog::SetString(Int32 id, const String& text) {
  Gadget* g = FindOf(*this, id, {K::Text, K::Edit, K::Filename, K::Button, K::CheckBox, K::Radio, K::Group});
  if (!g) return false;
  switch (g->kind) {
    case K::Text:
    case K::Edit: g->value = GeData(text); break;
    case K::Filename: g->value = GeData(Filename(text)); break;
    default: g->label = text; break;
  }
  return true;
}

Bool GeDialog::GetString(Int32 id, String& out) const {
  const Gadget* g = FindOf(*this, id, {K::Text, K::Edit, K::Filename});
  out = !g ? String() : g->kind == K::Filename ? g->value.GetFilename().GetString() : g->value.GetString();
  return g != nullptr;
}

Bool GeDialog::SetFilename(Int32 id, const Filename& name) {
  Gadget* g = FindOf(*this, id, {K::Filename, K::Edit, K::Text});
  if (!g) return false;
  // A filename gadget keeps a Filename; text and edit gadgets keep its string.
  g->value = g->kind == K::Filename ? GeData(name) : GeData(name.GetString());
  return true;
}

Bool GeDialog::GetFilename(Int32 id, Filename& out) const {
  const Gadget* g = FindOf(*this, id, {K::Filename, K::Edit, K::Text});
  out = !g ? Filename() : g->kind == K::Filename ? g->value.GetFilename() : Filename(g->value.GetString());
  return g != nullptr;
}

// Works on any kind and sets only the gadget's own flag; ShownEnabled combines it with enclosing
// groups.
Bool GeDialog::Enable(Int32 id, Bool on) {
  Gadget* g = FindGadget(*this, id);
  if (!g) return false;
  g->enabled = on;
  return true;
}

// Appends without a duplicate check; lookups by id take the first entry that matches.
Bool GeDialog::AddChild(Int32 id, Int32 childId, const String& text) {
  Gadget* g = FindOf(*this, id, {K::ComboBox, K::Popup});
  if (!g) return false;
  g->children.push_back({childId, text});
  return true;
}

// The chosen id stays, even though it may now match no entry.
Bool GeDialog::FreeChildren(Int32 id) {
  Gadget* g = FindOf(*this, id, {K::ComboBox, K::Popup});
  if (!g) return false;
  g->children.clear();
  return true;
}

Bool GeDialog::AttachUserArea(GeUserArea& area, Int32 id, USERAREAFLAGS flags) {
  headless::DialogImpl& d = *impl_;
  if (!FindOf(*this, id, {K::UserArea})) return false;
  // An area shows in one gadget, and a gadget shows one area.
  if (GeDialog* previous = area.GetDialog()) {
    auto& areas = DialogAccess::Impl(*previous).areas;
    areas.erase(std::remove_if(areas.begin(), areas.end(), [&](const auto& a) { return a.area == &area; }), areas.end());
  }
  // The area already shown in this gadget, if any, is unhooked and dropped.
  for (auto it = d.areas.begin(); it != d.areas.end(); ++it) {
    if (it->gadget != id) continue;
    DialogAccess::Attach(*it->area, nullptr, USERAREAFLAGS::NONE);
    d.areas.erase(it);
    break;
  }
  DialogAccess::Attach(area, this, flags);
  d.areas.push_back({&area, id});
  // Init always runs. When the dialog is already open, InitValues and layout run now, as
  // RunOpenDialog did for areas attached before opening.
  area.Init();
  if (d.open) {
    area.InitValues();
    DialogAccess::Lay(area);
  }
  return true;
}

void* GeDialog::FindCustomGui(Int32 id, Int32 guiId) {
  const auto it = impl_->guis.find(id);
  // Null unless a GUI exists for the gadget and reports the asked GUI id. dynamic_cast to void*
  // gives the address of the most derived object.
  if (it == impl_->guis.end() || it->second->GetGuiId() != guiId) return nullptr;
  return dynamic_cast<void*>(it->second.get());
}

// A null argument leaves that part unchanged. Both parts are written straight into the gadget, so
// descriptions show them at once.
void HyperLinkCustomGui::SetLinkString(const String* link, const String* text) {
  if (link) gadget_.link = *link;
  if (text) gadget_.value = GeData(*text);
}
