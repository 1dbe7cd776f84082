// The host's own file opening, and what the runner shows of a document afterwards.
//
// Host choices made here:
// - A file goes to the first scene loader (in registration order) whose Identify accepts it,
//   given up to 1024 leading bytes of the file.
// - The loader's Load gets a fresh empty document D while the previous document is still
//   active, with SCENEFILTER OBJECTS | MATERIALS | DIALOGSALLOWED | PROGRESSALLOWED, plus
//   MERGESCENE (32) when merging.
// - After Load returns without error: opening inserts D into the document list and makes it
//   active; merging moves D's objects to the end of the active document and frees D. Then the
//   queued main-thread jobs run and pending special events are delivered.
// - A Load that answers an error frees D and reports the error; nothing else changes.
#pragma once
#include <string>

#include "host/scene.h"

namespace headless {

class Host;

enum class OpenResult { Opened, NoSuchFile, NoLoader, LoadFailed };

struct OpenOutcome {
  OpenResult result = OpenResult::NoLoader;
  Int32 loaderId = 0;
  Int32 fileError = 0;  // the loader's FILEERROR when it failed
  std::string message;  // for the person: what went wrong
};

OpenOutcome OpenSceneFile(Host& host, const std::string& path, bool merge = false);

// One line per object, indented by depth: type name, quoted name, tag types and, for
// polygon objects, their point and polygon counts.
std::string ObjectTreeText(const BaseDocument* doc);

// The document as JSON (DESIGN's document format): name, path, objects with their
// placement, data container, tags and children; materials with channels and shaders; layers.
// Links between elements of the file persist as keys. False with the reason in *error.
bool SaveDocumentJson(const BaseDocument* doc, const std::string& path, std::string* error = nullptr);

}  // namespace headless
