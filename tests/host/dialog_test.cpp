/*
 * Tests the headless host's modal dialogs: layouts read from .dlg files in the module's
 * res/dialogs folder with ids from c4d_symbols.h, typed access to gadgets, and scripts of
 * DialogAction that use gadgets as a person would. Open calls CreateLayout, then InitValues, then
 * works through the next action list queued with Script, one action at a time, delivering Command
 * calls and pending special events in between. When the list runs out the host presses OK if the
 * dialog has one, and otherwise closes the window. Each closed dialog is kept in ClosedDialogs
 * with its final layout, and notes, usage errors, shown dialogs and opened web addresses go to the
 * transcript. TestDialog and LogoArea push every call into a shared Strings, so tests compare the
 * order of calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

#include "host/dialog.h"
#include "host/headless.h"
#include "host/plugin.h"
#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;
using headless::DialogAction;
using Kind = headless::TranscriptEntry::Kind;
using Strings = std::vector<std::string>;

constexpr Int32 kDialog = 5000;
// Must match the symbols below: GRP_TARGET is 399 and IDC_HELP counts on to 400.
constexpr Int32 kTargetGroup = 399;  // GRP_TARGET of the symbols below
constexpr Int32 kHelp = 400;         // IDC_HELP

constexpr const char* kSymbols = R"(// Ids of the test module.
#pragma once
enum {
  DLG_TEST = 5000,
  DLG_BY_NAME = 5002,
  GRP_TARGET = 399,
  IDC_HELP,  /* counts on: 400 */
};
)";

// Each line is an id or symbol, a gadget kind, an optional quoted label and options; "group" nests
// lines up to "end", "unit degree" values are written in degrees and held in radians, and "unit
// int" numbers take whole values.
constexpr const char* kLayout = R"(# The test dialog.
title "Test dialog"
100 userarea width 60 height 30
102 userarea
101 hyperlink "Maker" link "https://example.org/"
0 group "Options"
  200 checkbox "Lights" value on
  201 checkbox "Cameras"
  210 number min 0.1 max 10 step 0.1 value 1
  211 number unit degree min 0 max 90 step 1 value 30
  212 number unit int min 0 max 5
  220 combo child 0 "Null" child 1 "Object" value 1
  230 edit value "::"
  231 filename value "tex"
end
GRP_TARGET group "Target"
  300 radio "New"
  301 radio "Current" value on
  302 radio "Update"
end
310 listview
320 popup child 1 "All" child 2 "None" child 3 "Invert"
330 text "Static"
IDC_HELP button "Help"
1 button "OK"
2 button "Cancel"
)";

// Only long and real values are written, so a command from an edit gadget logs no value; reals
// print with six significant digits, so 45° in radians becomes 0.785398.
std::string Text(const GeData& v) {
  std::ostringstream out;
  if (v.GetType() == DA_LONG) out << v.GetInt32();
  else if (v.GetType() == DA_REAL) out << v.GetFloat();
  return out.str();
}

// A dialog that logs what reaches it; tests add behaviour through the hooks.
class TestDialog : public GeModalDialog {
 public:
  // resource picks the layout file by id; the default 5000 reads res/dialogs/5000.dlg.
  explicit TestDialog(Strings& log, Int32 resource = kDialog) : log_(log), resource_(resource) {}

  std::function<void(TestDialog&)> onLayout, onInit;
  // Hooks run after the built-in work: onLayout after loading, onInit inside InitValues, onCommand
  // before the standard-button close.
  std::function<void(TestDialog&, Int32 id, const BaseContainer& msg)> onCommand;
  bool closesOnStandardButtons = true;
  bool refusesToClose = false;
  bool layoutLoaded = false;

  Bool CreateLayout() override {
    log_.push_back("CreateLayout");
    // The resource is loaded only when the base CreateLayout succeeds; a missing layout makes
    // CreateLayout return false, yet the dialog still opens.
    layoutLoaded = GeModalDialog::CreateLayout() && LoadDialogResource(resource_);
    if (onLayout) onLayout(*this);
    return layoutLoaded;
  }
  Bool InitValues() override {
    log_.push_back("InitValues");
    if (onInit) onInit(*this);
    return true;
  }
  Bool Command(Int32 id, const BaseContainer& msg) override {
    const std::string value = Text(msg.GetData(BFM_ACTION_VALUE));
    log_.push_back("Command " + std::to_string(id) + (value.empty() ? "" : " " + value));
    if (onCommand) onCommand(*this, id, msg);
    // Closes with true for OK and false for Cancel; switching this off lets a test check that the
    // host closes anyway.
    if (closesOnStandardButtons && (id == IDC_OK || id == IDC_CANCEL)) Close(id == IDC_OK);
    return true;
  }
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override {
    // Logs the event id and its first parameter, for example "CoreMessage 604 7".
    log_.push_back("CoreMessage " + std::to_string(id) + " " + std::to_string(msg.GetInt64(BFM_CORE_PAR1)));
    return true;
  }
  // Returning true refuses to close; the host then notes it and closes anyway.
  Bool AskClose() override { return refusesToClose; }

 private:
  Strings& log_;
  Int32 resource_;
};

