#include "KOVEX_import_c4d_Controller.h"

#include <cmath>

#include "KOVEX_import_c4d_Camera.h"
#include "KOVEX_import_c4d_Cleaner.h"
#include "KOVEX_import_c4d_Dialog.h"
#include "KOVEX_import_c4d_DlgInstance.h"
#include "KOVEX_import_c4d_Hierarchy.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_KovexTag.h"
#include "KOVEX_import_c4d_Layers.h"
#include "KOVEX_import_c4d_Light.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_MadeElements.h"
#include "KOVEX_import_c4d_Materials.h"
#include "KOVEX_import_c4d_Memory.h"
#include "KOVEX_import_c4d_Merge.h"
#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Results.h"
#include "KOVEX_import_c4d_Sorter.h"
#include "KOVEX_import_c4d_TextureFolder.h"
#include "KOVEX_import_c4d_Updater.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_Util.h"
#include "c4d_symbols.h"
#include "host/memory.h"
#include "host/plugin.h"
#include "host/resource.h"
#include "host/ui.h"
#include "host/view.h"

namespace {

constexpr Int32 kIdentifyBytes = 64;
// Below this the origin counts as unchanged (10^-6 in single precision).
constexpr Float kOriginEpsilon = 9.999999974752427e-7;
constexpr Int32 kHostCommandRefresh = 12148;

void PrintLine37() { ConsolePrintf("%s", kLine37Equals); }

}  // namespace

cController::cController() {
  ClearOutOfMemory();  // what an earlier import noted is not this one's
  // Each part needs those before it; after a failed allocation the rest stay null and the
  // import answers out of memory.
  if (!(options = HostNew<cParameters>())) return;
  if (!(file = BaseFile::Alloc())) return;
  if (!(loader = HostNew<cLoader>(file, options))) return;
  if (!(made = HostNew<cMadeElements>(options, &run))) return;
  if (!(objects = HostNew<cObjectMaker>(loader, options, &run))) return;
  if (!(layers = HostNew<cLayers>(options, &run, made))) return;
  if (!(textures = HostNew<cTextureFolder>(loader, options, &run))) return;
  if (!(materials = HostNew<cMaterials>(loader, options, &run, textures, made))) return;
  if (!(cleaner = HostNew<cCleaner>())) return;
  if (!(memory = HostNew<cMemory>(loader, options, &run, objects))) return;
  if (!(camera = HostNew<cCamera>(loader, objects, options, &run))) return;
  if (!(light = HostNew<cLight>(loader, objects, layers, textures, options, &run))) return;
  hierarchy = HostNew<cHierarchy>(loader, options, &run, objects, materials, layers, memory, light);
}

cController::~cController() {
  // Builders go first, the hierarchy first, then the services they share.
  HostDelete(hierarchy);
  HostDelete(memory);
  HostDelete(light);
  HostDelete(camera);
  HostDelete(cleaner);
  HostDelete(materials);
  HostDelete(textures);
  HostDelete(layers);
  HostDelete(objects);
  HostDelete(made);
  HostDelete(loader);  // closes the file
  HostDelete(options);
  HostDelete(earlierOptions);
  BaseObject::Free(freshLeftovers);
  BaseFile::Free(file);
  SetMousePointer(MOUSE_NORMAL);
  StatusClear();
}

