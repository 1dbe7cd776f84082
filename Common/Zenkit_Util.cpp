/*
 * Wraps single host calls with the arguments the module always uses: undo steps of three kinds,
 * file opening with fixed type and creator codes and no error dialog, absolute seeks, error codes,
 * the scene file dialog, message boxes with three icons and hyperlink gadgets. A null document,
 * file or dialog gives false, the open error code or no action, and the host is not called.
 */
#include "Zenkit_Util.h"

#include "host/dialog.h"

namespace {

// File type and creator codes the host expects with every open.
constexpr Int32 kFileTypeC4DC = 0x43344443;   // 'C4DC'
constexpr Int32 kFileCreatorC4D1 = 0x43344431;  // 'C4D1'

Bool FileOpen(BaseFile* file, const Filename& name, FILEOPEN mode) {
  // Short-circuits on a null file, so Open is never reached; both open helpers share this path.
  return file && file->Open(name, mode, FILEDIALOG::NONE, BYTEORDER::V_INTEL, kFileTypeC4DC, kFileCreatorC4D1);
}

Bool AddUndo(BaseDocument* doc, UNDOTYPE type, BaseList2D* element) {
  // A null document gives false, so callers can pass a missing document without checking it.
  return doc && doc->AddUndo(type, element);
}

}  // namespace

Bool AddUndoNew(BaseDocument* doc, BaseList2D* element) { return AddUndo(doc, UNDOTYPE::NEWOBJ, element); }

Bool AddUndoDelete(BaseDocument* doc, BaseList2D* element) { return AddUndo(doc, UNDOTYPE::DELETEOBJ, element); }

Bool AddUndoChange(BaseDocument* doc, BaseList2D* element) { return AddUndo(doc, UNDOTYPE::CHANGE, element); }

Bool FileOpenRead(BaseFile* file, const Filename& name) { return FileOpen(file, name, FILEOPEN::READ); }

Bool FileOpenWrite(BaseFile* file, const Filename& name) { return FileOpen(file, name, FILEOPEN::WRITE); }

Bool FileSeek(BaseFile* file, Int64 position) { return file && file->Seek(position, FILESEEK::START); }

Int32 FileGetError(const BaseFile* file) {
  // A null file reports FILEERROR::OPEN, the same code as a file that failed to open.
  return static_cast<Int32>(file ? file->GetError() : FILEERROR::OPEN);
}

Bool FileSelectLoad(Filename& name, const String& title) {
  return name.FileSelect(FILESELECTTYPE::SCENES, FILESELECT::LOAD, title, String());
}

GEMB_R ShowError(const String& text) { return GeOutString(text, GEMB_OK | GEMB_ICONSTOP); }

GEMB_R ShowWarning(const String& text) { return GeOutString(text, GEMB_OK | GEMB_ICONEXCLAMATION); }

GEMB_R ShowInfo(const String& text) { return GeOutString(text, GEMB_OK | GEMB_ICONASTERISK); }

void SetHyperlink(GeDialog* dialog, Int32 id, const String& text, const String& link) {
  // A null dialog, or no hyperlink gadget under this id, leaves gui null. SetLinkString takes the
  // link first and the text second, the reverse of this function's parameter order.
  auto* gui = dialog ? static_cast<HyperLinkCustomGui*>(dialog->FindCustomGui(id, CUSTOMGUI_HYPERLINK)) : nullptr;
  if (gui) gui->SetLinkString(&link, &text);
}