// Logs its life and draws a filled frame, a centred 20 x 10 bitmap and a text.
class LogoArea : public GeUserArea {
 public:
  explicit LogoArea(Strings& log) : log_(log) {}
  Bool Init() override { return Log("area Init"); }
  Bool InitValues() override { return Log("area InitValues"); }
  // Asks for at least 20 x 10, but the layout gives 60 x 30, which is what Sized reports.
  Bool GetMinSize(Int32& w, Int32& h) override {
    w = 20;
    h = 10;
    return true;
  }
  void Sized(Int32 w, Int32 h) override { Log("area Sized " + std::to_string(w) + "x" + std::to_string(h)); }
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override {
    Log("area DrawMsg");
    OffScreenOn();
    DrawSetPen(1000);
    DrawRectangle(x1, y1, x2, y2);
    // Centred: in a 60 x 30 area the 20 x 10 bitmap starts at (20, 10).
    DrawBitmap(nullptr, (GetWidth() - 20) / 2, (GetHeight() - 10) / 2, 20, 10, 0, 0, 20, 10, 257);
    DrawSetTextCol(1003, 999);
    DrawText("v 2.61", 2, 3);
  }
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override { return Log("area CoreMessage " + std::to_string(id)); }

 private:
  bool Log(const std::string& line) {
    log_.push_back(line);
    return true;
  }
  Strings& log_;
};

// Builders for script actions; fields left out keep DialogAction's defaults.
DialogAction Set(Int32 id, GeData value) { return {.kind = DialogAction::Set, .gadget = id, .value = std::move(value)}; }
DialogAction Click(Int32 id) { return {.kind = DialogAction::Click, .gadget = id}; }
DialogAction Choose(Int32 id, GeData v) { return {.kind = DialogAction::Choose, .gadget = id, .value = std::move(v)}; }
DialogAction Rows(Int32 id, std::vector<Int32> rows) {
  return {.kind = DialogAction::SelectRows, .gadget = id, .rows = std::move(rows)};
}
DialogAction Do(DialogAction::Kind kind) { return {.kind = kind}; }

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    fs::create_directories(module_.path() / "res" / "dialogs");
    Write("res/c4d_symbols.h", kSymbols);
    Write("res/dialogs/5000.dlg", kLayout);
    host_.AddInProcessModule("dialogs", module_.path().string(), nullptr);
    host_.SetCallingModuleForTesting("dialogs");
  }

  void Write(const std::string& relative, const std::string& text) { std::ofstream(module_.path() / relative) << text; }
  // Each call queues one action list; each modal dialog takes the next list in the order dialogs
  // open.
  void Script(std::vector<DialogAction> actions) { host_.script().dialogs.push_back(std::move(actions)); }
  Strings Notes() {
    Strings notes;
    for (const auto* e : host_.transcript().OfKind(Kind::Note)) notes.push_back(e->text);
    return notes;
  }
  // The most recently closed dialog; at least one must have closed.
  const headless::ClosedDialog& LastClosed() { return headless::ClosedDialogs(host_.state()).back(); }
  // The gadget lines of the last closed dialog.
  std::string ClosedLines() { return headless::DescribeDialog(LastClosed().layout); }
  // What reached the dialog after it was laid out and initialised.
  Strings AfterInit() const {
    // Everything logged after the first InitValues, which is the traffic the script caused; empty
    // when InitValues never ran.
    const auto init = std::find(log.begin(), log.end(), "InitValues");
    return init == log.end() ? Strings{} : Strings(init + 1, log.end());
  }

  kovex_test::TempDir module_;
  headless::Host host_;
  Strings log;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(DialogTest, OpensWithLayoutThenValuesThenIsConfirmedAsInitialised) {
  TestDialog dialog(log);
  EXPECT_TRUE(dialog.Open());
  // With no script the host presses OK, so the last call is Command 1 and Open returns true.
  EXPECT_EQ(log, (Strings{"CreateLayout", "InitValues", "Command 1"}));
  EXPECT_TRUE(dialog.GetResult());

  const auto shown = host_.transcript().OfKind(Kind::Dialog);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->value, kDialog);
  // The shown dialog is recorded with its id and with 1 as the answer it closed with.
  EXPECT_EQ(shown[0]->answer, 1);
  // Gadgets in file order with their groups; degrees show with a degree sign, an unset number
  // shows 0 and the list view has no rows.
  EXPECT_EQ(shown[0]->text,
            "Test dialog\n"
            "100 userarea\n"
            "102 userarea\n"
            "101 hyperlink \"Maker\" -> \"https://example.org/\"\n"
            "200 checkbox on\n"
            "201 checkbox off\n"
            "210 number 1\n"
            "211 number 30\u00b0\n"
            "212 number 0\n"
            "220 combo 1 \"Object\"\n"
            "230 edit \"::\"\n"
            "231 filename \"tex\"\n"
            "399 group\n"
            "300 radio off\n"
            "301 radio on\n"
            "302 radio off\n"
            "310 listview rows 0, selected\n"
            "320 popup 1 \"All\"\n"
            "330 text \"Static\"\n"
            "400 button\n"
            "1 button\n"
            "2 button");
  EXPECT_TRUE(Notes().empty());
}