Int32 cController::Import(BaseDocument* document, Bool fileGiven, Filename fileName) {
  // The parts made in the constructor, their own parts included, may have run out of memory.
  if (OutOfMemoryNoted()) return RESULT_ERR_NO_MEMORY;
  Int32 code = Step([&] { return ChooseFile(fileGiven, fileName); });
  if (code == RESULT_OK) code = Step([&] { return OpenAndIdentify(fileName); });
  if (code == RESULT_OK) code = Step([&] { return ReadInfo(fileName); });
  if (code == RESULT_OK) code = Step([&] { return RunOptionsDialog(fileGiven); });
  if (code == RESULT_OK) code = Step([&] { return LoadBody(); });
  if (code == RESULT_OK) code = Step([&] { return PrepareDocument(document); });
  if (code == RESULT_OK && options->Updating() && IsLocked(run.updateTarget))
    return Step([&] { return KeepLockedImport(); });
  if (code == RESULT_OK) code = Step([&] { return PrepareRootNull(); });
  if (code != RESULT_OK) {
    if (options->Updating()) AbandonUpdate();
    return code;
  }
  code = Step([&] {
    SetOrigin();
    return ChooseInstances();
  });
  if (code == RESULT_OK) code = Build();
  if (options->Updating()) {
    // The new file was built under a root of its own; only now does the earlier import change.
    if (code == RESULT_OK) code = Step([&] { return MergeIntoEarlierImport(); });
    if (code != RESULT_OK) {
      AbandonUpdate();
      return code;
    }
  } else {
    // What a first import built stays, also when it stopped: stamped as the import's own.
    const Int32 stamped = Step([&] {
      StampImport(run.buildRoot, NewImportNumber(run.targetDocument, run.buildRoot->GetName()));
      return RESULT_OK;
    });
    if (code == RESULT_OK) code = stamped;
  }
  if (camera && viewCamera) {
    const Int32 viewed = Step([&] {
      camera->UseAsViewCamera(viewCamera);
      return RESULT_OK;
    });
    if (code == RESULT_OK) code = viewed;
  }
  if (code != RESULT_OK) return code;
  code = Step([&] {
    NameDocument();
    return RESULT_OK;
  });
  if (options->useUndo) run.targetDocument->EndUndo();
  // The scene stands: telling the views and the user is all that is left. Where memory runs
  // out there nothing of the scene is lost, only the report is shorter.
  CatchOutOfMemory(RESULT_OK, [&] {
    Refresh();
    times.total = times.load + (GeGetTimer() - t1);
    PrintTimingReport();
    return RESULT_OK;
  });
  BaseObject::Free(freshLeftovers);
  return code;
}

Int32 cController::Settled(Int32 code) {
  // The options dialog and the file reader say themselves that memory ran out; a person's
  // cancel stays a cancel.
  if (!OutOfMemoryNoted() || code == RESULT_ERR_OPTIONS_DIALOG || code == RESULT_CANCELED ||
      code == static_cast<Int32>(FILEERROR::OUTOFMEMORY))
    return code;
  return RESULT_ERR_NO_MEMORY;
}

Int32 cController::Build() {
  t1 = GeGetTimer();  // "Total Run Time" counts from here, plus the file's load
  SetMousePointer(MOUSE_BUSY);
  Int32 code = Step([&] {
    DeriveOptionsFromFile();
    return SetupTextures();
  });
  if (code != RESULT_OK) return code;
  if ((code = Step([&] {
         SetNameSeparator();
         return BuildIndexTables();
       })) != RESULT_OK)
    return code;
  if ((code = Step([&] { return BuildHierarchy(); })) != RESULT_OK) return code;
  if ((code = Step([&] { return BuildInstances(); })) != RESULT_OK) return code;
  loader->ReleaseGeometry();  // every polygon object and instance stands: their records can go
  if ((code = Step([&] { return BuildCameras(); })) != RESULT_OK) return code;
  if ((code = Step([&] { return BuildLights(); })) != RESULT_OK) return code;
  if ((code = Step([&] {
         CleanUp();
         return Optimize();
       })) != RESULT_OK)
    return code;
  return Step([&] { return Sort(); });
}

Int32 cController::ChooseFile(Bool fileGiven, Filename& fileName) {
  const String title = GeLoadString(IDS_FILEDIALOG_TITLE);
  if (title.IsEmpty()) return RESULT_ERR_MISSING_TEXT;
  if (!fileGiven && !FileSelectLoad(fileName, title)) return RESULT_CANCELED;
  return RESULT_OK;
}

Int32 cController::OpenAndIdentify(const Filename& fileName) {
  if (!FileOpenRead(file, fileName)) return FileGetError(file);
  UChar firstBytes[kIdentifyBytes] = {};
  const Int64 read = file->ReadBytes(firstBytes, kIdentifyBytes);
  if (!cLoader::IdentifyFile(fileName, firstBytes, read)) return RESULT_ERR_NOT_KOVEX;
  return RESULT_OK;
}

Int32 cController::ReadInfo(const Filename& fileName) {
  options->fileName = fileName;
  return loader->ReadInfo();
}

