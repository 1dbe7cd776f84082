// Opens the user manual beside the module with the system's default application. Not
// registered: the options dialog's Help button runs it directly.
#pragma once
#include "host/plugin.h"

// File name of the manual in the module's folder.
inline constexpr char KOVEX_MANUAL_FILE[] = "ArchiCAD-C4D_Manual.htm";

class cOpenHelp : public CommandData {
 public:
  // Always true; a manual that cannot be opened gives a message box instead.
  Bool Execute(BaseDocument* doc, GeDialog* parentManager) override;
};
