// Cameras: one host camera per camera record, looking at a target null, grouped under one null
// and inside it under one null per camera set; ArchiCAD's current view becomes the view camera.
#pragma once
#include "host/scene.h"

class cLoader;
class cObjectMaker;
class cParameters;
struct cImportRun;

class cCamera {
 public:
  cCamera(cLoader* loader, cObjectMaker* objects, cParameters* options, cImportRun* run);
  cCamera(const cCamera&) = delete;
  cCamera& operator=(const cCamera&) = delete;

  // 0, or the first error code; cameras made before an error stay in the document.
  Int32 CreateCameras();

  Int32 CreateOneCamera(BaseObject* group, Int32 index);
  // Places the camera and sets its lens from the record.
  void SetupCamera(BaseObject* camera, Int32 index);
  // Has the active editor view look through the camera, unless the view has a camera already
  // or the user locked it.
  static void UseAsViewCamera(BaseObject* camera);
  // The camera of the file's view ("ACCamera_0") once the cameras are built; null when none.
  BaseObject* ViewCamera() const { return viewCamera; }

  // The focal length that gives this horizontal field of view on a 36 mm wide film.
  static Float FocalLength(Float fieldOfView);
  // False for a field of view (radians) outside (0, pi) or not a number: no focal length fits.
  static Bool HasFocalLength(Float fieldOfView);

 private:
  cObjectMaker* objects;
  cParameters* options;
  cImportRun* run = nullptr;  // not owned
  cLoader* loader;
  BaseObject* viewCamera = nullptr;
};