Int32 cController::RunOptionsDialog(Bool fileGiven) {
  HostOwned<cDialog> dialog(HostNew<cDialog>(options, &run, loader, fileGiven));
  if (!dialog || !dialog->Made()) return RESULT_ERR_OPTIONS_DIALOG;
  const Bool confirmed = dialog->Open(-1, -1, 0, 0);
  dialog.reset();
  if (confirmed) return RESULT_OK;
  // A dialog that could not be set up or worked for want of memory is no person's cancel.
  return OutOfMemoryNoted() ? RESULT_ERR_OPTIONS_DIALOG : RESULT_CANCELED;
}

Int32 cController::LoadBody() {
  const Int32 t0 = GeGetTimer();
  SetMousePointer(MOUSE_BUSY);
  const Int32 code = loader->LoadFile();
  if (code != RESULT_OK) return code;
  if (loader->uvwCount != loader->polygonCount) return RESULT_ERR_UVW_MISMATCH;
  file->Close();
  times.load = GeGetTimer() - t0;
  return RESULT_OK;
}

Int32 cController::PrepareDocument(BaseDocument* document) {
  if (options->importMode == IMPORT_MODE_NEW_DOCUMENT) {
    HostOwned<BaseDocument> owned(BaseDocument::Alloc());  // until the document list has it
    if (!owned) return RESULT_ERR_NEW_DOCUMENT;
    owned->SetDocumentName(options->fileName.GetFile());
    InsertBaseDocument(owned.get());
    BaseDocument* doc = owned.release();
    SetActiveDocument(doc);
    run.targetDocument = doc;
    PrepareEditorView(doc);
  } else {
    // A command run without a document imports into the active one.
    run.targetDocument = document ? document : GetActiveDocument();
    if (!run.targetDocument) return RESULT_ERR_NEW_DOCUMENT;
  }
  Filename root = options->fileName.GetFile();
  root.ClearSuffix();
  rootName = root.GetString();
  PrintLine37();
  if (options->useUndo) run.targetDocument->StartUndo();
  return RESULT_OK;
}

Int32 cController::PrepareRootNull() {
  // An update needs a root; without one the import goes into the current document.
  if (options->Updating() && !run.updateTarget) options->importMode = IMPORT_MODE_CURRENT_DOCUMENT;
  return options->Updating() ? PrepareUpdateRoot() : CreateRootNull(true);
}

Int32 cController::KeepLockedImport() {
  // The lock rule (IsLocked) for the root: nothing of the import changes, its product tag included.
  run.importRoot = run.updateTarget;
  ConsolePrintString(String("Locked object kept: ") + run.updateTarget->GetName());
  ConsolePrintf("%d Object Deleted", 0);
  PrintLine37();
  if (options->useUndo) run.targetDocument->EndUndo();
  return RESULT_OK;
}

Int32 cController::PrepareUpdateRoot() {
  // The earlier import is only read until the merge: the update builds under a root of its
  // own, outside the document, exactly as a first import would.
  run.earlierRoot = run.updateTarget;
  earlierOptions = HostNew<cParameters>(*options);
  if (!earlierOptions) return RESULT_ERR_NO_MEMORY;
  earlierPlacement = Vector();
  if (BaseTag* tag = run.earlierRoot->GetTag(ID_TAG_KOVEX)) {
    ReadOptionsFromTag(tag, earlierOptions);
    // Where the earlier import put the root: its stored origin (zero when it did not move).
    const BaseContainer* data = tag->GetDataInstance();
    const Vector stored(data->GetFloat(KTAG_ORIGIN_X), data->GetFloat(KTAG_ORIGIN_Y), data->GetFloat(KTAG_ORIGIN_Z));
    // A damaged origin: the file's own after a move to the origin (this file's is the best
    // guess), else zero.
    earlierPlacement = IsFinite(stored) ? stored : earlierOptions->moveToOrigin ? loader->origin : Vector();
  }
  // The undo step of the whole update is the earlier import as it stands now: recorded before
  // anything is built, it also takes a failed update back.
  if (options->useUndo) earlierRecorded = AddUndoChange(run.targetDocument, run.earlierRoot);
  return CreateRootNull(false);
}

