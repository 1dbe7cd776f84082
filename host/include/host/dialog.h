// Dialogs without a screen: modal dialogs built from layout resources, their gadgets and
// values, user areas that record what they draw, simple list views, selections and the
// hyperlink GUI. Tree-view gadgets have a TreeViewCustomGui (host/treeview.h).
//
// LAYOUT RESOURCES
// A dialog's layout is a UTF-8 text file in the calling module's "res/dialogs/" folder, named
// by the resource id ("11000.dlg") or by a symbol of that value in "res/c4d_symbols.h"
// ("DLG_OPTIONS.dlg"); the id's own name is tried first. One item per line:
//
//     title "Kovex importer"                           the window title (optional)
//     ID KIND ["label"] [attribute value]...           one gadget
//     end                                              closes the innermost group
//
// '#' outside quotes starts a comment; blank lines are ignored. Quoted texts know the escapes
// \" \\ \n \t. ID is a decimal number or a symbol of "res/c4d_symbols.h"; ids are unique except
// 0, which names nothing (labels, group boxes, separators) and cannot be addressed. KIND is one
// of
//     checkbox radio number text edit filename combo popup button
//     userarea listview treeview hyperlink group separator
// ("text" is static text, "edit" editable text, "filename" a text holding a file name; a
// "group" holds the lines up to its "end", and a gadget inside a disabled group is shown
// disabled). The label of a text or hyperlink is the text it shows. Attributes:
//     value V            initial value: on/off/1/0/true/false (checkbox, radio); a number
//                        (number; in the unit shown); a child id (combo, popup); a text
//                        (text, edit, filename, hyperlink: the text shown)
//     min M  max M  step S   limits of a number (in the unit shown)
//     unit U             number format: real (default), int, percent (0.5 shows as 50),
//                        degree (the value is in radians, shown and written in degrees), meter
//     child ID "text"    an entry of a combo or popup (repeatable; more may be added at run time)
//     link "address"     the address of a hyperlink
//     role ok|cancel     the dialog's OK or Cancel button (gadgets 1 and 2 are by default)
//     width N  height N  the least size of a user area or tree view
//     disabled           the gadget starts disabled (no value follows)
// A resource that is missing makes LoadDialogResource answer false; a malformed one too, and
// the transcript gets a note naming file, line and problem.
//
// HOST CHOICES
// - Gadget values are GeData: check boxes and radio buttons Int32 0 or 1; numbers Float (an
//   int number holds whole values); combos and popups the Int32 id of the chosen child; text,
//   edit and hyperlink a String; filename a Filename. Enabled state is kept per gadget.
// - Setters act on the kinds that hold their type (SetBool: checkbox, radio; SetInt32: those,
//   number, combo, popup; SetFloat: number; SetString: text, edit, filename, and the label of
//   button, checkbox, radio, group; SetFilename: filename, edit, text) and answer false
//   elsewhere, changing nothing. Getters on a missing gadget or one of another kind answer false
//   and a zero or empty value. A number keeps its value within its limits: any value set is
//   clamped to [min, max]. SetFloat and SetInt32 with limits replace the resource's limits
//   (given in the value's own unit: radians for FORMAT_DEGREE, 0.5 for 50 % with
//   FORMAT_PERCENT); without them the limits stay. SetInt32 makes a number an int number.
// - GeModalDialog::Open runs CreateLayout and InitValues; a dialog whose CreateLayout answered
//   false still opens (with what it has), one whose InitValues answered false does not (Open
//   answers false). The open dialog then attaches its user areas (InitValues, GetMinSize,
//   Sized, DrawMsg) and is driven by the next list of the user script (UserScript::dialogs,
//   one list per modal dialog opened, in order, unless UserScript::dialogsByResource holds
//   one for the dialog's resource id; see headless.h): each action works like a
//   person at the screen, and pending special events are delivered (headless::DeliverEvents)
//   after the user areas drew and after every action, so core messages reach the open dialog.
// - A person can only use a gadget that exists, has an id and is shown enabled; anything else
//   is refused with a transcript note and the script goes on. Using a gadget sends the dialog
//   Message(BFM_ACTION), whose base version calls Command(id, msg); msg holds the gadget id
//   under BFM_ACTION_ID and the new value under BFM_ACTION_VALUE ('meva'): 0 or 1 for check
//   boxes and radio buttons, the Float of a number, the chosen child of a combo or popup, and
//   LV_SIMPLE_SELECTIONCHANGED (100) for a list view, whose first selected row is under
//   LV_SIMPLE_ITEM_ID (-1 when none). A person switching a radio button on switches the other
//   radio buttons of its group off; a person cannot switch a radio button off.
// - OK presses the dialog's OK button, Cancel its Cancel button (Cancel without such a button
//   closes the window). When the module's Command leaves the dialog open after gadget 1 or 2,
//   the host closes it the way its standard buttons do: 1 with true, 2 with false. Closing the
//   window asks AskClose (true keeps it open) and closes with false.
// - When the script's list ends with the dialog still open, the person presses OK (confirms
//   the dialog as initialised), then closes the window; a dialog that stays open even then is
//   closed with false and a note. Open answers the result given to Close.
// - When a modal dialog closes, the transcript gets an entry of kind Dialog: value = resource
//   id, answer = 1 (OK) or 0, text = the title and one line per gadget with its value and
//   state (headless::DescribeDialog); headless::ClosedDialogs keeps the full layouts.
// - User areas are laid out at their minimum size (GetMinSize; 100 x 40 when it answers false),
//   grown to the resource's width and height. Every drawing call is recorded; DrawMsg starts a
//   new display list, so the list always holds the last full drawing. The headless font is 7
//   pixels per character, 12 pixels high.
// - List views keep their rows in the gadget, in insertion order; a selection holds only rows
//   that exist.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/container.h"

