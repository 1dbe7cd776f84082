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
  // The root the builders build under: the new root in the document, or in an update a root
  // of its own outside it, until the merge takes what was built (null from then on); not owned.
  BaseObject* buildRoot = nullptr;
  // What the run leaves in the document: the new root, or in an update the earlier import's
  // (merged, or as it was when the update failed or its root was locked); not owned.
  BaseObject* importRoot = nullptr;
  // Which pass the builders are in: the instances', and grouping by shader.
  Bool instancePass = false;
  Bool shaderGroupPass = false;
  // Where the scene goes. origin: the file's origin when the scene moves there (the option),
  // else zero; the product tag keeps it for the next update. previousOrigin: the origin of the
  // root the builders build under before this run, and storedMoveToOrigin whether that root was
  // moved to it: zero and false, that root is always new. originDelta: the file's origin less
  // previousOrigin. shiftOrigin: the origin moved: the root moves by origin - previousOrigin
  // and what the builders place is placed from the file's origin.
  Vector origin;
  Vector previousOrigin;
  Vector originDelta;
  Bool shiftOrigin = false;
  Bool storedMoveToOrigin = false;
  // Where the builders put the materials (0 on the shader group's null, 1 on each polygon
  // object): the option's choice, but on each polygon object without shader groups and in the
  // instances' pass.
  Int32 materialPlacement = 0;
};
