/*
 * These tests check the headless document's undo groups. They cover new, deleted and changed
 * objects, tags and material shaders. Steps are recorded between StartUndo and EndUndo, and DoUndo
 * undoes the latest group with its steps in reverse order. Deleted elements come back at their old
 * place, and links held in containers move over to the restored copies. Steps are refused without
 * an open group or a live element in the document. Steps whose place or element has since gone are
 * skipped.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/headless.h"
#include "host/material.h"
#include "host/scene.h"

namespace {

class UndoTest : public ::testing::Test {
 protected:
  // Makes a null object and inserts it under parent, after pred. With no pred it becomes the first
  // child, or the first top-level object.
  BaseObject* Add(const char* name, BaseObject* parent = nullptr, BaseObject* pred = nullptr) {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetName(String(name));
    doc->InsertObject(op, parent, pred);
    return op;
  }
  std::string Tree() const { return headless::DescribeTree(doc); }

  headless::Host host;
  // Initialised after host, because members are built in declaration order and the active document
  // comes from that host.
  BaseDocument* doc = GetActiveDocument();
};

TEST_F(UndoTest, UndoingNewObjectsFreesThem) {
  // Added outside the group, so undo must leave it alone.
  Add("kept");
  doc->StartUndo();
  BaseObject* root = Add("root");
  doc->AddUndo(UNDOTYPE::NEWOBJ, root);
  Add("child", root);
  doc->AddUndo(UNDOTYPE::CHANGE, root);  // recorded after NEWOBJ: undone first
  root->SetName(String("renamed"));
  doc->EndUndo();
  BaseContainer bc;
  bc.SetLink(1, root);

  // Undoing the group removes root and its child and frees them. The link to root is cleared, and
  // kept remains.
  EXPECT_TRUE(doc->DoUndo());
  EXPECT_EQ(Tree(), "kept (5140)\n");
  EXPECT_EQ(bc.GetLink(1), nullptr);
  // That was the only group, so there is nothing more to undo.
  EXPECT_FALSE(doc->DoUndo());
}

TEST_F(UndoTest, DeletedSubtreeComesBackAtItsOldPlaceWithItsLinks) {
  BaseObject* group = Add("group");
  BaseObject* first = Add("first", group);
  BaseObject* wall = Add("wall", group, first);
  Add("window", wall);
  wall->MakeTag(Ttexture)->GetDataInstance()->SetInt32(1004, 6);
  Add("last", group, wall);
  BaseContainer bc;
  bc.SetLink(1, wall);
  bc.SetLink(2, wall->GetDown());
  const std::string before = Tree();

  // The way the clean-up removes an object: undo step, unlink, free.
  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::DELETEOBJ, wall);
  wall->Remove();
  BaseObject::Free(wall);
  doc->EndUndo();
  EXPECT_EQ(Tree(), "group (5140)\n  first (5140)\n  last (5140)\n");
  // Freeing the object clears the links to it until undo brings it back.
  EXPECT_EQ(bc.GetLink(1), nullptr);

  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(Tree(), before);
  auto* restored = static_cast<BaseObject*>(bc.GetLink(1));
  ASSERT_NE(restored, nullptr);  // the copy took over the element's links
  EXPECT_EQ(restored->GetName(), String("wall"));
  EXPECT_EQ(restored->GetUp(), group);
  // The link to window now points at the restored child, and the texture tag's data is restored
  // with the wall.
  EXPECT_EQ(bc.GetLink(2), restored->GetDown());
  EXPECT_EQ(restored->GetTag(Ttexture)->GetDataInstance()->GetInt32(1004), 6);
}

TEST_F(UndoTest, DeletedTopLevelObjectAndTagReturnToTheirPlaces) {
  BaseObject* a = Add("A");
  BaseObject* b = Add("B", nullptr, a);
  Add("C", nullptr, b);
  BaseTag* uvw = a->MakeTag(Tuvw);
  BaseTag* tex = a->MakeTag(Ttexture, uvw);
  a->MakeTag(Tphong, tex);

  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::DELETEOBJ, b);
  // Freeing b also removes it from the document, so no Remove call is needed first.
  BaseObject::Free(b);  // freeing unlinks too
  doc->AddUndo(UNDOTYPE::DELETEOBJ, tex);
  a->KillTag(Ttexture);
  doc->EndUndo();
  ASSERT_TRUE(doc->DoUndo());

  // B returns between A and C, and the texture tag returns between the UVW and Phong tags.
  EXPECT_EQ(Tree(), "A (5140) [5671, 5616, 5612]\nB (5140)\nC (5140)\n");
}

TEST_F(UndoTest, ChangeRestoresStateAndChildOrderInPlace) {
  BaseObject* parent = Add("parent");
  Add("c", parent);
  // The children start in the order c, b, a, because each one is inserted after the one before.
  BaseObject* b = Add("b", parent, parent->GetDown());
  Add("a", parent, b);
  parent->SetRelPos(Vector(1, 2, 3));
  parent->GetDataInstance()->SetInt32(1001, 1);
  parent->MakeTag(Ttexture);

  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::CHANGE, parent);
  // Sort the children by name, as the sorter does: unlink all, insert again in order.
  BaseObject* children[3];
  for (auto& child : children) {
    child = parent->GetDown();
    child->Remove();
  }
  // The children were taken out in the order c, b, a. Inserting a, then b, then c, each after the
  // current last child, gives the order a, b, c.
  for (int i = 2; i >= 0; --i) doc->InsertObject(children[i], parent, parent->GetDownLast());
  parent->SetName(String("sorted"));
  parent->SetRelPos(Vector());
  parent->GetDataInstance()->SetInt32(1001, 2);
  parent->KillTag(Ttexture);
  doc->EndUndo();
  ASSERT_EQ(Tree(), "sorted (5140)\n  a (5140)\n  b (5140)\n  c (5140)\n");

  BaseContainer bc;
  bc.SetLink(1, b);
  ASSERT_TRUE(doc->DoUndo());
  // Undo brings back the name, the tag and the order c, b, a on the same parent object.
  EXPECT_EQ(Tree(), "parent (5140) [5616]\n  c (5140)\n  b (5140)\n  a (5140)\n");
  EXPECT_EQ(doc->GetFirstObject(), parent);  // the element itself stays
  EXPECT_EQ(parent->GetRelPos(), Vector(1, 2, 3));
  EXPECT_EQ(parent->GetDataInstance()->GetInt32(1001), 1);
  EXPECT_EQ(bc.GetLink(1), parent->GetDown()->GetNext());  // links follow the restored children
}

// Shader lists are made when first asked for: undo steps must carry shaders that exist and
// take away shaders added after the step, whether or not the list existed at the time.
TEST_F(UndoTest, ShadersComeBackAndGoWithTheirElement) {
  BaseMaterial* held = BaseMaterial::Alloc(Mmaterial);
  BaseShader* outer = BaseShader::Alloc(Xfusion);
  BaseShader* inner = BaseShader::Alloc(Xbitmap);
  outer->InsertShader(inner);
  held->InsertShader(outer);
  doc->InsertMaterial(held);
  BaseMaterial* bare = BaseMaterial::Alloc(Mmaterial);
  doc->InsertMaterial(bare, held);
  BaseContainer bc;
  bc.SetLink(1, inner);

  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::DELETEOBJ, held);
  held->Remove();
  BaseMaterial::Free(held);
  doc->AddUndo(UNDOTYPE::CHANGE, bare);
  bare->InsertShader(BaseShader::Alloc(Xbitmap));
  doc->EndUndo();
  // Freeing the material also clears the link to its nested shader.
  EXPECT_EQ(bc.GetLink(1), nullptr);

  // The deleted material comes back with both levels of its shaders. The shader added to bare
  // after its CHANGE step is taken away.
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(bare->GetFirstShader(), nullptr);
  BaseMaterial* back = doc->GetFirstMaterial();
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->GetFirstShader(), nullptr);
  EXPECT_EQ(bc.GetLink(1), back->GetFirstShader()->GetFirstShader());

  // A copy of an element without shaders takes one like the original would.
  auto* copy = static_cast<BaseMaterial*>(bare->GetClone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetFirstShader(), nullptr);
  BaseShader* added = BaseShader::Alloc(Xbitmap);
  copy->InsertShader(added);
  EXPECT_EQ(copy->GetFirstShader(), added);
  BaseMaterial::Free(copy);
}

// A second StartUndo closes the open group, so two groups result. They are undone newest first.
TEST_F(UndoTest, StartUndoClosesAnOpenGroup) {
  doc->StartUndo();
  BaseObject* first = Add("first");
  doc->AddUndo(UNDOTYPE::NEWOBJ, first);
  // A failed import leaves its group open; the next one starts anyway.
  doc->StartUndo();
  BaseObject* second = Add("second", nullptr, first);
  doc->AddUndo(UNDOTYPE::NEWOBJ, second);
  doc->EndUndo();
  EXPECT_EQ(doc->GetUndoGroupCount(), 2);

  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(Tree(), "first (5140)\n");
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(Tree(), "");
}

// Each rejected AddUndo returns false and adds no step.
TEST_F(UndoTest, StepsNeedAnOpenGroupAndALiveElement) {
  BaseObject* op = Add("A");
  EXPECT_FALSE(doc->AddUndo(UNDOTYPE::NEWOBJ, op));  // no group
  doc->StartUndo();
  int notAnElement = 0;
  EXPECT_FALSE(doc->AddUndo(UNDOTYPE::CHANGE, &notAnElement));
  EXPECT_FALSE(doc->AddUndo(UNDOTYPE::CHANGE, nullptr));
  BaseObject* loose = BaseObject::Alloc(Onull);
  // A DELETEOBJ step is refused for an object that is not in the document.
  EXPECT_FALSE(doc->AddUndo(UNDOTYPE::DELETEOBJ, loose));  // nowhere to return to
  BaseObject::Free(loose);
  doc->EndUndo();
  // The group got no steps, so EndUndo keeps nothing.
  EXPECT_EQ(doc->GetUndoGroupCount(), 0);  // an empty group is dropped
}

TEST_F(UndoTest, StepsWhoseElementsAreGoneAreSkipped) {
  BaseObject* parent = Add("parent");
  BaseObject* child = Add("child", parent);
  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::DELETEOBJ, child);
  BaseObject::Free(child);
  doc->EndUndo();
  // Freeing parent also frees child's old place, so the first group's step has nothing to return
  // to.
  BaseObject::Free(parent);  // the place to return to is gone

  doc->StartUndo();
  BaseObject* op = Add("op");
  doc->AddUndo(UNDOTYPE::CHANGE, op);
  doc->AddUndo(UNDOTYPE::NEWOBJ, op);
  doc->EndUndo();
  // op is freed after its group closes, so both of that group's steps lose their element.
  BaseObject::Free(op);

  // Each DoUndo still reports a group as undone, but nothing comes back and the document stays
  // empty.
  EXPECT_TRUE(doc->DoUndo());
  EXPECT_TRUE(doc->DoUndo());
  EXPECT_EQ(Tree(), "");
}

}  // namespace