TEST_F(DialogTest, TheScriptUsesGadgetsTheWayAPersonDoes) {
  struct Case {
    const char* name;
    std::vector<DialogAction> actions;
    Strings commands;
    bool result;
    Strings linesAfter;
  };
  const Case cases[] = {
      {"set a check box", {Set(201, "on")}, {"Command 201 1", "Command 1"}, true, {"201 checkbox on"}},
      {"click toggles a check box", {Click(200)}, {"Command 200 0", "Command 1"}, true, {"200 checkbox off"}},
      {"a typed number is clamped", {Set(210, "50")}, {"Command 210 10", "Command 1"}, true, {"210 number 10"}},
      {"degrees are typed as shown", {Set(211, "45")}, {"Command 211 0.785398", "Command 1"}, true, {"211 number 45\u00b0"}},
      {"an int number takes whole values", {Set(212, GeData(2.6))}, {"Command 212 3", "Command 1"}, true, {"212 number 3"}},
      {"choose by text", {Choose(220, "Null")}, {"Command 220 0", "Command 1"}, true, {"220 combo 0 \"Null\""}},
      {"choose a popup entry by id", {Choose(320, GeData(3))}, {"Command 320 3", "Command 1"}, true, {"320 popup 3 \"Invert\""}},
      {"a radio button switches the others off", {Click(302)}, {"Command 302 1", "Command 1"}, true,
       {"301 radio off", "302 radio on"}},
      {"a radio button cannot be switched off", {Set(301, "off")}, {"Command 1"}, true, {"301 radio on"}},
      {"an edit takes any text", {Set(230, "")}, {"Command 230", "Command 1"}, true, {"230 edit \"\""}},
      {"cancel", {Set(201, "1"), Do(DialogAction::Cancel)}, {"Command 201 1", "Command 2"}, false, {"201 checkbox on"}},
      {"ok ends the script", {Do(DialogAction::Ok), Set(201, "on")}, {"Command 1"}, true, {"201 checkbox off"}},
      {"closing the window", {Do(DialogAction::Close)}, {}, false, {"200 checkbox on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    TestDialog dialog(log);
    Script(c.actions);
    EXPECT_EQ(dialog.Open(), c.result);
    EXPECT_EQ(AfterInit(), c.commands);
    for (const std::string& line : c.linesAfter) EXPECT_TRUE(Has(ClosedLines(), line + "\n")) << line;
  }
}

TEST_F(DialogTest, WhatAPersonCannotDoIsNotedAndSkipped) {
  TestDialog dialog(log);
  dialog.onInit = [](TestDialog& d) {
    d.Enable(201, false);
    // Disabling the group also disables the radio buttons inside it.
    d.Enable(kTargetGroup, false);
  };
  // Each action but the last is something a person could not do; each is noted and skipped, and
  // only Set(200, "off") reaches the dialog.
  Script({Set(201, "on"), Click(300), Click(999), Choose(220, "Nothing"), Set(330, "x"), Set(210, "ten"),
          Rows(310, {0}), Click(310), Set(200, "off")});
  EXPECT_TRUE(dialog.Open());
  EXPECT_EQ(AfterInit(), (Strings{"Command 200 0", "Command 1"}));
  const Strings expected = {"gadget 201 is disabled",  "gadget 300 is disabled",   "no gadget 999",
                            "has no entry \"Nothing\"", "(text) cannot be set",     "(number) cannot take \"ten\"",
                            "(listview) has no row 0",  "(listview) cannot be clicked"};
  const Strings notes = Notes();
  ASSERT_EQ(notes.size(), expected.size());
  // Notes come in the order of the actions that caused them.
  for (size_t i = 0; i < notes.size(); ++i) EXPECT_TRUE(Has(notes[i], expected[i])) << notes[i];
  EXPECT_TRUE(Has(ClosedLines(), "201 checkbox off disabled\n"));
  EXPECT_TRUE(Has(ClosedLines(), "301 radio on disabled\n"));  // inside the disabled group
}

// The same misuse from a runner flag is a usage error: the person stops and cancels the dialog.
TEST_F(DialogTest, AMisusedRunnerFlagIsAUsageErrorAndCancelsTheDialog) {
  const struct {
    const char* flag;
    const char* says;  // empty: no usage error
  } cases[] = {
      {"--click 999", "--click 999: dialog 5000: no gadget 999"},
      {"--set NO_SUCH=1", "--set NO_SUCH=1: dialog 5000: no gadget symbol NO_SUCH"},
      {"--set 210=ten", "--set 210=ten: dialog 5000: gadget 210 (number) cannot take \"ten\""},
      {"--set 210=nan", "--set 210=nan: dialog 5000: gadget 210 (number) cannot take \"nan\""},
      {"--set 200=maybe", "--set 200=maybe: dialog 5000: gadget 200 (checkbox) cannot take \"maybe\""},
      {"--set 302=0", "--set 302=0: dialog 5000: gadget 302 (radio) cannot be switched off; choose another"},
      {"--set 330=x", "--set 330=x: dialog 5000: gadget 330 (text) cannot be set"},
      {"--click 230", "--click 230: dialog 5000: gadget 230 (edit) cannot be clicked"},
      {"--choose 220=Nothing", "--choose 220=Nothing: dialog 5000: gadget 220 (combo) has no entry \"Nothing\""},
      {"--choose 200=1", "--choose 200=1: dialog 5000: gadget 200 (checkbox) has no entries to choose"},
      {"--select 310=0", "--select 310=0: dialog 5000: gadget 310 (listview) has no row 0"},
      {"--set 212=3", "--set 212=3: dialog 5000: gadget 212 is disabled"},
      {"--set 210=2.5", ""},
      {"--click 201", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    host_.transcript().Clear();
    log.clear();
    DialogAction misused, after;
    // The parsed action remembers its flag, so its error can quote it.
    ASSERT_TRUE(headless::ParseDialogFlag(c.flag, &misused));
    ASSERT_TRUE(headless::ParseDialogFlag("--click 200", &after));
    TestDialog dialog(log);
    // Makes 212 disabled for the "is disabled" case.
    dialog.onInit = [](TestDialog& d) { d.Enable(212, false); };
    Script({misused, after});
    // An empty message marks a flag that is valid.
    const bool usage = *c.says != '\0';
    EXPECT_EQ(dialog.Open(), !usage);
    Strings errors;
    for (const auto* e : host_.transcript().OfKind(Kind::UsageError)) errors.push_back(e->text);
    EXPECT_EQ(errors, usage ? Strings{c.says} : Strings{});
    // Nothing after the misused flag is done; the dialog is cancelled, not confirmed.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Command 200 0"), usage ? 0 : 1);
    // The dialog ends with Cancel after a usage error and with OK otherwise.
    EXPECT_EQ(log.back(), usage ? "Command 2" : "Command 1");
    EXPECT_TRUE(Notes().empty());
  }
}

// A runner flag after its dialog closed took no effect: a usage error naming it; the dialog's
// result stands. Script actions without a flag left over are only noted.
TEST_F(DialogTest, AFlagAfterItsDialogClosedIsAUsageError) {
  for (const bool flagged : {true, false}) {
    SCOPED_TRACE(flagged ? "runner flag" : "script action");
    host_.transcript().Clear();
    log.clear();
    // late starts as a plain script action; the flagged round replaces it with a parsed flag.
    DialogAction ok, late = Set(200, "off");
    ASSERT_TRUE(headless::ParseDialogFlag("--ok", &ok));
    if (flagged) {
      ASSERT_TRUE(headless::ParseDialogFlag("--set 200=off", &late));
    }
    TestDialog dialog(log);
    Script({ok, late});
    EXPECT_TRUE(dialog.Open());
    EXPECT_EQ(std::count(log.begin(), log.end(), "Command 200 0"), 0);
    Strings errors;
    for (const auto* e : host_.transcript().OfKind(Kind::UsageError)) errors.push_back(e->text);
    EXPECT_EQ(errors, flagged ? Strings{"--set 200=off: dialog 5000: closed before it"} : Strings{});
    // A leftover plain action only gives a note with the count left over.
    EXPECT_EQ(Notes(), flagged ? Strings{} : Strings{"dialog 5000: closed with 1 script actions left over"});
  }
}

TEST_F(DialogTest, TypedAccessActsOnlyOnGadgetsOfFittingKinds) {
  TestDialog d(log);
  // Loads the layout without opening, to test the accessors on the bare layout.
  ASSERT_TRUE(d.LoadDialogResource(kDialog));
  const std::string before = headless::DescribeDialog(headless::LayoutOf(d));
  EXPECT_FALSE(d.SetBool(210, true));
  EXPECT_FALSE(d.SetFloat(200, 1.0));
  EXPECT_FALSE(d.SetInt32(230, 1));
  EXPECT_FALSE(d.SetString(100, "x"));
  EXPECT_FALSE(d.SetFilename(220, Filename("x")));
  EXPECT_FALSE(d.AddChild(200, 1, "x"));
  EXPECT_FALSE(d.Enable(999, false));
  // Every refused setter leaves the layout exactly as it was.
  EXPECT_EQ(headless::DescribeDialog(headless::LayoutOf(d)), before);

  Bool on = true;
  Int32 number = 7;
  Float real = 7.0;
  String text("x");
  Filename file("x");
  EXPECT_FALSE(d.GetBool(210, on));
  EXPECT_FALSE(d.GetInt32(230, number));
  EXPECT_FALSE(d.GetFloat(200, real));
  EXPECT_FALSE(d.GetString(200, text));
  EXPECT_FALSE(d.GetFilename(999, file));
  // Failed getters reset their outputs to false, 0, 0.0, empty text and an unset file, whatever
  // they held before.
  EXPECT_EQ(std::make_tuple(on, number, real, text.IsEmpty(), file.IsPopulated()), std::make_tuple(false, 0, 0.0, true, false));

  // A combo accepts an id that is not among its entries.
  EXPECT_TRUE(d.SetInt32(220, 7));  // any id: entries may come later
  EXPECT_TRUE(d.GetInt32(220, number));
  EXPECT_EQ(number, 7);
  // A radio button set to 5 reads back as on.
  EXPECT_TRUE(d.SetInt32(301, 5));
  EXPECT_TRUE(d.GetBool(301, on));
  EXPECT_TRUE(on);
  // On a check box, SetString sets the label.
  EXPECT_TRUE(d.SetString(200, "Lamps"));  // a check box's label
  EXPECT_EQ(headless::LayoutOf(d).Find(200)->label, String("Lamps"));
  // Edit and filename gadgets share their text: a file written to one reads back as a string and
  // the other way round.
  EXPECT_TRUE(d.SetFilename(230, Filename("a/b")));
  EXPECT_TRUE(d.GetString(230, text));
  EXPECT_EQ(text, String("a/b"));
  EXPECT_TRUE(d.SetString(231, "c"));
  EXPECT_TRUE(d.GetFilename(231, file));
  EXPECT_EQ(file, Filename("c"));
}

TEST_F(DialogTest, NumbersStayWithinTheirLimits) {
  TestDialog d(log);
  ASSERT_TRUE(d.LoadDialogResource(kDialog));
  Float real = 0;
  Int32 whole = 0;
  EXPECT_TRUE(d.SetFloat(210, 50.0));
  EXPECT_TRUE(d.GetFloat(210, real));
  EXPECT_EQ(real, 10.0);
  d.SetFloat(210, -1.0);
  d.GetFloat(210, real);
  // -1 is below the minimum, so 0.1 is stored.
  EXPECT_EQ(real, 0.1);
  // The extra arguments replace the layout's limits, so 50 now fits within 0 to 100.
  EXPECT_TRUE(d.SetFloat(210, 50.0, 0.0, 100.0, 0.5, FORMAT_PERCENT));  // new limits replace the resource's
  d.GetFloat(210, real);
  EXPECT_EQ(real, 50.0);
  // A minimum above the maximum is refused.
  EXPECT_FALSE(d.SetFloat(210, 1.0, 5.0, 4.0));

  d.GetFloat(211, real);
  // The layout's 30 degrees is held as 30 * pi / 180.
  EXPECT_DOUBLE_EQ(real, 30.0 * std::numbers::pi / 180.0);  // degrees in the resource, radians held
  // 2.0 radians is beyond the 90-degree maximum, so pi / 2 is stored.
  d.SetFloat(211, 2.0);
  d.GetFloat(211, real);
  EXPECT_DOUBLE_EQ(real, std::numbers::pi / 2);

  EXPECT_TRUE(d.SetInt32(212, 9));
  EXPECT_TRUE(d.GetInt32(212, whole));
  // 9 is clamped to the layout's max of 5; with a new max of 20 it stays 9.
  EXPECT_EQ(whole, 5);
  EXPECT_TRUE(d.SetInt32(212, 9, 0, 20));
  d.GetInt32(212, whole);
  EXPECT_EQ(whole, 9);
}

TEST_F(DialogTest, DropDownChildrenCanBeAddedAndFreedAtRunTime) {
  TestDialog dialog(log);
  dialog.onInit = [](TestDialog& d) {
    // Appended to popup 320 after its layout entries.
    EXPECT_TRUE(d.AddChild(320, 4, "Extra"));
    // Removes "Null" and "Object", so choosing "Null" later is noted and skipped.
    EXPECT_TRUE(d.FreeChildren(220));
    EXPECT_TRUE(d.AddChild(220, -1, ""));
    EXPECT_TRUE(d.AddChild(220, 5, "Five"));
  };
  // "Extra" is chosen by text and -1 by id; no entry is labelled "5", yet it reaches entry 5
  // "Five".
  Script({Choose(320, "Extra"), Choose(220, "Null"), Choose(220, GeData(-1)), Choose(220, "5")});
  EXPECT_TRUE(dialog.Open());
  EXPECT_EQ(AfterInit(), (Strings{"Command 320 4", "Command 220 -1", "Command 220 5", "Command 1"}));
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_TRUE(Has(Notes()[0], "has no entry \"Null\""));
}

TEST_F(DialogTest, MissingOrMalformedLayoutsLoadNothing) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"5 chekbox", "line 1: unknown gadget kind 'chekbox'"},
      {"5 checkbox\n5 button", "line 2: gadget 5 given twice"},
      {"NOPE checkbox", "line 1: unknown symbol NOPE"},
      {"7 group\n5 checkbox", "line 1: group without 'end'"},
      {"5 checkbox\nend", "line 2: 'end' without a group"},
      {"5 number min abc", "line 1: 'abc' is no number"},
      {"5 number min 3 max 2", "line 1: min above max"},
      {"5 checkbox min 1", "line 1: 'min' only belongs to a number"},
      {"5 checkbox value maybe", "line 1: 'maybe' is not on or off"},
      {"5 combo child 1", "line 1: 'child' needs a value"},
      {"5 text \"open", "line 1: a text without its closing quote"},
      {"5 button value 3", "line 1: a button has no value"},
      {"title Dialog", "line 1: title needs one quoted text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host_.transcript().Clear();
    // Each case replaces 5001.dlg with a one-line layout.
    Write("res/dialogs/5001.dlg", std::string(c.text) + "\n");
    TestDialog d(log);
    EXPECT_FALSE(d.LoadDialogResource(5001));
    // A failed load leaves no gadgets.
    EXPECT_TRUE(headless::LayoutOf(d).gadgets.empty());
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_TRUE(Has(Notes()[0], std::string("5001.dlg: ") + c.problem)) << Notes()[0];
  }
  host_.transcript().Clear();
  TestDialog missing(log);
  EXPECT_FALSE(missing.LoadDialogResource(5009));
  ASSERT_EQ(Notes().size(), 1u);
  // A layout file that does not exist is noted as "no layout".
  EXPECT_TRUE(Has(Notes()[0], "dialog resource 5009: no layout"));
}

TEST_F(DialogTest, ALayoutMayBeNamedBySymbolAndNameGadgetsBySymbol) {
  // Named by the symbol for 5002; the IDC_HELP gadget gets id 400.
  Write("res/dialogs/DLG_BY_NAME.dlg", "title \"By name\"\nIDC_HELP button\nGRP_TARGET group\n  1 button\nend\n");
  TestDialog dialog(log, 5002);
  // Actions may name a gadget by symbol; an unknown one is noted and skipped.
  Script({{.kind = DialogAction::Click, .gadgetSymbol = "IDC_HELP"}, {.kind = DialogAction::Click, .gadgetSymbol = "IDC_NONE"}});
  EXPECT_TRUE(dialog.Open());
  EXPECT_TRUE(dialog.layoutLoaded);
  EXPECT_EQ(AfterInit(), (Strings{"Command 400", "Command 1"}));
  EXPECT_EQ(LastClosed().layout.title, String("By name"));
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_TRUE(Has(Notes()[0], "no gadget symbol IDC_NONE"));
}

TEST_F(DialogTest, ADialogWithoutItsLayoutStillOpensAndClosesWithFalse) {
  TestDialog dialog(log, 5009);
  dialog.onInit = [](TestDialog& d) { d.SetTitle("Header still set"); };
  EXPECT_FALSE(dialog.Open());
  // No layout means no OK button, so the host closes the window without any command.
  EXPECT_EQ(log, (Strings{"CreateLayout", "InitValues"}));
  EXPECT_FALSE(LastClosed().layoutLoaded);
  const auto shown = host_.transcript().OfKind(Kind::Dialog);
  ASSERT_EQ(shown.size(), 1u);
  // Without a layout the shown text is only the title set in InitValues.
  EXPECT_EQ(shown[0]->text, "Header still set");
  // A dialog closed through its window is recorded with 0 as its answer.
  EXPECT_EQ(shown[0]->answer, 0);
}

TEST_F(DialogTest, TheHostClosesWithItsStandardButtonsWhenTheModuleDoesNot) {
  for (const auto& [action, result] : {std::pair{DialogAction::Ok, true}, std::pair{DialogAction::Cancel, false}}) {
    TestDialog dialog(log);
    // The host still closes on OK and Cancel.
    dialog.closesOnStandardButtons = false;
    Script({Do(action)});
    EXPECT_EQ(dialog.Open(), result);
  }
  EXPECT_TRUE(Notes().empty());
}

TEST_F(DialogTest, ButtonsWithARoleAreOkAndCancelAndADialogWithoutThemIsClosed) {
  // A role marks which buttons the Ok and Cancel actions press.
  Write("res/dialogs/5003.dlg", "11100 button \"OK\" role ok\n11101 button role cancel\n");
  TestDialog dialog(log, 5003);
  // The dialog closes itself; the Ok action presses 11100, so that is the only command.
  dialog.onCommand = [](TestDialog& d, Int32 id, const BaseContainer&) { d.Close(id == 11100); };
  Script({Do(DialogAction::Ok)});
  EXPECT_TRUE(dialog.Open());
  EXPECT_EQ(AfterInit(), (Strings{"Command 11100"}));

  Write("res/dialogs/5004.dlg", "21506 button \"Later\"\n21507 button \"Download\"\n");
  log.clear();
  TestDialog update(log, 5004);
  // With no OK button the person closes the window, so no command reaches the dialog.
  EXPECT_FALSE(update.Open());  // no OK button: the person closes the window
  EXPECT_TRUE(AfterInit().empty());
  EXPECT_TRUE(Notes().empty());

  TestDialog stubborn(log, 5004);
  // AskClose refuses, so the host notes it twice and closes anyway; Open still returns false.
  stubborn.refusesToClose = true;
  EXPECT_FALSE(stubborn.Open());
  const Strings notes = Notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(Has(notes[0], "kept its window open"));
  EXPECT_TRUE(Has(notes[1], "stayed open; the host closed it"));
}

TEST_F(DialogTest, UserAreasDrawWhenTheDialogOpensAndOnRedraw) {
  LogoArea area(log);
  TestDialog dialog(log);
  dialog.onLayout = [&](TestDialog& d) {
    // 200 is a check box; only user area gadgets accept the attach.
    EXPECT_FALSE(d.AttachUserArea(area, 200));
    EXPECT_TRUE(d.AttachUserArea(area, 100));
  };
  dialog.onCommand = [&](TestDialog&, Int32 id, const BaseContainer&) {
    // A redraw asked for inside a command draws at once, giving the second DrawMsg before Command
    // 1.
    if (id == kHelp) area.Redraw();
  };
  Script({Click(kHelp)});
  EXPECT_TRUE(dialog.Open());
  // Area Init follows CreateLayout, area InitValues follows the dialog's, then Sized and the first
  // drawing come before the script.
  EXPECT_EQ(log, (Strings{"CreateLayout", "area Init", "InitValues", "area InitValues", "area Sized 60x30",
                          "area DrawMsg", "Command 400", "area DrawMsg", "Command 1"}));
  EXPECT_EQ(area.DrawCount(), 2);
  EXPECT_EQ(area.GetDialog(), &dialog);

  using Call = headless::DrawCall::Kind;
  const auto& calls = area.DisplayList();  // the last full drawing only
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].kind, Call::OffScreenOn);
  EXPECT_EQ(calls[1].kind, Call::SetPen);
  EXPECT_EQ(calls[1].color, GeData(1000));
  // The whole 60 x 30 area runs from 0 to 59 and 0 to 29, both ends included.
  EXPECT_EQ(std::make_tuple(calls[2].kind, calls[2].x1, calls[2].y1, calls[2].x2, calls[2].y2),
            std::make_tuple(Call::Rectangle, 0, 0, 59, 29));
  EXPECT_EQ(std::make_tuple(calls[3].kind, calls[3].x1, calls[3].y1, calls[3].w, calls[3].h, calls[3].sw, calls[3].mode),
            std::make_tuple(Call::Bitmap, 20, 10, 20, 10, 20, 257));
  EXPECT_EQ(std::make_tuple(calls[4].kind, calls[4].color, calls[4].background),
            std::make_tuple(Call::SetTextColor, GeData(1003), 999));
  EXPECT_EQ(std::make_tuple(calls[5].kind, calls[5].text.ToUtf8(), calls[5].x1, calls[5].y1),
            std::make_tuple(Call::Text, std::string("v 2.61"), 2, 3));

  // After the dialog closes Redraw does nothing, so the count stays 2.
  area.Redraw();  // the dialog is closed: nothing to draw
  EXPECT_EQ(area.DrawCount(), 2);
}

