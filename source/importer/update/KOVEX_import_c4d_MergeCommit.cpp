#include "KOVEX_import_c4d_MergeCommit.h"

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_MergePlan.h"
#include "KOVEX_import_c4d_TreeWalk.h"
#include "Zenkit_Console.h"
#include "host/container.h"
#include "host/material.h"

namespace {

using Step = cMergePlan::Step;

// The linear part of m, inverted, applied to v; v itself when m cannot be inverted.
Vector SolveLinear(const Matrix& m, const Vector& v) {
  const Vector c1 = Cross(m.v2, m.v3), c2 = Cross(m.v3, m.v1), c3 = Cross(m.v1, m.v2);
  const Float det = Dot(m.v1, c1);
  if (det == 0.0) return v;
  return Vector(Dot(v, c1), Dot(v, c2), Dot(v, c3)) * (1.0 / det);
}

// Links to fresh objects lead to the objects that stand for them.
void RelinkContainer(const cMergePlan& plan, BaseList2D* element) {
  ForEachLink(*element->GetDataInstance(), [&](GeData& value) {
    auto* target = dynamic_cast<BaseObject*>(value.GetLink());
    BaseObject* final = target ? plan.Final(target) : nullptr;
    if (final && final != target) value.SetBaseList2D(final);
  });
}

// Links to earlier tags that fresh ones replace lead to those; run before the earlier tags go.
void RelinkTags(const cMergePlan& plan, BaseList2D* element) {
  ForEachLink(*element->GetDataInstance(), [&](GeData& value) {
    const auto* tag = dynamic_cast<const BaseTag*>(value.GetLink());
    if (BaseTag* now = tag ? plan.Replacement(tag) : nullptr) value.SetBaseList2D(now);
  });
}

void RelinkTagsEverywhere(const cMergePlan& plan, BaseDocument* doc) {
  const auto relink = [&](BaseList2D* element) {
    RelinkTags(plan, element);
    ForShaders(element, [&](BaseList2D* shader) { RelinkTags(plan, shader); });
  };
  for (const cMergePlan::PlannedTag& t : plan.tags)
    if (t.fresh) relink(t.tag);  // a link the user set on a tag of the import
  if (!doc) return;
  for (BaseObject* top = doc->GetFirstObject(); top; top = top->GetNext())
    ForSubtree(top, [&](BaseObject* op) { ForObjectAndTags(op, relink); });
  for (BaseMaterial* material = doc->GetFirstMaterial(); material; material = material->GetNext()) relink(material);
}

void Relink(const cMergePlan& plan, BaseObject* op) {
  ForSubtree(op, [&](BaseObject* object) {
    ForObjectAndTags(object, [&](BaseList2D* element) { RelinkContainer(plan, element); });
  });
}

void ApplyRefill(const cMergePlan& plan, const cMergePlan::Refill& r) {
  BaseObject* c = r.earlier;
  if (r.copyState) {
    const MODE editor = c->GetEditorMode(), render = c->GetRenderMode();
    const Int32 bits = c->GetAllBits();
    r.fresh->CopyTo(c, COPYFLAGS::NO_HIERARCHY | COPYFLAGS::NO_BRANCHES);
    c->SetEditorMode(editor);
    c->SetRenderMode(render);
    c->DelBit(~0);
    c->SetBit(bits);
    RelinkContainer(plan, c);
    c->Message(MSG_UPDATE);
  }
  if (r.tagsStay) return;
  BaseTag* pred = nullptr;
  for (Int k = r.firstTag; k < r.firstTag + r.tagCount; ++k) {
    BaseTag* tag = plan.tags[k].tag;
    // The fresh ones come from the fresh object; the others are on this one already.
    if (plan.tags[k].fresh || tag->GetPred() != pred) c->InsertTag(tag, pred);
    if (plan.tags[k].fresh) RelinkContainer(plan, tag);
    pred = tag;
  }
  // What follows the planned tags is the earlier import's, which the fresh ones replace.
  for (BaseTag* rest = pred ? pred->GetNext() : c->GetFirstTag(); rest;) {
    BaseTag* next = rest->GetNext();
    BaseTag::Free(rest);
    rest = next;
  }
}

// Whether op and everything above it up to the root sit where their parent is (group nulls,
// polygon objects): the root's move then moves what is below them in the world.
Bool InRootsFrame(const BaseObject* root, const BaseObject* op) {
  for (; op && op != root; op = op->GetUp())
    if (op->GetRelPos() != Vector() || op->GetRelRot() != Vector() || op->GetRelScale() != Vector(1.0)) return false;
  return true;
}

void KeepInWorld(BaseObject* root, BaseObject* kept, const Vector& rootShift) {
  // The root moved by rootShift in its parent's space; the kept object takes the opposite step
  // in its own parent's space, so it stays where it was in the world.
  Matrix chain = root->GetMl();
  chain.off = Vector();
  maxon::BaseArray<BaseObject*> path;
  for (BaseObject* up = kept->GetUp(); up && up != root; up = up->GetUp()) path.Append(up);
  for (Int i = path.GetCount() - 1; i >= 0; --i) chain = chain * path[i]->GetMl();
  kept->SetRelPos(kept->GetRelPos() - SolveLinear(chain, rootShift));
}

}  // namespace