class BaseBitmap;
class BaseSelect;
class GeDialog;
class GeUserArea;
class SimpleListView;
namespace headless {
struct DialogImpl;
struct DialogAccess;
struct State;
}  // namespace headless

// Standard button ids of the host's dialogs.
constexpr Int32 IDC_OK = 1;
constexpr Int32 IDC_CANCEL = 2;

// Dialog message ids and action message entries.
constexpr Int32 BFM_ACTION = 1648452468;        // 'bAct': a person used a gadget
constexpr Int32 BFM_CORE_MESSAGE = 1648586610;  // 'bCor': a core message (BFM_CORE_ID holds its id)
constexpr Int32 BFM_ASKCLOSE = 1648456555;      // 'bAsk': a person closes the window
constexpr Int32 BFM_DRAW = 1648652919;          // 'bDrw': the id of DrawMsg's message
constexpr Int32 BFM_ACTION_ID = 1633904996;     // 'acid': the gadget used
constexpr Int32 BFM_ACTION_VALUE = 1835365985;  // 'meva': its new value or event

// List views: the action value of a selection change, the row it names, the text column type.
constexpr Int32 LV_SIMPLE_SELECTIONCHANGED = 100;
constexpr Int32 LV_SIMPLE_ITEM_ID = 1;
constexpr Int32 LV_COLUMN_TEXT = 7633012;  // 'txt'

// Custom GUIs found with GeDialog::FindCustomGui.
constexpr Int32 CUSTOMGUI_HYPERLINK = 1009180;
constexpr Int32 CUSTOMGUI_TREEVIEW = 1000475;

enum class USERAREAFLAGS : Int32 { NONE = 0, COREMESSAGE = 4 };

// Number formats: how a number gadget shows its value.
enum FORMAT : Int32 { FORMAT_FLOAT = 0, FORMAT_INT = 1, FORMAT_PERCENT = 2, FORMAT_DEGREE = 3, FORMAT_METER = 4 };

