// Single host calls with the arguments the whole module uses: undo steps, file opening,
// the file dialog and message boxes. None of them logs or shows anything on failure.
#pragma once
#include "host/file.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/ui.h"

class GeDialog;

// One undo step for an element (object, tag, layer, material) in the document's open undo
// group: NEWOBJ after insertion, DELETEOBJ before unlinking, CHANGE before the change.
Bool AddUndoNew(BaseDocument* doc, BaseList2D* element);
Bool AddUndoDelete(BaseDocument* doc, BaseList2D* element);
Bool AddUndoChange(BaseDocument* doc, BaseList2D* element);

// Files are always opened little-endian (Intel order) and never with an error dialog.
Bool FileOpenRead(BaseFile* file, const Filename& name);
Bool FileOpenWrite(BaseFile* file, const Filename& name);
// Absolute position.
Bool FileSeek(BaseFile* file, Int64 position);
// The file's FILEERROR code (0 none, -1 open, ...); a missing file object counts as not opened.
Int32 FileGetError(const BaseFile* file);
// The host's file dialog for opening a scene; `name` is where to start and receives the
// choice. False when the user cancelled.
Bool FileSelectLoad(Filename& name, const String& title);

// Modal boxes with one OK button and the named icon; the answer is the host's.
GEMB_R ShowError(const String& text);    // stop icon
GEMB_R ShowWarning(const String& text);  // exclamation icon
GEMB_R ShowInfo(const String& text);     // information icon

// Sets the link and the shown text of a hyperlink gadget; any other gadget is left alone.
void SetHyperlink(GeDialog* dialog, Int32 id, const String& text, const String& link);