Int32 cController::CreateRootNull(Bool inDocument) {
  BaseDocument* doc = run.targetDocument;
  if (inDocument && !doc->GetFirstObject()) doc->SetDocumentName(options->fileName.GetFile());
  HostOwned<BaseObject> root(BaseObject::Alloc(Onull));  // until the document or the update has it
  if (!root) return RESULT_ERR_ROOT_NULL;
  root->SetName(inDocument ? rootName : run.earlierRoot->GetName());
  if (!root->MakeTag(ID_TAG_KOVEX)) return RESULT_ERR_PRODUCT_TAG;
  run.buildRoot = root.release();
  run.origin = Vector();
  run.storedMoveToOrigin = false;
  if (!inDocument) return RESULT_OK;  // the update's fresh root, freed by the merge
  run.importRoot = run.buildRoot;
  doc->InsertObject(run.buildRoot, nullptr, nullptr);
  if (options->useUndo) AddUndoNew(doc, run.buildRoot);
  return RESULT_OK;
}

void cController::SetOrigin() {
  run.previousOrigin = run.origin;
  run.originDelta = loader->origin - run.previousOrigin;
  run.origin = loader->origin;
  if (!run.storedMoveToOrigin && !options->moveToOrigin)
    run.origin = Vector();
  else
    run.shiftOrigin = run.originDelta.GetLength() > kOriginEpsilon;

  BaseDocument* doc = run.targetDocument;
  BaseTag* tag = run.buildRoot->GetTag(ID_TAG_KOVEX);
  if (options->UndoWhileBuilding()) AddUndoChange(doc, run.buildRoot);
  WriteOptionsToTag(tag, options, loader, run.origin);
  if (options->UndoWhileBuilding() && tag) AddUndoChange(doc, tag);
}

Int32 cController::ChooseInstances() {
  if (!options->importInstances) return RESULT_OK;
  if (!memory) {
    options->importInstances = false;  // no index tables: the import goes on without instances
    return RESULT_OK;
  }
  const Int32 code = memory->CollectInstances();
  if (code != RESULT_OK) return code;
  if (memory->instanceEntryCount == 0) return RESULT_OK;
  HostOwned<cDlgInstance> dialog(HostNew<cDlgInstance>(memory));
  if (!dialog) return RESULT_ERR_INSTANCE_DIALOG;
  const Bool confirmed = dialog->Open(-1, -1, 0, 0);
  dialog.reset();
  // A dialog that could not be set up or worked for want of memory is no person's cancel.
  if (OutOfMemoryNoted()) return RESULT_ERR_NO_MEMORY;
  if (!confirmed || memory->chosenCount == 0) {
    options->importInstances = false;  // the import goes on without instances
    return RESULT_OK;
  }
  if (memory->BuildInstanceTable() == RESULT_OK) return RESULT_OK;
  return OutOfMemoryNoted() ? RESULT_ERR_NO_MEMORY : RESULT_ERR_INSTANCE_TABLE;
}

void cController::DeriveOptionsFromFile() {
  if (loader->version < FILE_VERSION_250) options->groupByElementName = false;
  if (loader->uvwCount == 0) options->createUvwTags = false;
  if (loader->fileCounts[COUNT_NORMALS] == 0) options->importNormals = false;
  options->mergeByGroup = false;
  if (!options->importMaterials) {
    options->createMaterials = false;
    options->mergeByGroup = true;
  }
  run.materialPlacement = options->materialPlacement;
  if (!options->groupByShader)
    run.materialPlacement = 1;
  else if (run.materialPlacement == 0)
    options->removeEmptyPolygons = true;
}

Int32 cController::SetupTextures() {
  if (!materials || !textures) return RESULT_ERR_NO_MEMORY;
  if (const Int32 code = materials->Setup(); code != RESULT_OK) return code;
  options->option12106 = false;
  options->importNormals = false;
  return RESULT_OK;
}

void cController::SetNameSeparator() {
  if (options->separator.IsEmpty()) options->separator = String(kDefaultSeparator);
  const String blank = options->separatorSpaces ? String(" ") : String("");
  options->nameSeparator = blank + options->separator + blank;
}

