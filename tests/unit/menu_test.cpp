/*
 * Checks where BuildMenus places the product submenu within the host's pipeline menu. Each test
 * sets up or empties the menu resources, runs BuildMenus, reads the containers back as "id value"
 * lines and compares them. It also compares the console lines and the host's menu-update count.
 * The submenu lands after the plugin-list entry, or at the end when that entry is missing. It is
 * not added when an entry of its name precedes the plugin list, or when the main menu is empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Menu.h"
#include "host/menu.h"
#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The two console lines printed when the submenu is added; in the missing-logo case they follow
// the failure line.
const Lines kMenuLines = {"! Kovex use enhanced menus", "! -------------------------------------"};

BaseContainer* PipelineMenu() {
  GeData* entry = FindMainSubmenu(String("IDS_EDITOR_PIPELINE"));
  return entry ? entry->GetContainer() : nullptr;
}

// The entries of a menu as "id value" texts, in order.
Lines Entries(const BaseContainer& menu) {
  Lines out;
  BrowseContainer browse(&menu);
  Int32 id = 0;
  GeData* data = nullptr;
  while (browse.GetNext(&id, &data)) {
    std::string value;
    if (data->GetType() == DA_STRING) value = data->GetString().ToUtf8();
    else if (data->GetType() == DA_LONG) value = std::to_string(data->GetInt32());
    else if (data->GetType() == DA_CONTAINER) value = "{" + data->GetContainer()->GetString(4).ToUtf8() + "}";
    out.push_back(std::to_string(id) + " " + value);
  }
  return out;
}

class Menus : public kovex_test::HostFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadKovexModule()); }
  Lines Console() { return transcript().ConsoleLines(); }
};

TEST_F(Menus, ProductSubmenuFollowsThePluginListWithItsEightEntries) {
  BuildMenus();
  BaseContainer* pipeline = PipelineMenu();
  ASSERT_NE(pipeline, nullptr);
  const Lines entries = Entries(*pipeline);
  ASSERT_GE(entries.size(), 3u);
  // The submenu is inserted directly after the plugin-list entry, the second entry of the menu.
  EXPECT_EQ(entries[1], "3 IDM_PLUGINS");
  EXPECT_EQ(entries[2], "5 {Kovex}");
  GeData* sub = nullptr;
  BrowseContainer browse(pipeline);
  Int32 id = 0;
  // Stops at the id 5 entry; without one, the loop ends on another id and the ASSERT fails.
  while (browse.GetNext(&id, &sub) && id != 5) {}
  ASSERT_EQ(id, 5);
  EXPECT_EQ(Entries(*sub->GetContainer()),
            (Lines{"4 Kovex", "7 1051411", "3 PLUGIN_CMD_1027288", "2 1", "3 PLUGIN_CMD_1027293",
                   "3 PLUGIN_CMD_1027292", "2 1", "3 PLUGIN_CMD_1028635"}));
  EXPECT_EQ(Console(), kMenuLines);
  // A single menu update follows the one insertion.
  EXPECT_EQ(headless::MenuUpdateCount(host()), 1);
}

TEST_F(Menus, AMenuThatHoldsTheTitleBeforeThePluginListGetsNothing) {
  BaseContainer* pipeline = PipelineMenu();
  ASSERT_NE(pipeline, nullptr);
  *pipeline = BaseContainer();
  pipeline->InsData(4, GeData(String("IDS_EDITOR_PIPELINE")));
  pipeline->InsData(4, GeData(String("Kovex")));
  pipeline->InsData(3, GeData(String("IDM_PLUGINS")));
  BuildMenus();
  EXPECT_EQ(Entries(*PipelineMenu()), (Lines{"4 IDS_EDITOR_PIPELINE", "4 Kovex", "3 IDM_PLUGINS"}));
  EXPECT_TRUE(Console().empty());
  // Nothing was inserted, so no menu update is requested and nothing is printed.
  EXPECT_EQ(headless::MenuUpdateCount(host()), 0);
}

TEST_F(Menus, WithoutThePluginListEntryTheSubmenuGoesToTheEndOfTheTargetMenu) {
  BaseContainer* pipeline = PipelineMenu();
  ASSERT_NE(pipeline, nullptr);
  *pipeline = BaseContainer();
  pipeline->InsData(4, GeData(String("IDS_EDITOR_PIPELINE")));
  pipeline->InsData(3, GeData(String("IDM_SCRIPTMANAGER")));
  BuildMenus();
  EXPECT_EQ(Entries(*PipelineMenu()), (Lines{"4 IDS_EDITOR_PIPELINE", "3 IDM_SCRIPTMANAGER", "5 {Kovex}"}));
}

TEST_F(Menus, NoTargetMenuMeansNoSubmenuAndNoLine) {
  BaseContainer* main = GetMenuResource(String("M_EDITOR"));
  ASSERT_NE(main, nullptr);
  *main = BaseContainer();
  BuildMenus();
  EXPECT_TRUE(Console().empty());
  EXPECT_EQ(main->GetCount(), 0);
  EXPECT_EQ(GetMenuResource(String("M_OTHER")), nullptr);
}

TEST_F(Menus, AMissingLogoGivesItsLineAndASubmenuWithoutIcon) {
  // The module's res/ without the logo image.
  const fs::path res = moduleFolder() / "res";
  // res is a link into the module source; it is replaced by a real folder holding copies of only
  // two files, so the logo cannot be loaded.
  const fs::path source = fs::read_symlink(res);
  fs::remove(res);
  fs::create_directory(res);
  for (const char* name : {"strings.txt", "c4d_symbols.h"}) fs::copy_file(source / name, res / name);
  BuildMenus();
  EXPECT_EQ(Console(), (Lines{"Kovex failed to load image: Kovex_logo.tif", kMenuLines[0], kMenuLines[1]}));
  GeData* sub = nullptr;
  BrowseContainer browse(PipelineMenu());
  Int32 id = 0;
  while (browse.GetNext(&id, &sub) && id != 5) {}
  ASSERT_EQ(id, 5);
  // Seven entries instead of eight: the full list's second entry is gone, so the first plugin
  // command moves up to index 1.
  EXPECT_EQ(Entries(*sub->GetContainer()).size(), 7u);
  EXPECT_EQ(Entries(*sub->GetContainer())[1], "3 PLUGIN_CMD_1027288");
}

}  // namespace