namespace headless {

enum class GadgetKind {
  CheckBox, Radio, Number, Text, Edit, Filename, ComboBox, Popup, Button,
  UserArea, ListView, TreeView, HyperLink, Group, Separator,
};
// The resource keyword of a kind ("checkbox", ...).
const char* GadgetKindName(GadgetKind kind);

struct GadgetChild {
  Int32 id = 0;
  String text;
};

struct ListRow {
  Int32 id = 0;
  BaseContainer data;
};

// One gadget of a dialog layout, with its value and state.
struct Gadget {
  Int32 id = 0;
  GadgetKind kind = GadgetKind::Text;
  String label;
  GeData value;
  bool enabled = true;
  Int parent = -1;  // index of the enclosing group in the layout; -1 at the top
  enum class Role { None, Ok, Cancel } role = Role::None;
  // Number
  Float min = -1e300, max = 1e300, step = 1.0;
  FORMAT format = FORMAT_FLOAT;
  // ComboBox, Popup
  std::vector<GadgetChild> children;
  // HyperLink: the address (the value holds the text shown)
  String link;
  // ListView
  Int32 columns = 0;
  BaseContainer columnLayout;
  std::vector<ListRow> rows;
  std::vector<Int32> selection;  // row ids, ascending
  // UserArea, TreeView: the least size the resource asks for
  Int32 width = 0, height = 0;
};

// What LoadDialogResource builds.
struct DialogLayout {
  Int32 resourceId = 0;
  String title;
  std::vector<Gadget> gadgets;

  Gadget* Find(Int32 id);
  const Gadget* Find(Int32 id) const;
  // Enabled itself and inside enabled groups only.
  bool ShownEnabled(const Gadget& gadget) const;
};

// A modal dialog as it was when it closed.
struct ClosedDialog {
  DialogLayout layout;
  bool layoutLoaded = false;  // LoadDialogResource succeeded
  bool result = false;
};

// One recorded drawing call of a user area.
struct DrawCall {
  enum class Kind { OffScreenOn, SetPen, Rectangle, Line, Bitmap, SetFont, SetTextColor, Text };
  Kind kind = Kind::OffScreenOn;
  Int32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Rectangle, Line: the corners; Bitmap, Text: x1, y1
  Int32 w = 0, h = 0;                     // Bitmap: destination size
  Int32 sx = 0, sy = 0, sw = 0, sh = 0;  // Bitmap: source rectangle
  Int32 mode = 0;                         // Bitmap: mode; Text: flags; SetFont: font id
  GeData color{};                         // SetPen: a colour id (Int32) or a Vector; SetTextColor: foreground
  Int32 background = 0;                   // SetTextColor
  const BaseBitmap* bitmap = nullptr;     // Bitmap: which one (never read through)
  String text{};                          // Text
};

// The live layout of a dialog (empty before LoadDialogResource).
const DialogLayout& LayoutOf(const GeDialog& dialog);
// Modal dialogs open now, outermost first.
const std::vector<GeDialog*>& OpenDialogs(State& state);
// Every modal dialog closed so far, in closing order.
const std::vector<ClosedDialog>& ClosedDialogs(State& state);
// One line per gadget that has an id: id, kind, value and state ("12405 number 0.5",
// "11406 button disabled").
std::string DescribeDialog(const DialogLayout& layout);

}  // namespace headless

// A dialog. Modules derive from GeModalDialog and override the virtuals; every call works on
// the gadgets of the layout loaded by LoadDialogResource.
class GeDialog {
 public:
  GeDialog();
  virtual ~GeDialog();
  GeDialog(const GeDialog&) = delete;
  GeDialog& operator=(const GeDialog&) = delete;

  virtual Bool CreateLayout() { return true; }
  virtual Bool InitValues() { return true; }
  virtual Bool Command(Int32 id, const BaseContainer& msg) { return false; }
  virtual Bool CoreMessage(Int32 id, const BaseContainer& msg) { return true; }
  // True keeps the window open when a person closes it.
  virtual Bool AskClose() { return false; }
  // Every message reaches the dialog here; the base version hands BFM_ACTION to Command,
  // BFM_CORE_MESSAGE to CoreMessage and BFM_ASKCLOSE to AskClose, and answers their result.
  virtual Int32 Message(const BaseContainer& msg, BaseContainer& result);

  // Builds the gadgets of the calling module's layout resource; false when it is missing or
  // malformed (the dialog then has no gadgets).
  Bool LoadDialogResource(Int32 id, const BaseContainer* settings = nullptr, Int32 flags = 0);
  void SetTitle(const String& title);