Int32 cController::BuildIndexTables() {
  if (!memory) return RESULT_ERR_NO_MEMORY;
  const Int32 t2 = GeGetTimer();
  Int32 code = memory->BuildElementPolygons();
  if (code == RESULT_OK && options->groupByShader) {
    code = memory->BuildShaderPolygons();
    if (code == RESULT_OK && options->groupByStory) code = memory->CountStoryShaderPolygons();
    if (code == RESULT_OK && options->groupByClass) code = memory->CountClassShaderPolygons();
  }
  if (code != RESULT_OK) return code;
  // The index tables of the elements are made: what they did not take of the bytes the reader
  // held for them goes back.
  loader->allowance.Unreserve();
  times.matrix = GeGetTimer() - t2;
  times.prepare = times.matrix;
  return RESULT_OK;
}

Int32 cController::MergeIntoEarlierImport() {
  const Int32 t = GeGetTimer();
  StatusSetText(GeLoadString(IDS_STATUS_REMOVE_OLD));
  BaseObject* fresh = run.buildRoot;
  // The fresh tree carries the earlier import's number (a new one for an import made before
  // numbers), so that the update's objects are told from those of other imports.
  UInt64 number = ImportNumberOf(ImportSelfOf(run.earlierRoot));
  if (number == 0) number = NewImportNumber(run.targetDocument, run.earlierRoot->GetName());
  StampImport(fresh, number);
  cParameters after(*options);
  ReadOptionsFromTag(fresh->GetTag(ID_TAG_KOVEX), &after);
  cMerge merge(earlierOptions ? *earlierOptions : after, after, earlierPlacement);
  Int32 code = merge.Plan(run.earlierRoot, fresh);
  for (BaseObject* op : merge.PhongToBreakAgain())
    if (code == RESULT_OK && hierarchy && !hierarchy->BreakPhongAgain(op)) code = RESULT_ERR_PHONG;
  StatusClear();
  if ((code = Settled(code)) != RESULT_OK) return code;

  if (viewCamera) viewCamera = merge.Final(viewCamera);
  merge.Commit();
  freshLeftovers = fresh;  // freed with the import's other work data, once the scene stands
  run.buildRoot = nullptr;
  run.importRoot = run.earlierRoot;  // what was built now stands under the earlier root
  if (options->useUndo && made) made->RecordUndo();
  ConsolePrintf("%d Object Deleted", static_cast<int>(merge.RemovedCount()));
  PrintLine37();
  times.prepare += GeGetTimer() - t;
  return RESULT_OK;
}

void cController::AbandonUpdate() {
  // Nothing of the document changed but what the builders added to it: that goes again.
  if (run.earlierRoot) {
    BaseObject::Free(run.buildRoot);  // the fresh root, unless the merge took it
    run.importRoot = run.earlierRoot;
  }
  if (made) made->RemoveAll();
  if (!options->useUndo || !run.targetDocument) return;
  // The earlier import's copy gives it back as it was; without one nothing else is in the group.
  if (earlierRecorded)
    run.targetDocument->DoUndo();
  else
    run.targetDocument->EndUndo();
}

Int32 cController::BuildHierarchy() {
  const Int32 t = GeGetTimer();
  run.instancePass = false;
  run.shaderGroupPass = options->groupByShader;
  StatusSetText(GeLoadString(IDS_STATUS_HIERARCHY));
  const Int32 code = hierarchy ? hierarchy->Build() : RESULT_ERR_NO_MEMORY;
  StatusClear();
  times.polygons = GeGetTimer() - t;
  return code;
}

Int32 cController::BuildInstances() {
  const Int32 t = GeGetTimer();
  Int32 code = RESULT_OK;
  if (options->importInstances) {
    run.instancePass = true;
    run.shaderGroupPass = false;
    run.materialPlacement = 1;
    code = hierarchy ? hierarchy->CreateInstances() : RESULT_ERR_NO_MEMORY;
  }
  times.objects = GeGetTimer() - t;
  run.instancePass = false;
  return code;
}

Int32 cController::BuildCameras() {
  const Int32 t = GeGetTimer();
  const Int32 code = camera->CreateCameras();
  viewCamera = camera->ViewCamera();
  times.cameras = GeGetTimer() - t;
  return code;
}

Int32 cController::BuildLights() {
  const Int32 t = GeGetTimer();
  const Int32 code = light ? light->CreateLights() : RESULT_ERR_NO_MEMORY;
  times.lights = GeGetTimer() - t;
  return code;
}

