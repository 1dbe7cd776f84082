// One import, from the choice of the file to the timing report. The controller owns the file,
// the reader, the options and the scene builders for the length of the import, runs the steps
// in a fixed order and stops at the first step that answers a non-zero result code.
#pragma once
#include <utility>

#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_OutOfMemory.h"
#include "host/file.h"
#include "host/scene.h"
#include "host/string.h"

class cCamera;
class cCleaner;
class cHierarchy;
class cLayers;
class cLight;
class cLoader;
class cMadeElements;
class cMaterials;
class cMemory;
class cObjectMaker;
class cParameters;
class cTextureFolder;
class BaseTag;

// Measured times of one import, in milliseconds.
struct ImportTimes {
  Int32 load = 0;
  Int32 prepare = 0;
  Int32 matrix = 0;
  Int32 polygons = 0;
  Int32 objects = 0;
  Int32 lights = 0;
  Int32 cameras = 0;
  Int32 clean = 0;
  Int32 optimize = 0;
  Int32 sort = 0;
  Int32 refresh = 0;
  Int32 total = 0;
};

class cController {
 public:
  cController();
  ~cController();
  cController(const cController&) = delete;
  cController& operator=(const cController&) = delete;

  // The result code: 0 success, negative a host file error, else an import error or 14001
  // for a cancel. With fileGiven false the user chooses the file.
  Int32 Import(BaseDocument* document, Bool fileGiven, Filename fileName);
  // Shows the code's text in a warning box; after 10007 the update check follows.
  static Bool ShowImportError(Int32 code);

  // The result code's resource string id: host file errors map to 10800 to 10812, any other
  // code is its own id.
  static Int32 MessageIdForCode(Int32 code);
  // The report's value text: milliseconds as seconds with at most three decimals.
  static String SecondsText(Int32 milliseconds);

  cParameters* Options() const { return options; }
  const cImportRun& Run() const { return run; }
  cLoader* Loader() const { return loader; }
  const ImportTimes& Times() const { return times; }

 private:
  // The step's code, or the out-of-memory result when an allocation failed on the way.
  static Int32 Settled(Int32 code);
  // Runs one step: its code settled, or the out-of-memory result where it ran out of memory
  // (std::bad_alloc), whatever it had done so far staying for the import's end to handle.
  template <typename F>
  Int32 Step(F&& step) {
    return Settled(CatchOutOfMemory(RESULT_ERR_NO_MEMORY, std::forward<F>(step)));
  }
  Int32 ChooseFile(Bool fileGiven, Filename& fileName);
  Int32 OpenAndIdentify(const Filename& fileName);
  Int32 ReadInfo(const Filename& fileName);
  Int32 RunOptionsDialog(Bool fileGiven);
  Int32 LoadBody();
  Int32 PrepareDocument(BaseDocument* document);
  Int32 PrepareRootNull();
  // An update of an import whose root the user locked: it ends here, the document unchanged.
  Int32 KeepLockedImport();
  Int32 PrepareUpdateRoot();
  Int32 CreateRootNull(Bool inDocument);
  void SetOrigin();
  Int32 ChooseInstances();
  // Steps 12 to 24: the scene built under the builders' root.
  Int32 Build();
  void DeriveOptionsFromFile();
  Int32 SetupTextures();
  void SetNameSeparator();
  Int32 BuildIndexTables();
  // Update: the fresh tree merged into the earlier import, or 0 changes when it cannot be.
  Int32 MergeIntoEarlierImport();
  // Update that failed or was cancelled: the document as it was before.
  void AbandonUpdate();
  Int32 BuildHierarchy();
  Int32 BuildInstances();
  Int32 BuildCameras();
  Int32 BuildLights();
  void CleanUp();
  Int32 Optimize();
  Int32 Sort();
  void Refresh();
  void NameDocument();
  void PrintTimingReport() const;

  // Owned, in the order of their construction: options, file, reader, the services the
  // builders share (made elements, objects, layers, texture folder, materials), then the
  // builders of the scene (cleaner, index tables, cameras, lights, hierarchy).
  BaseFile* file = nullptr;
  cLoader* loader = nullptr;
  cParameters* options = nullptr;
  cMadeElements* made = nullptr;
  cObjectMaker* objects = nullptr;
  cLayers* layers = nullptr;
  cTextureFolder* textures = nullptr;
  cMaterials* materials = nullptr;
  cCleaner* cleaner = nullptr;
  cMemory* memory = nullptr;
  cCamera* camera = nullptr;
  cLight* light = nullptr;  // built by the lights work; null until then
  cHierarchy* hierarchy = nullptr;

  String rootName;
  // The run's document, roots and passes, apart from the options.
  cImportRun run;
  // Update: the options the earlier import kept and where it put its root.
  cParameters* earlierOptions = nullptr;  // owned
  Vector earlierPlacement;
  Bool earlierRecorded = false;  // the earlier import's undo step is in the open group
  BaseObject* freshLeftovers = nullptr;  // what the merge left of the update's own tree; owned
  BaseObject* viewCamera = nullptr;  // the camera the editor view is to look through
  ImportTimes times;
  Int32 t1 = 0;  // start of the measured building phase
};