TEST_F(DialogTest, HyperlinkGuiIsFoundOnlyOnHyperlinkGadgets) {
  TestDialog dialog(log);
  dialog.onLayout = [](TestDialog& d) {
    // FindCustomGui returns an object only when the gadget is a hyperlink and the requested kind
    // matches.
    auto* link = static_cast<HyperLinkCustomGui*>(d.FindCustomGui(101, CUSTOMGUI_HYPERLINK));
    ASSERT_NE(link, nullptr);
    const String address("https://example.org/changelog/"), text("'Mardok'");
    // Changes address and text; the click below opens the new address.
    link->SetLinkString(&address, &text);
    EXPECT_EQ(d.FindCustomGui(101, CUSTOMGUI_TREEVIEW), nullptr);
    EXPECT_EQ(d.FindCustomGui(330, CUSTOMGUI_HYPERLINK), nullptr);
    EXPECT_EQ(d.FindCustomGui(999, CUSTOMGUI_HYPERLINK), nullptr);
  };
  Script({Click(101)});
  EXPECT_TRUE(dialog.Open());
  EXPECT_TRUE(Has(ClosedLines(), "101 hyperlink \"'Mardok'\" -> \"https://example.org/changelog/\"\n"));
  const auto opened = host_.transcript().OfKind(Kind::WebAddress);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->text, "https://example.org/changelog/");
  // Clicking the link records a web address and sends no command.
  EXPECT_EQ(AfterInit(), (Strings{"Command 1"}));  // the link opens; the dialog hears nothing
}

