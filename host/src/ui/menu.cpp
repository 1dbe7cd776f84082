// The main menu bar. The host's own menus are a few sub-menus with their command identifiers;
// "IDS_EDITOR_PIPELINE" holds the plug-in list entry "IDM_PLUGINS" that modules anchor to.
#include "host/menu.h"

#include "core/state.h"
#include "host/headless.h"

using headless::Host;

namespace {

// Each "-" becomes a separator entry and every other name a command entry, in the given order
// after the title.
BaseContainer Submenu(const char* title, std::initializer_list<const char*> commands) {
  BaseContainer menu;
  menu.InsData(MENURESOURCE_SUBTITLE, GeData(String(title)));
  for (const char* command : commands) {
    if (std::string(command) == "-")
      menu.InsData(MENURESOURCE_SEPARATOR, GeData(Bool(true)));
    else
      menu.InsData(MENURESOURCE_COMMAND, GeData(String(command)));
  }
  return menu;
}

BaseContainer* MainMenu(headless::State& s) {
  // Built once per host state; later calls return the same container, so entries that modules add
  // to it are kept.
  if (!s.mainMenuMade) {
    s.mainMenuMade = true;
    s.mainMenu = BaseContainer();
    s.mainMenu.InsData(MENURESOURCE_SUBMENU, GeData(Submenu("IDS_EDITOR_FILE", {"IDM_NEU", "IDM_OEFFNEN", "-", "IDM_SPEICHERN"})));
    s.mainMenu.InsData(MENURESOURCE_SUBMENU, GeData(Submenu("IDS_EDITOR_EDIT", {"IDM_UNDO", "IDM_REDO"})));
    s.mainMenu.InsData(MENURESOURCE_SUBMENU, GeData(Submenu("IDS_EDITOR_PIPELINE", {"IDM_PLUGINS", "-", "IDM_SCRIPTMANAGER"})));
    s.mainMenu.InsData(MENURESOURCE_SUBMENU, GeData(Submenu("IDS_EDITOR_WINDOW", {"IDM_CONSOLE"})));
  }
  return &s.mainMenu;
}

// Writes one line per entry, indented two spaces per depth; submenu and string entries holding a
// container recurse under a "menu" line with their title, e.g. "menu IDS_EDITOR_FILE" followed by
// "  IDM_NEU".
void AppendTree(const BaseContainer& menu, int depth, std::string& out) {
  BrowseContainer browse(&menu);
  Int32 id = 0;
  GeData* data = nullptr;
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  while (browse.GetNext(&id, &data)) {
    switch (id) {
      case MENURESOURCE_SUBMENU:
      case MENURESOURCE_STRING:
        if (const BaseContainer* sub = data->GetContainer()) {
          out += indent + "menu " + sub->GetString(MENURESOURCE_SUBTITLE).ToUtf8() + "\n";
          AppendTree(*sub, depth + 1, out);
        }
        break;
      case MENURESOURCE_SEPARATOR: out += indent + "----\n"; break;
      case MENURESOURCE_COMMAND: out += indent + data->GetString().ToUtf8() + "\n"; break;
      case MENURESOURCE_SUBTITLE_ICONID: out += indent + "icon " + std::to_string(data->GetInt32()) + "\n"; break;
      default: break;  // the title is shown with its menu
    }
  }
}

}  // namespace

BaseContainer* GetMenuResource(const String& menuName) {
  Host* host = Host::CurrentOrNull();
  // Only "M_EDITOR" is known, and only while a host is current; otherwise the result is nullptr.
  if (!host || menuName != String("M_EDITOR")) return nullptr;
  return MainMenu(host->state());
}

// Looks at top-level submenus only and compares their titles exactly; returns the matching entry's
// data, or nullptr when none matches.
GeData* SearchPluginMenuResource(const String& identifier) {
  BaseContainer* main = GetMenuResource(String("M_EDITOR"));
  if (!main) return nullptr;
  BrowseContainer browse(main);
  Int32 id = 0;
  GeData* data = nullptr;
  while (browse.GetNext(&id, &data)) {
    const BaseContainer* sub = id == MENURESOURCE_SUBMENU ? data->GetContainer() : nullptr;
    if (sub && sub->GetString(MENURESOURCE_SUBTITLE) == identifier) return data;
  }
  return nullptr;
}

void UpdateMenus() {
  // Only counts calls, read back by MenuUpdateCount; without a current host it does nothing.
  if (Host* host = Host::CurrentOrNull()) ++host->state().menuUpdates;
}

namespace headless {

std::string MenuTreeText(Host& host) {
  std::string out;
  AppendTree(*MainMenu(host.state()), 0, out);
  return out;
}

Int32 MenuUpdateCount(Host& host) { return host.state().menuUpdates; }

}  // namespace headless
