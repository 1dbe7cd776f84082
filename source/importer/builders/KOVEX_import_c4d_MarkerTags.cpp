/*
 * Adds the target, NoSort and NoUpdate tags to objects and switches objects off in the editor or
 * the render. Of these helpers only the target tag reports a failure.
 */
#include "KOVEX_import_c4d_MarkerTags.h"

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Results.h"
#include "KOVEX_import_c4d_Tags.h"
#include "Zenkit_OutOfMemory.h"

Int32 AddTargetTag(BaseObject* op, BaseObject* target) {
  BaseTag* tag = op->MakeTag(Ttargetexpression);
  if (!tag) return RESULT_ERR_TARGET_TAG;
  tag->GetDataInstance()->SetLink(ID_TARGET_TAG_LINK, target);
  return RESULT_OK;
}

Int32 AddSortTag(BaseObject* op, Bool value) {
  // A null op or an existing NoSort tag is left alone. A MakeTag that fails is not reported
  // either: the answer stays 0.
  if (!op || op->GetTag(ID_TAG_SORT)) return RESULT_OK;
  if (BaseTag* tag = op->MakeTag(ID_TAG_SORT)) tag->GetDataInstance()->SetBool(NOSORT_CHILDREN, value);
  return RESULT_OK;
}

Int32 AddNoUpdateTag(BaseObject* op) {
  if (op && !op->GetTag(ID_TAG_UPDATE)) op->MakeTag(ID_TAG_UPDATE);
  return RESULT_OK;
}

void HideObject(BaseObject* op, Bool editor, Bool render) {
  if (!op) return;
  // Each mode is written only where it is not already off.
  if (editor && op->GetEditorMode() != MODE::OFF) op->SetEditorMode(MODE::OFF);
  if (render && op->GetRenderMode() != MODE::OFF) op->SetRenderMode(MODE::OFF);
}