Int32 CommitMergePlan(cMergePlan& plan, const Vector& earlierPlacement) {
  BaseObject* earlierRoot = plan.earlierRoot;
  BaseObject* freshRoot = plan.freshRoot;
  // The root: the product tag as a first import writes it, the placement of this import with
  // the user's own move of the root kept.
  for (const Int32 foreign : {ID_TAG_FOREIGN_ROOT_A, ID_TAG_FOREIGN_ROOT_B})
    while (earlierRoot->GetTag(foreign)) earlierRoot->KillTag(foreign);
  if (BaseTag* fresh = freshRoot->GetTag(ID_TAG_KOVEX)) {
    if (BaseTag* tag = earlierRoot->GetTag(ID_TAG_KOVEX))
      tag->SetData(fresh->GetData());
    else
      earlierRoot->InsertTag(fresh);
  }
  if (plan.retagged.GetCount() > 0) RelinkTagsEverywhere(plan, earlierRoot->GetDocument());
  // The import's number, which an import made before numbers takes now.
  if (ImportSelfOf(earlierRoot) != ImportSelfOf(freshRoot))
    earlierRoot->GetDataInstance()->SetInt64(ID_IMPORT_SELF, static_cast<Int64>(ImportSelfOf(freshRoot)));
  const Vector rootShift = freshRoot->GetRelPos() - earlierPlacement;
  earlierRoot->SetRelPos(earlierRoot->GetRelPos() + rootShift);

  // What moves to its record's new parent leaves its old place before that may go.
  for (BaseObject* op : plan.claimed) op->Remove();
  Int32 removed = 0;
  for (BaseObject* op : plan.removals) {
    BaseObject* gone = op;
    BaseObject::Free(gone);
    ++removed;
  }
  for (const cMergePlan::Refill& r : plan.refills) ApplyRefill(plan, r);
  for (BaseObject* copy : plan.copies) ForgetImport(copy);
  for (const cMergePlan::Family& family : plan.families) {
    // Children that already stand in their order are left where they are. Below an object the
    // file places (a light, a camera, an instance) what is kept keeps its place relative to that
    // object, which has already taken the root's move back.
    const Bool compensate =
        family.compensate && rootShift.GetLength() > 0.0 && InRootsFrame(earlierRoot, family.parent);
    BaseObject* at = family.parent->GetDown();
    for (Int k = family.first; k < family.first + family.count; ++k) {
      const cMergePlan::Placed& p = plan.placed[k];
      BaseObject* op = p.step == Step::MoveIn ? p.fresh : p.earlier;
      if (op == at)
        at = at->GetNext();
      else if (at)
        op->InsertBefore(at);
      else
        op->InsertUnderLast(family.parent);
      if (compensate && p.step == Step::Keep) KeepInWorld(earlierRoot, op, rootShift);
    }
    // Below a fresh object what follows are the fresh ones whose earlier objects took their
    // place: they go with the rest of the fresh tree.
    while (at) {
      BaseObject* next = at->GetNext();
      at->InsertUnderLast(freshRoot);
      at = next;
    }
  }
  for (const cMergePlan::Placed& p : plan.placed)
    if (p.step == Step::MoveIn) Relink(plan, p.fresh);

  for (const cMergePlan::Kept& k : plan.keptNames) {
    const char* line = k.lockedOut ? "Object kept out of a locked group: "
                       : k.locked  ? "Locked object kept: "
                                   : "User object kept: ";
    ConsolePrintString(String(line) + k.op->GetName());
  }
  for (const BaseTag* tag : plan.resizedTags) {
    const String name = tag->GetName();
    ConsolePrintString(String("User tag resized: ") + tag->GetObject()->GetName() +
                       (name.IsEmpty() ? String() : String(" / ") + name));
  }
  plan.resizedTags.Flush();  // the document's now
  earlierRoot->Message(MSG_UPDATE);
  return removed;
}
