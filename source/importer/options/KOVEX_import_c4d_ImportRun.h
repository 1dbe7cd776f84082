// The state of one import run, apart from the options the user chose: owned by the controller,
// handed to the dialog and the builders that need it.
#pragma once

#include "host/types.h"

class BaseDocument;
class BaseObject;

struct cImportRun {
  BaseDocument* targetDocument = nullptr;  // not owned
  // Update: the earlier import's root the user chose in the dialog; not owned.
  BaseObject* updateTarget = nullptr;
  // Update: the earlier import's root once the driver takes it; not owned.
  BaseObject* earlierRoot = nullptr;
  // The root the builders build under: the new root, or after a merge (or an abandoned
  // update) the earlier import's; not owned.
  BaseObject* buildRoot = nullptr;
  // Which pass the builders are in: the instances', and grouping by shader.
  Bool instancePass = false;
  Bool shaderGroupPass = false;
};