TEST_F(DialogTest, ListViewRowsAndSelectionsReachTheModuleLikeClicks) {
  constexpr Int32 kName = 1851878757;
  SimpleListView list;
  BaseSelect* selection = BaseSelect::Alloc();
  ASSERT_NE(selection, nullptr);
  TestDialog dialog(log);
  dialog.onLayout = [&](TestDialog& d) {
    // 320 is a popup and is refused; 310 is the list view.
    EXPECT_FALSE(list.AttachListView(&d, 320));
    EXPECT_TRUE(list.AttachListView(&d, 310));
  };
  dialog.onInit = [&](TestDialog&) {
    BaseContainer layout, row;
    layout.SetInt32(kName, LV_COLUMN_TEXT);
    EXPECT_TRUE(list.SetLayout(1, layout));
    for (Int32 id : {0, 1, 2}) {
      row.SetString(kName, String("row ") + String::IntToString(id));
      list.SetItem(id, row);
    }
    row.SetString(kName, "first");
    // Setting an existing id again replaces its row.
    list.SetItem(0, row);  // replaces
    EXPECT_TRUE(list.RemoveItem(1));
    selection->Select(2);
    // There is no row 7; it is dropped when the selection is applied.
    selection->Select(7);  // no such row
    list.SetSelection(selection);
  };
  dialog.onCommand = [&](TestDialog&, Int32 id, const BaseContainer& msg) {
    if (id != 310) return;
    EXPECT_EQ(msg.GetInt32(LV_SIMPLE_ITEM_ID), 0);
    // GetSelection fills selection and returns how many rows are selected, here 2.
    EXPECT_EQ(list.GetSelection(selection), 2);
    EXPECT_TRUE(selection->IsSelected(0) && selection->IsSelected(2) && !selection->IsSelected(7));
  };
  // An Inspect action runs its callback on the open dialog; here it sees two rows and row 2
  // selected, without the 7.
  Script({{.kind = DialogAction::Inspect,
           .inspect = [](const GeDialog& d) {
             EXPECT_TRUE(Has(headless::DescribeDialog(headless::LayoutOf(d)), "310 listview rows 2, selected 2\n"));
           }},
          Rows(310, {2, 0}), Rows(310, {1})});
  EXPECT_TRUE(dialog.Open());
  EXPECT_EQ(AfterInit(), (Strings{"Command 310 100", "Command 1"}));
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_TRUE(Has(Notes()[0], "has no row 1"));

  Int32 id = -1;
  BaseContainer data;
  EXPECT_EQ(list.GetItemCount(), 2);
  ASSERT_TRUE(list.GetItemLine(0, &id, &data));
  EXPECT_EQ(std::make_pair(id, data.GetString(kName).ToUtf8()), std::make_pair(0, std::string("first")));
  ASSERT_TRUE(list.GetItemLine(1, &id, nullptr));
  EXPECT_EQ(id, 2);
  EXPECT_FALSE(list.GetItemLine(2, &id, nullptr));
  // Free takes the pointer by reference and sets it to null.
  BaseSelect::Free(selection);
  EXPECT_EQ(selection, nullptr);
}

