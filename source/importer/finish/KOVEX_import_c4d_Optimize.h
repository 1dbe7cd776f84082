// Mesh clean-up through the host's modeling commands: the point weld, normals and phong of each
// new polygon object, and the optimisation pass over the finished hierarchy.
#pragma once
#include "host/scene.h"

class cParameters;
struct cImportRun;

class cOptimize {
 public:
  explicit cOptimize(cParameters* options, cImportRun* run);
  ~cOptimize() = default;
  cOptimize(const cOptimize&) = delete;
  cOptimize& operator=(const cOptimize&) = delete;

  // Untriangulates and optimises every polygon object under root, children before their
  // parent, with the dialog's settings. total is the progress bar's 100 %. 0, 10040 for a
  // failed command or 14001 for a cancel.
  Int32 Run(BaseObject* root, Int32 total);
  // Merges identical points and drops unused ones (forced), or runs the dialog's optimise
  // settings; true when the command succeeded.
  Bool WeldPoints(BaseObject* op, Bool forced);
  // Phong with the dialog's angle, then the phong edges broken when chosen.
  Bool ApplyPhong(BaseObject* op);
  // Breaks the phong edges of an object again at its own phong tag's angle (an update keeps
  // the angle a user set there).
  Bool RebreakPhong(BaseObject* op);
  // The host's align-normals command.
  Bool NormalsCommand(BaseObject* op);

  cParameters* options = nullptr;  // borrowed
  cImportRun* run = nullptr;  // not owned
  Int32 total = 0;
  Int32 done = 0;

 private:
  Int32 Walk(BaseObject* op);
  Int32 OptimizeObject(BaseObject* op);
  Bool Untriangulate(BaseObject* op);
  // Sends the command and, on success, message 7 and EventAdd.
  Bool Send(Int32 command, BaseObject* op, BaseContainer* settings);
};
