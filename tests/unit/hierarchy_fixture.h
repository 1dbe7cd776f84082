// Shared by the hierarchy and instance tests: whole imports of small scenes with the grouping
// switches set in the options dialog, checked through the console and the resulting tree.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOVEX_import_c4d_Controller.h"
#include "KOVEX_import_c4d_Dialog.h"
#include "driver_fixture.h"
#include "host/headless.h"
#include "scene_check.h"

namespace kovex_test {

// Options of one import; the rest keep the dialog's defaults.
struct Switches {
  bool shader = false, story = false, cls = false, layer = false, element = false;
  bool materials = true;
  bool sort = false;  // off unless asked, so the tree keeps the builders' order
};

inline headless::DialogAction SetOption(Int32 id, bool on) {
  return {headless::DialogAction::Set, id, {}, GeData(Int32{on ? 1 : 0})};
}

class HierarchyImportTest : public DriverTest {
 protected:
  // The options-dialog actions for the switches, ending with OK.
  static std::vector<headless::DialogAction> OptionActions(const Switches& s, std::vector<headless::DialogAction> more = {}) {
    std::vector<headless::DialogAction> actions = {
        SetOption(OPT_GROUP_SHADER, s.shader), SetOption(OPT_GROUP_STORY, s.story),
        SetOption(OPT_GROUP_CLASS, s.cls),     SetOption(OPT_GROUP_LAYER, s.layer),
        SetOption(OPT_GROUP_ELEMENT_NAME, s.element), SetOption(OPT_IMPORT_MATERIALS, s.materials),
        SetOption(OPT_SORT, s.sort)};
    actions.insert(actions.end(), more.begin(), more.end());
    actions.push_back({headless::DialogAction::Ok});
    return actions;
  }

  // A whole import of the scene into the active document; later dialogs (the instance dialog)
  // get `next` when given.
  Int32 Import(const Scene& scene, const Switches& s, std::vector<std::vector<headless::DialogAction>> next = {},
               std::vector<headless::DialogAction> moreOptions = {}) {
    script().dialogs.push_back(OptionActions(s, std::move(moreOptions)));
    for (auto& d : next) script().dialogs.push_back(std::move(d));
    cController controller;
    const Int32 code = controller.Import(GetActiveDocument(), true, Filename(WriteScene(scene).c_str()));
    EXPECT_EQ(Notes(), std::vector<std::string>{}) << "a dialog action was refused";
    return code;
  }

  BaseObject* Root() { return GetActiveDocument()->GetFirstObject(); }

  // The instance dialog's answer: the popup of a column (20003 objects, 20004 instances) set
  // to "all", then OK.
  static std::vector<headless::DialogAction> ChooseAll(Int32 popup) {
    return {{headless::DialogAction::Choose, popup, {}, GeData(Int32{1})}, {headless::DialogAction::Ok}};
  }

  // Dialog actions the host refused.
  std::vector<std::string> Notes() {
    std::vector<std::string> notes;
    for (const auto* e : transcript().OfKind(headless::TranscriptEntry::Kind::Note))
      if (e->text.rfind("dialog ", 0) == 0) notes.push_back(e->text);
    return notes;
  }

  std::vector<std::string> LinesStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& l : transcript().ConsoleLines())
      if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
  }
};

}  // namespace kovex_test