  Bool SetBool(Int32 id, Bool on);
  Bool GetBool(Int32 id, Bool& out) const;
  Bool SetInt32(Int32 id, Int32 value);
  Bool SetInt32(Int32 id, Int32 value, Int32 min, Int32 max = 2147483647, Int32 step = 1);
  Bool GetInt32(Int32 id, Int32& out) const;
  Bool SetFloat(Int32 id, Float value);
  Bool SetFloat(Int32 id, Float value, Float min, Float max, Float step = 1.0, FORMAT format = FORMAT_FLOAT);
  Bool GetFloat(Int32 id, Float& out) const;
  Bool SetString(Int32 id, const String& text);
  Bool GetString(Int32 id, String& out) const;
  Bool SetFilename(Int32 id, const Filename& name);
  Bool GetFilename(Int32 id, Filename& out) const;

  Bool Enable(Int32 id, Bool on);
  // Appends an entry to a combo or popup; FreeChildren removes them all (the value stays).
  Bool AddChild(Int32 id, Int32 childId, const String& text);
  Bool FreeChildren(Int32 id);

  // The area draws in user-area gadget id; Init runs now, the drawing when the dialog opens.
  Bool AttachUserArea(GeUserArea& area, Int32 id, USERAREAFLAGS flags = USERAREAFLAGS::NONE);
  // The gadget's GUI object when the gadget has that GUI (hyperlink: HyperLinkCustomGui), else
  // null. Owned by the dialog.
  void* FindCustomGui(Int32 id, Int32 guiId);

 private:
  friend struct headless::DialogAccess;
  std::unique_ptr<headless::DialogImpl> impl_;
};

class GeModalDialog : public GeDialog {
 public:
  // Runs the dialog to its end (see HOST CHOICES); the result given to Close.
  Bool Open(Int32 xpos = -1, Int32 ypos = -1, Int32 defaultw = 0, Int32 defaulth = 0, Bool resizable = false);
  // Ends the dialog with that result.
  Bool Close(Bool result);
  Bool GetResult() const;
};

// A gadget that the module draws into. Drawing calls are recorded (see DisplayList).
class GeUserArea {
 public:
  GeUserArea();
  virtual ~GeUserArea();
  GeUserArea(const GeUserArea&) = delete;
  GeUserArea& operator=(const GeUserArea&) = delete;

