// Editor views of a document: the active view, its redraw and the host's view preparation.
//
// Host choices made here:
// - A document has no view until PrepareEditorView gives it one; from then on
//   GetActiveBaseDraw answers that view (one per document, freed with the host).
// - IsViewUpToDate always answers false headless, so callers take their redraw path.
// - DrawViews draws nothing; it is recorded in the transcript (kind Redraw, value = flags).
#pragma once
#include "host/scene.h"

// Parameter of a view: 0 lets a scene camera become the view's camera.
constexpr Int32 BASEDRAW_VIEW_CAMERA_LOCK = 1018;

enum class DRAWFLAGS : Int32 { NONE = 0, FORCEFULLREDRAW = 4 };

class BaseDraw : public BaseList2D {
 public:
  BaseDraw();
  // The view state query: false means the view must be redrawn.
  Bool IsViewUpToDate() const { return false; }
  // True when the view looks through a scene camera.
  Bool HasCameraLink() const { return camera_ != 0; }
  BaseObject* GetSceneCamera() const;
  void SetSceneCamera(BaseObject* camera, Bool animate = false);

 private:
  UInt64 camera_ = 0;  // weak link id of the camera
};

// Gives the document an active view when it has none.
void PrepareEditorView(BaseDocument* doc);
// Redraws the view (or every view when null); recorded headless.
Bool DrawViews(DRAWFLAGS flags, BaseDraw* view = nullptr);
