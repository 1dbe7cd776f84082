// The two import commands: the menu command asks for the file, the hidden one takes the file
// the scene loader handed over.
#pragma once
#include "host/plugin.h"

class cCommandPluginKOVEX : public CommandData {
 public:
  Bool Execute(BaseDocument* doc, GeDialog* parentManager) override;
};

class cCommandPluginHideKOVEX : public CommandData {
 public:
  Bool Execute(BaseDocument* doc, GeDialog* parentManager) override;
};

// The type icons, then commands 1027288 and 1027289.
Bool RegisterKovexCommands();