  virtual Bool Init() { return true; }
  virtual Bool InitValues() { return true; }
  virtual Bool GetMinSize(Int32& w, Int32& h) { return false; }
  virtual void Sized(Int32 w, Int32 h) {}
  virtual void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) {}
  // Only for areas attached with USERAREAFLAGS::COREMESSAGE.
  virtual Bool CoreMessage(Int32 id, const BaseContainer& msg) { return true; }

  // Draws the area again now when its dialog is open (else when it opens).
  void Redraw(Bool threaded = false);
  Int32 GetWidth() const { return width_; }
  Int32 GetHeight() const { return height_; }
  GeDialog* GetDialog() const { return dialog_; }

  Bool OffScreenOn();
  void DrawSetPen(Int32 colorId);
  void DrawSetPen(const Vector& color);
  void DrawSetPen(const GeData& color);  // a colour id (Int32) or a Vector
  // Inclusive corners, filled with the pen.
  void DrawRectangle(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void DrawLine(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  // Copies the source rectangle of bmp into the destination rectangle.
  void DrawBitmap(BaseBitmap* bmp, Int32 dx, Int32 dy, Int32 dw, Int32 dh, Int32 sx, Int32 sy, Int32 sw, Int32 sh,
                  Int32 mode);
  void DrawSetFont(Int32 fontId);
  void DrawSetTextCol(Int32 foreground, Int32 background);
  void DrawText(const String& text, Int32 x, Int32 y, Int32 flags = 0);
  Int32 DrawGetFontHeight() const;
  Int32 DrawGetTextWidth(const String& text) const;

  // Headless: the calls of the last full drawing (and any made since), and how many times
  // the host had the area draw itself.
  const std::vector<headless::DrawCall>& DisplayList() const { return drawn_; }
  Int32 DrawCount() const { return drawCount_; }

 private:
  friend struct headless::DialogAccess;
  void Record(headless::DrawCall call) { drawn_.push_back(std::move(call)); }

  GeDialog* dialog_ = nullptr;
  USERAREAFLAGS flags_ = USERAREAFLAGS::NONE;
  Int32 width_ = 0, height_ = 0;
  std::vector<headless::DrawCall> drawn_;
  Int32 drawCount_ = 0;
  bool painting_ = false;  // a DrawMsg that asks for Redraw does not start another
};

// A set of selected indexes (rows).
class BaseSelect {
 public:
  static BaseSelect* Alloc();
  static void Free(BaseSelect*& selection);

  Bool Select(Int32 index);
  Bool Deselect(Int32 index);
  Bool DeselectAll();
  Bool IsSelected(Int32 index) const { return selected_.count(index) != 0; }
  // Number of selected indexes.
  Int32 GetCount() const { return static_cast<Int32>(selected_.size()); }
  // The highest selected index, -1 when none.
  Int32 GetLastElement() const { return selected_.empty() ? -1 : *selected_.rbegin(); }

  BaseSelect(const BaseSelect&) = delete;
  BaseSelect& operator=(const BaseSelect&) = delete;
  ~BaseSelect() = default;

 private:
  template <typename T, typename... Args> friend T* HostNew(Args&&... args);
  BaseSelect() = default;
  std::set<Int32> selected_;
};

// A list of rows shown in a list-view gadget; the rows live in the gadget. Calls on a view
// that is not attached answer false, 0 or nothing.
class SimpleListView {
 public:
  SimpleListView() = default;
  ~SimpleListView();
  SimpleListView(const SimpleListView&) = delete;
  SimpleListView& operator=(const SimpleListView&) = delete;

  // Binds the view to list-view gadget id of the dialog.
  Bool AttachListView(GeDialog* dialog, Int32 id);
  // layout: column id -> column type (LV_COLUMN_TEXT), in column order.
  Bool SetLayout(Int32 columns, const BaseContainer& layout);
  // Adds the row, or replaces the data of the row with that id.
  Bool SetItem(Int32 id, const BaseContainer& data);
  Bool GetItem(Int32 id, BaseContainer* data) const;
  Bool RemoveItem(Int32 id);
  Int32 GetItemCount() const;
  // The row at that line (0 = first).
  Bool GetItemLine(Int32 line, Int32* id, BaseContainer* data) const;
  // Fills selection with the selected row ids; answers their count.
  Int32 GetSelection(BaseSelect* selection) const;
  // Selects exactly the rows of selection that exist.
  Bool SetSelection(const BaseSelect* selection);
  // Redraw after changes; nothing to do headless.
  void DataChanged() {}
  Bool ShowCell(Int32 id, Int32 column = 0);

 private:
  friend struct headless::DialogAccess;
  headless::Gadget* Target() const;

  GeDialog* dialog_ = nullptr;
  Int32 gadgetId_ = 0;
};

// The GUI object of a custom-GUI gadget.
class BaseCustomGui {
 public:
  virtual ~BaseCustomGui() = default;
  Int32 GetGuiId() const { return guiId_; }

 protected:
  explicit BaseCustomGui(Int32 guiId) : guiId_(guiId) {}

 private:
  Int32 guiId_;
};

// Hyperlink gadget (CUSTOMGUI_HYPERLINK): shows a text that opens an address.
class HyperLinkCustomGui : public BaseCustomGui {
 public:
  explicit HyperLinkCustomGui(headless::Gadget& gadget) : BaseCustomGui(CUSTOMGUI_HYPERLINK), gadget_(gadget) {}
  // Link first, then the text shown; a null argument leaves that part as it is.
  void SetLinkString(const String* link, const String* text);
  String GetLink() const { return gadget_.link; }
  String GetText() const { return gadget_.value.GetString(); }

 private:
  headless::Gadget& gadget_;
};
