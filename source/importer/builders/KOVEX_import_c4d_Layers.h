// The document's top-level layers by name for the scene builders: found, or added first in
// the layer list and noted as made by this import.
#pragma once
#include "Zenkit_Map.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class cMadeElements;
class cParameters;
struct cImportRun;

class cLayers {
 public:
  // Keeps the two pointers (so it always sees their current values).
  cLayers(cParameters* options, cImportRun* run, cMadeElements* made) : options(options), run(run), made(made) {}
  cLayers(const cLayers&) = delete;
  cLayers& operator=(const cLayers&) = delete;

  // Puts op on the layer of that name; the caller has checked the name is not empty.
  Int32 AssignLayer(BaseObject* op, String name);

 private:
  // The top-level layer of that name, from the cache or one walk of the layer list.
  LayerObject* FindLayer(GeListHead* root, const String& name);

  cParameters* options = nullptr;
  cImportRun* run = nullptr;  // not owned
  cMadeElements* made = nullptr;
  // Saves a walk of every layer per object; holds weak link ids, so a layer freed meanwhile
  // is simply looked up again.
  ZenkitMap<String, UInt64> layerLinks;
};