TEST_F(DialogTest, ListViewsAndUserAreasLetGoOfADialogThatGoes) {
  SimpleListView list;
  LogoArea area(log);
  {
    TestDialog dialog(log);
    ASSERT_TRUE(dialog.LoadDialogResource(kDialog));
    ASSERT_TRUE(list.AttachListView(&dialog, 310));
    ASSERT_TRUE(dialog.AttachUserArea(area, 100));
    EXPECT_TRUE(list.SetItem(1, BaseContainer()));
  }
  // The dialog went at the end of the block, so the list is detached, empty and refuses new rows.
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_FALSE(list.SetItem(1, BaseContainer()));
  EXPECT_EQ(list.GetSelection(nullptr), 0);
  EXPECT_EQ(area.GetDialog(), nullptr);
  area.Redraw();
  EXPECT_EQ(area.DrawCount(), 0);
}

TEST_F(DialogTest, SpecialEventsReachTheOpenDialogBetweenActions) {
  Strings areaLog;
  TestDialog dialog(log);
  LogoArea listening(areaLog), deaf(areaLog);  // freed before the dialog
  dialog.onLayout = [&](TestDialog& d) {
    // Only the area attached with COREMESSAGE receives core messages; the one on 102 is attached
    // without it.
    d.AttachUserArea(listening, 100, USERAREAFLAGS::COREMESSAGE);
    d.AttachUserArea(deaf, 102);
  };
  dialog.onCommand = [](TestDialog&, Int32 id, const BaseContainer&) {
    // Raised inside a command, the event reaches the dialog before the next scripted action.
    if (id == kHelp) SpecialEventAdd(604, 7);
  };
  Script({Click(kHelp), Set(201, "on")});
  EXPECT_TRUE(dialog.Open());
  EXPECT_EQ(AfterInit(), (Strings{"Command 400", "CoreMessage 604 7", "Command 201 1", "Command 1"}));
  // Received once, and only by the listening area.
  EXPECT_EQ(std::count(areaLog.begin(), areaLog.end(), "area CoreMessage 604"), 1);

  SpecialEventAdd(604);
  headless::DeliverEvents(host_.state());
  // The closed dialog hears nothing, so the log keeps its four entries.
  EXPECT_EQ(AfterInit().size(), 4u);  // a closed dialog hears nothing
}