void cController::CleanUp() {
  const Int32 t = GeGetTimer();
  StatusSetText(GeLoadString(IDS_STATUS_CLEANUP));
  if (cleaner) cleaner->RemoveEmptyObjects(run.buildRoot, true, false, false);
  StatusClear();
  times.clean = GeGetTimer() - t;
}

Int32 cController::Optimize() {
  const Int32 t = GeGetTimer();
  Int32 code = RESULT_OK;
  if (options->optimize || options->untriangulate) {
    code = hierarchy ? hierarchy->Optimize(run.buildRoot, cleaner ? cleaner->keptPolygons : 0)
                     : RESULT_ERR_NO_MEMORY;
  }
  times.optimize = GeGetTimer() - t;
  return code;
}

Int32 cController::Sort() {
  const Int32 t = GeGetTimer();
  StatusSetText(GeLoadString(IDS_STATUS_SORT));
  if (options->sortHierarchy) {
    PrintLine37();
    ConsolePrintf("Sorting....");
    PrintLine37();
    cSorter sorter(run.targetDocument, options->sortOnlyNewNulls);
    const Int32 code = sorter.SortHierarchy(run.buildRoot);
    if (code != RESULT_OK) {
      StatusClear();
      return code;
    }
  }
  if (cleaner) cleaner->RemoveImportTags(run.buildRoot);
  StatusClear();
  times.sort = GeGetTimer() - t;
  return RESULT_OK;
}

void cController::Refresh() {
  const Int32 t = GeGetTimer();
  BaseDocument* doc = run.targetDocument;
  StatusSetText(GeLoadString(IDS_STATUS_REFRESH));
  doc->Message(MSG_UPDATE);
  EventAdd();
  if (!options->Updating()) {
    PrepareEditorView(doc);
    BaseDraw* view = doc->GetActiveBaseDraw();
    if (view && !view->IsViewUpToDate()) {
      DrawViews(DRAWFLAGS::FORCEFULLREDRAW, view);
      CallCommand(kHostCommandRefresh);
      view->Message(MSG_UPDATE);
    }
  }
  StatusClear();
  times.refresh = GeGetTimer() - t;
}

void cController::NameDocument() {
  if (options->Updating()) return;
  BaseDocument* doc = run.targetDocument;
  Filename name = doc->GetDocumentName();
  if (name.CheckSuffix(String("KOVEX")) || !doc->GetDocumentPath().IsPopulated()) {
    name.ClearSuffix();
    doc->SetDocumentName(name);
  }
}

String cController::SecondsText(Int32 milliseconds) {
  return String::FloatToString(static_cast<Float>(milliseconds) * 0.001, -1, 3, ' ');
}

void cController::PrintTimingReport() const {
  const struct {
    const char* label;
    Int32 value;
  } rows[] = {
      {"File Load Time:         ", times.load},     {"Prepare File Time:      ", times.prepare},
      {"Matrix Create Time:     ", times.matrix},   {"Polygons Create Time:   ", times.polygons},
      {"Objects Create Time:    ", times.objects},  {"Lights Create Time:     ", times.lights},
      {"Cameras Create Time:    ", times.cameras},  {"Hierarchy Clean Time:   ", times.clean},
      {"Optimizing Time:        ", times.optimize}, {"Sort Time:              ", times.sort},
      {"Refresh Time:           ", times.refresh},  {"Total Run Time:         ", times.total},
  };
  PrintLine37();
  for (const auto& row : rows) ConsolePrintString(String(row.label) + SecondsText(row.value) + String(" seconds"));
  PrintLine37();
}

Int32 cController::MessageIdForCode(Int32 code) {
  if (code >= -8 && code <= -1) return IDS_FILEERR_OPEN + (-code - 1);
  switch (code) {
    case -100: return IDS_FILEERR_WRONG_VALUE;
    case -102: return IDS_FILEERR_CHUNK_NUMBER;
    case -103: return IDS_FILEERR_VALUE_NO_CHUNK;
    case -104: return IDS_FILEERR_FILE_END;
    case -105: return IDS_FILEERR_UNKNOWN_VALUE;
    default: return code;
  }
}

Bool cController::ShowImportError(Int32 code) {
  ShowWarning(GeLoadString(MessageIdForCode(code)));
  if (code == RESULT_ERR_VERSION_UNKNOWN) {
    UpdateInfo info;
    CheckForUpdate(info);
  }
  return true;
}
