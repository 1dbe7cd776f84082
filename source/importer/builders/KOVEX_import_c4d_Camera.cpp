/*
 * Builds the cameras of an import. CreateCameras finds or makes the cameras group under the run's
 * build root. CreateOneCamera then places each camera under that group, or under its camera set's
 * null, with a target null and a target tag. SetupCamera sets the position, the roll and a focal
 * length taken from the field of view. A camera with the view camera's name is kept in viewCamera.
 * UseAsViewCamera sets a camera as the active view's scene camera only when that view has no
 * camera link and its camera lock reads 0.
 */
#include "KOVEX_import_c4d_Camera.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_MarkerTags.h"
#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "c4d_symbols.h"
#include "host/memory.h"
#include "host/resource.h"
#include "host/ui.h"
#include "host/view.h"

namespace {

constexpr Int32 kCameraProjection = 1001;  // 0: perspective
constexpr Int32 kCameraFocus = 500;
constexpr Int32 kCameraAperture = 1006;
// Used both as the aperture stored on the camera and as the width FocalLength divides, so the two
// agree.
constexpr Float kFilmWidth = 36.0;
const char* const kViewCameraName = "ACCamera_0";

}  // namespace

cCamera::cCamera(cLoader* loader_, cObjectMaker* objects_, cParameters* options_, cImportRun* run_)
    : objects(objects_), options(options_), run(run_), loader(loader_) {}

// For example, a field of view of π/2 gives 36 / (2 × tan(π/4)) = 18, and π/3 gives about 31.18.
Float cCamera::FocalLength(Float fieldOfView) { return kFilmWidth / (2.0 * std::tan(fieldOfView / 2.0)); }

// Only a field of view strictly between 0 and 180 degrees has a positive, finite focal length.
Bool cCamera::HasFocalLength(Float fieldOfView) { return fieldOfView > 0.0 && fieldOfView < std::numbers::pi; }

Int32 cCamera::CreateCameras() {
  // With the option off or no cameras in the file, nothing is created, not even the group.
  if (!options->importCameras || loader->cameraCount <= 0) return RESULT_OK;
  StatusSetText(GeLoadString(IDS_STATUS_CAMERAS));
  const String groupName = GeLoadString(IDS_GROUP_CAMERAS);
  if (groupName.IsEmpty()) return RESULT_ERR_MISSING_TEXT;
  BaseObject* group = objects->FindOrCreateNull(groupName, run->buildRoot);
  if (!group) return RESULT_ERR_CAMERA_GROUP;
  if (const Int32 code = AddSortTag(group, true); code != RESULT_OK) return code;

  // Last to first: each camera goes first under its parent, so the result keeps the file order.
  for (Int32 index = loader->cameraCount - 1, done = 0; index >= 0; --index, ++done) {
    if (const Int32 code = CreateOneCamera(group, index); code != RESULT_OK) return code;
    if (CheckUserCancel()) return RESULT_CANCELED;
    SetProgress(done, loader->cameraCount);
  }
  StatusClear();
  StatusReset();
  return RESULT_OK;
}

Int32 cCamera::CreateOneCamera(BaseObject* group, Int32 index) {
  const CameraRecord& record = loader->cameras[index];
  BaseObject* parent = group;
  // A negative set index means the camera belongs to no set and goes straight under the group.
  if (record.cameraSetIndex >= 0) {
    // The reader has checked the set index against the set count.
    parent = objects->ReuseOrCreateNull(loader->cameraSets[record.cameraSetIndex], group);
    if (!parent) return RESULT_ERR_GROUP_NULL;
  }
  String name = record.name;
  // From FILE_VERSION_220 on, a nonzero camera number is appended after the separator. For
  // example, Cam with number 3 becomes Cam, the separator, then 3.
  if (loader->version >= FILE_VERSION_220 && record.cameraNumber != 0)
    name = name + options->nameSeparator + String::IntToString(record.cameraNumber);
  // If any step returns before InsertFirst, the camera is freed here. release() hands it to the
  // document only after it is inserted.
  HostOwned<BaseObject> camera(BaseObject::Alloc(Ocamera));  // until the document has it
  if (!camera) return RESULT_ERR_CAMERA_OBJECT;
  camera->SetName(name);
  const UInt64 key = CameraKey(record);
  SetImportKey(camera.get(), key);

  BaseObject* targetNull = objects->CreateNullAt(objects->TargetName(name), parent, record.target);
  if (!targetNull) return RESULT_ERR_TARGET_NULL;
  // The target's key is derived from the camera's key.
  SetImportKey(targetNull, TargetKey(key));
  SetupCamera(camera.get(), index);
  objects->InsertFirst(camera.get(), parent);
  BaseObject* inserted = camera.release();
  // The tag is added after insertion, so if it fails the camera stays in the document.
  if (const Int32 code = AddTargetTag(inserted, targetNull); code != RESULT_OK) return code;
  // Only an exact name match counts. With several matches, the one handled last, which is the
  // lowest index, is kept.
  if (StrEqual(record.name, String(kViewCameraName))) viewCamera = inserted;
  return RESULT_OK;
}

void cCamera::SetupCamera(BaseObject* camera, Int32 index) {
  const CameraRecord& record = loader->cameras[index];
  // With moveToOrigin, the camera is shifted by the same loader origin as the rest of the import.
  camera->SetRelPos(options->moveToOrigin ? record.position - loader->origin : record.position);
  // Only the roll is set, negated about Z.
  camera->SetRelRot(Vector(0.0, 0.0, -record.roll));
  BaseContainer* data = camera->GetDataInstance();
  data->SetInt32(kCameraProjection, 0);
  if (HasFocalLength(record.fieldOfView)) {
    data->SetFloat(kCameraFocus, FocalLength(record.fieldOfView));
  } else {
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%g", record.fieldOfView * 180.0 / std::numbers::pi);
    ConsolePrintString(String("Warning: Camera ") + camera->GetName() + String(": field of view ") + String(degrees) +
                       String(" degrees is not between 0 and 180, the default focal length is kept"));
  }
  data->SetFloat(kCameraAperture, kFilmWidth);
}

void cCamera::UseAsViewCamera(BaseObject* camera) {
  BaseDocument* doc = GetActiveDocument();
  BaseDraw* view = doc ? doc->GetActiveBaseDraw() : nullptr;
  // A view that already links a camera is left as it is.
  if (!view || view->HasCameraLink()) return;
  GeData lock;
  if (!view->GetParameter(DescID(BASEDRAW_VIEW_CAMERA_LOCK), lock, DESCFLAGS_GET::NONE)) return;
  // The camera is set only when the lock parameter reads as an Int32 0. A value of any other type
  // also leaves the view unchanged.
  if (lock.GetType() == DA_LONG && lock.GetInt32() == 0) view->SetSceneCamera(camera, false);
}