TEST_F(DialogTest, EachModalDialogTakesTheNextScriptListInOpeningOrder) {
  Strings innerLog;
  TestDialog outer(log);
  outer.onCommand = [&](TestDialog&, Int32 id, const BaseContainer&) {
    if (id != kHelp) return;
    // Opened inside the outer dialog's command, the inner dialog takes the second queued list.
    TestDialog inner(innerLog);
    EXPECT_TRUE(inner.Open());
  };
  Script({Click(kHelp), Do(DialogAction::Cancel)});
  Script({Set(201, "on")});
  EXPECT_FALSE(outer.Open());
  EXPECT_EQ(AfterInit(), (Strings{"Command 400", "Command 2"}));
  EXPECT_EQ(innerLog, (Strings{"CreateLayout", "InitValues", "Command 201 1", "Command 1"}));
  const auto& closed = headless::ClosedDialogs(host_.state());
  ASSERT_EQ(closed.size(), 2u);
  // Dialogs are kept in the order they closed: the inner one first.
  EXPECT_TRUE(closed[0].result);
  EXPECT_FALSE(closed[1].result);
  // Both queued lists were used up.
  EXPECT_TRUE(host_.script().dialogs.empty());
}

TEST(DialogFlags, RunnerFlagsBecomeActions) {
  struct Good {
    const char* flag;
    DialogAction::Kind kind;
    Int32 gadget;
    std::string symbol, value;
    std::vector<Int32> rows;
  };
  // Gadget 0 and an empty symbol mean none was given; the value is split at the first '=', so
  // "a=b" stays whole, and both an empty value and an empty row list are accepted.
  const Good good[] = {
      {"--ok", DialogAction::Ok, 0, "", "", {}},
      {"--cancel", DialogAction::Cancel, 0, "", "", {}},
      {"--close", DialogAction::Close, 0, "", "", {}},
      {"--set 12105=1", DialogAction::Set, 12105, "", "1", {}},
      {"--set=12112=", DialogAction::Set, 12112, "", "", {}},
      {"--set 12112=a=b", DialogAction::Set, 12112, "", "a=b", {}},
      {"--click IDC_HELP", DialogAction::Click, 0, "IDC_HELP", "", {}},
      {"--choose 12409=Meter", DialogAction::Choose, 12409, "", "Meter", {}},
      {"--select 11307=0,2", DialogAction::SelectRows, 11307, "", "", {0, 2}},
      {"--select 11307=", DialogAction::SelectRows, 11307, "", "", {}},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.flag);
    DialogAction a;
    std::string error;
    ASSERT_TRUE(headless::ParseDialogFlag(g.flag, &a, &error)) << error;
    EXPECT_EQ(a.kind, g.kind);
    EXPECT_EQ(a.gadget, g.gadget);
    EXPECT_EQ(a.gadgetSymbol, g.symbol);
    EXPECT_EQ(a.value.GetString().ToUtf8(), g.value);
    EXPECT_EQ(a.rows, g.rows);
  }
  // Each refused flag gives exactly this message.
  const std::pair<const char*, const char*> bad[] = {
      {"--set 12105", "--set: needs GADGET=VALUE"},
      {"--click", "--click: '' is no gadget id or symbol"},
      {"--click 12x", "--click: '12x' is no gadget id or symbol"},
      {"--ok 3", "--ok: takes no argument"},
      {"--select 1=a", "--select: 'a' is no row number"},
      {"--frob", "unknown dialog flag '--frob'"},
  };
  for (const auto& [flag, error] : bad) {
    DialogAction a;
    std::string why;
    EXPECT_FALSE(headless::ParseDialogFlag(flag, &a, &why)) << flag;
    EXPECT_EQ(why, error);
  }
}

}  // namespace
