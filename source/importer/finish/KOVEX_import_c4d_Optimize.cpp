/*
 * Drives the host's modeling commands for imported meshes. Run walks the hierarchy post-order and,
 * for each polygon object, untriangulates and optimises it as cParameters asks, with progress and
 * cancel checks along the way. WeldPoints, ApplyPhong, RebreakPhong and NormalsCommand are
 * single-object steps for other code, such as cPolygon::RunNormalsCommand. Every command goes
 * through Send, which targets run->targetDocument, so run must hold the document before any call.
 * Run sets total but does not reset done.
 */
#include "KOVEX_import_c4d_Optimize.h"

#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Polygon.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "c4d_symbols.h"
#include "host/container.h"
#include "host/modeling.h"
#include "host/resource.h"
#include "host/ui.h"

namespace {

// Progress and the cancel question come once every this many objects.
constexpr Int32 kProgressStep = 10;

// Prints the label followed by point count / polygon count.
void PrintCounts(const char* label, BaseObject* op) {
  ConsolePrintf("%s%d / %d", label, op->GetTagDataCount(Tpoint), op->GetTagDataCount(Tpolygon));
}

}  // namespace

cOptimize::cOptimize(cParameters* options, cImportRun* run) : options(options), run(run) {}

// On failure the object gets no message; on success MSG_POINTS_CHANGED tells it its points
// changed, then EventAdd.
Bool cOptimize::Send(Int32 command, BaseObject* op, BaseContainer* settings) {
  ModelingCommandData data;
  data.doc = run->targetDocument;
  data.op = op;
  data.bc = settings;
  if (!SendModelingCommand(command, data)) return false;
  op->Message(MSG_POINTS_CHANGED);
  EventAdd();
  return true;
}

Int32 cOptimize::Run(BaseObject* root, Int32 objectTotal) {
  total = objectTotal;
  ConsolePrintf("%s", kLine37Equals);
  ConsolePrintf("Optimizing");
  ConsolePrintf("%s", kLine37Equals);
  StatusSetText(GeLoadString(IDS_STATUS_OPTIMIZE));
  // A null root reports success without walking.
  const Int32 code = root ? Walk(root) : RESULT_OK;
  StatusClear();
  StatusReset();
  return code;
}

Int32 cOptimize::Walk(BaseObject* op) {
  for (BaseObject* child = op->GetDown(); child;) {
    BaseObject* next = child->GetNext();  // fetched first: the visit may change the tree
    // The first non-OK code from a child stops the whole walk, leaving later siblings and the
    // parent untouched.
    if (const Int32 code = Walk(child); code != RESULT_OK) return code;
    child = next;
  }
  // Non-polygon objects are neither optimised nor counted toward progress.
  if (!op->IsInstanceOf(Opolygon)) return RESULT_OK;
  if (const Int32 code = OptimizeObject(op); code != RESULT_OK) return code;
  // Checked before done grows, so progress and the cancel question come at the 1st, 11th, 21st
  // polygon object (done 0, 10, 20).
  if (done % kProgressStep == 0) {
    SetProgress(done, total);
    // A cancel returns after this object was already optimised, without counting it.
    if (CheckUserCancel()) return RESULT_CANCELED;
  }
  ++done;
  return RESULT_OK;
}

Int32 cOptimize::OptimizeObject(BaseObject* op) {
  ConsolePrintf("%s", kLine40Dashes);
  ConsolePrintString(op->GetName());
  PrintCounts("Original:  Point / Polygon Number:   ", op);
  // Untriangulation runs before the weld; a failed command returns RESULT_ERR_OPTIMIZE and skips
  // the second count line.
  if (options->untriangulate && !Untriangulate(op)) return RESULT_ERR_OPTIMIZE;
  if (options->optimize && !WeldPoints(op, false)) return RESULT_ERR_OPTIMIZE;
  PrintCounts("Optimized: Point / Polygon Number:   ", op);
  return RESULT_OK;
}

Bool cOptimize::Untriangulate(BaseObject* op) {
  BaseContainer settings;
  settings.SetBool(MDATA_UNTRIANGULATE_NGONS, options->untriangulateNgons);
  settings.SetBool(MDATA_UNTRIANGULATE_ANGLE, options->untriangulateUseAngle);
  settings.SetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, options->untriangulateAngle);
  return Send(MCOMMAND_UNTRIANGULATE, op, &settings);
}

Bool cOptimize::WeldPoints(BaseObject* op, Bool forced) {
  // A new object only joins identical corners; the pass uses the dialog's settings.
  BaseContainer settings;
  settings.SetBool(MDATA_OPTIMIZE_POINTS, forced ? true : options->optimizePoints);
  settings.SetBool(MDATA_OPTIMIZE_UNUSEDPOINTS, forced ? true : options->optimizeUnusedPoints);
  settings.SetBool(MDATA_OPTIMIZE_POLYGONS, forced ? false : options->optimizePolygons);
  settings.SetFloat(MDATA_OPTIMIZE_TOLERANCE, forced ? 0.0 : options->optimizeTolerance);
  return Send(MCOMMAND_OPTIMIZE, op, &settings);
}

Bool cOptimize::ApplyPhong(BaseObject* op) {
  // A phong tag that could not be made is a failure too, not a silently flat object; only
  // memory can keep it from being made.
  if (!op->SetPhong(true, true, options->phongAngle)) return false;
  // Breaking edges is optional; without breakPhong the phong tag alone counts as success.
  return !options->breakPhong || Send(MCOMMAND_BREAKPHONG, op, nullptr);
}

Bool cOptimize::RebreakPhong(BaseObject* op) {
  // Broken edges belong to the geometry they were found on; the user's angle stays.
  if (!options->phong || !options->breakPhong || !op->GetTag(Tphong)) return true;
  // Reached only with phong and breaking on and a phong tag present; every other case succeeds
  // without a command.
  return Send(MCOMMAND_BREAKPHONG, op, nullptr);
}

Bool cOptimize::NormalsCommand(BaseObject* op) { return Send(MCOMMAND_ALIGNNORMALS, op, nullptr); }

Int32 cPolygon::RunNormalsCommand(BaseObject* op) {
  // With the option off, the command is skipped and the result is OK.
  if (!options->runNormalsCommand || optimiser->NormalsCommand(op)) return RESULT_OK;
  return RESULT_ERR_NORMALS;
}
