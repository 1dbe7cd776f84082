// The product submenu: placed in the host's "IDS_EDITOR_PIPELINE" menu right after its plug-in
// list, each time the host builds its menus.
#pragma once
#include "host/container.h"
#include "host/string.h"

void BuildMenus();
// The main-menu entry holding the sub-menu titled `identifier`, or null.
GeData* FindMainSubmenu(const String& identifier);
// Puts the product submenu into `menu` unless it is there already.
void PlaceProductMenu(BaseContainer* menu);
// Builds the product submenu and inserts it into `menu` right after `anchor`.
void InsertProductMenu(BaseContainer* menu, const GeData* anchor);
