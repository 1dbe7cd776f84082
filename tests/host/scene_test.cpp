/*
 * Exercises the headless host's scene model: objects in a document tree with parent, child and
 * sibling links, tags on objects, links held in containers, the document list and its active
 * document, parameters, matrices, bits, messages, cloning and failed allocations. SceneTest owns a
 * Host for each test and inserts objects into its active document through Add. Tree renders the
 * hierarchy as indented lines, so placements can be compared as text. Most tests build a small
 * tree, change it, and check both the links and the rendered tree.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "host/headless.h"
#include "host/plugin.h"
#include "host/scene.h"

namespace {

// host is declared before doc, so the host exists when GetActiveDocument runs in doc's
// initializer.
class SceneTest : public ::testing::Test {
 protected:
  // Allocates an object of the given type, names it and inserts it under parent after pred; a null
  // parent means top level and a null pred means first among its siblings, as the cases in the
  // first test show.
  BaseObject* Add(const char* name, BaseObject* parent = nullptr, BaseObject* pred = nullptr, Int32 type = Onull) {
    BaseObject* op = BaseObject::Alloc(type);
    op->SetName(String(name));
    doc->InsertObject(op, parent, pred);
    return op;
  }
  std::string Tree() const { return headless::DescribeTree(doc); }

  headless::Host host;
  BaseDocument* doc = GetActiveDocument();
};

// Depth-first search over first and its later siblings, descending into each object's children
// before moving on, so the first match in hierarchy order wins; returns nullptr when no name
// matches.
BaseObject* Named(BaseObject* first, const char* name) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetName() == String(name)) return op;
    if (BaseObject* found = Named(op->GetDown(), name)) return found;
  }
  return nullptr;
}

TEST_F(SceneTest, InsertObjectPlacesUnderParentAfterPredecessor) {
  struct Case {
    const char* parent;  // nullptr: top level
    const char* pred;    // nullptr: first
    const char* tree;
  };
  // Each case rebuilds A with child A1 and B after A, then inserts X; with no parent and no pred X
  // goes first at top level, and with pred B it goes last.
  const Case cases[] = {
      {nullptr, nullptr, "X (5140)\nA (5140)\n  A1 (5140)\nB (5140)\n"},
      {nullptr, "A", "A (5140)\n  A1 (5140)\nX (5140)\nB (5140)\n"},
      {nullptr, "B", "A (5140)\n  A1 (5140)\nB (5140)\nX (5140)\n"},
      {"A", nullptr, "A (5140)\n  X (5140)\n  A1 (5140)\nB (5140)\n"},
      {"A", "A1", "A (5140)\n  A1 (5140)\n  X (5140)\nB (5140)\n"},
      {"B", nullptr, "A (5140)\n  A1 (5140)\nB (5140)\n  X (5140)\n"},
  };
  for (const Case& c : cases) {
    // The loop frees the current first object and asks again; it ends only because Free unlinks
    // the object from the document, leaving it empty.
    for (BaseObject* op = doc->GetFirstObject(); op; op = doc->GetFirstObject()) BaseObject::Free(op);
    BaseObject* a = Add("A");
    Add("A1", a);
    Add("B", nullptr, a);
    BaseObject* parent = c.parent ? Named(doc->GetFirstObject(), c.parent) : nullptr;
    BaseObject* pred = c.pred ? Named(doc->GetFirstObject(), c.pred) : nullptr;
    Add("X", parent, pred);
    EXPECT_EQ(Tree(), c.tree) << "parent " << (c.parent ? c.parent : "-") << ", pred " << (c.pred ? c.pred : "-");
  }
}

// Builds P's children out of order with every kind of insertion call, so a b c d e must come out
// the same walking forward by GetNext and backward by GetPred.
TEST_F(SceneTest, SiblingLinksStayConsistentBothWays) {
  BaseObject* parent = Add("P");
  BaseObject* b = Add("b", parent);
  Add("a", parent);                 // a b
  Add("d", parent, b);              // a b d
  BaseObject* c = BaseObject::Alloc(Onull);
  c->SetName(String("c"));
  c->InsertBefore(parent->GetDownLast());  // a b c d
  BaseObject* e = BaseObject::Alloc(Onull);
  e->SetName(String("e"));
  e->InsertUnderLast(parent);       // a b c d e

  std::string forward, backward;
  for (BaseObject* op = parent->GetDown(); op; op = op->GetNext()) forward += op->GetName().ToUtf8();
  // Prepending while walking back from the last child rebuilds the forward order, so the two
  // strings match only when next and pred links agree.
  for (BaseObject* op = parent->GetDownLast(); op; op = op->GetPred()) backward = op->GetName().ToUtf8() + backward;
  EXPECT_EQ(forward, "abcde");
  EXPECT_EQ(backward, "abcde");
  for (BaseObject* op = parent->GetDown(); op; op = op->GetNext()) EXPECT_EQ(op->GetUp(), parent);
  EXPECT_EQ(parent->GetUp(), nullptr);  // top level answers no parent
}

TEST_F(SceneTest, RemovedSubtreeCanBeInsertedElsewhereAndNeverUnderItself) {
  BaseObject* a = Add("A");
  BaseObject* a1 = Add("A1", a);
  Add("A11", a1);
  BaseObject* b = Add("B", nullptr, a);

  // Remove detaches A1 with its subtree: it has no parent and no document, and A loses its only
  // child.
  a1->Remove();
  EXPECT_EQ(a1->GetUp(), nullptr);
  EXPECT_FALSE(a1->IsLinked());
  EXPECT_EQ(a->GetDown(), nullptr);
  EXPECT_EQ(a1->GetDocument(), nullptr);

  doc->InsertObject(a1, b, nullptr);
  EXPECT_EQ(Tree(), "A (5140)\nB (5140)\n  A1 (5140)\n    A11 (5140)\n");
  // Reinserting under B brings the child A11 back into the document too.
  EXPECT_EQ(a1->GetDown()->GetDocument(), doc);

  a1->InsertUnder(a1->GetDown());  // would make a cycle: refused, nothing moves
  // Putting B after A1 would make B a sibling of A1 under B itself, so this is refused as well and
  // the tree stays as it was.
  b->InsertAfter(a1);
  EXPECT_EQ(Tree(), "A (5140)\nB (5140)\n  A1 (5140)\n    A11 (5140)\n");
}

// Container links resolve to null once their target is gone, whether it was freed directly, went
// along with its parent (child and tag), or was a killed document.
TEST_F(SceneTest, LinksToFreedElementsResolveToNull) {
  BaseObject* a = Add("A");
  BaseObject* child = Add("child", a);
  BaseTag* tag = a->MakeTag(Ttexture);
  BaseDocument* other = BaseDocument::Alloc();
  BaseContainer bc;
  bc.SetLink(1, a);
  bc.SetLink(2, child);
  bc.SetLink(3, tag);
  bc.SetLink(4, other);
  EXPECT_EQ(bc.GetLink(1), a);
  EXPECT_EQ(bc.GetLink(4), other);

  a->Remove();
  BaseObject::Free(a);  // takes its tag and child along
  // Free takes the caller's pointer and sets it to nullptr.
  EXPECT_EQ(a, nullptr);
  KillDocument(other);
  for (Int32 id : {1, 2, 3, 4}) EXPECT_EQ(bc.GetLink(id), nullptr) << id;
}

TEST_F(SceneTest, DocumentListAndTheActiveDocument) {
  BaseDocument* first = GetFirstDocument();
  EXPECT_EQ(first, doc);  // the host always has an active document
  BaseDocument* second = BaseDocument::Alloc();
  BaseDocument* third = BaseDocument::Alloc();
  InsertBaseDocument(second);
  InsertBaseDocument(third);
  InsertBaseDocument(second);  // already there: stays once
  std::vector<BaseDocument*> walk;
  for (BaseDocument* d = GetFirstDocument(); d; d = d->GetNext()) walk.push_back(d);
  EXPECT_EQ(walk, (std::vector<BaseDocument*>{doc, second, third}));
  EXPECT_EQ(GetActiveDocument(), doc);

  SetActiveDocument(third);
  // Activating third and then second sets an order; killing second falls back to third, the one
  // active just before, and killing third returns to doc.
  SetActiveDocument(second);
  BaseDocument* kill = second;
  KillDocument(kill);
  EXPECT_EQ(kill, nullptr);
  EXPECT_EQ(GetActiveDocument(), third);  // the most recently active one left
  kill = third;
  KillDocument(kill);
  EXPECT_EQ(GetActiveDocument(), doc);

  BaseDocument* loose = BaseDocument::Alloc();  // never inserted
  // Killing a document that was never inserted leaves the list unchanged.
  KillDocument(loose);
  EXPECT_EQ(GetFirstDocument(), doc);
  EXPECT_EQ(doc->GetNext(), nullptr);

  // Killing the last document makes the host create a fresh one, which is both active and first.
  kill = doc;
  KillDocument(kill);
  BaseDocument* fresh = GetActiveDocument();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetFirstDocument(), fresh);
}

TEST_F(SceneTest, DocumentNamePathAndUnitSettings) {
  EXPECT_TRUE(doc->GetDocumentPath().GetString().IsEmpty());
  // SetDocumentName keeps the full path, while GetName answers only the file part.
  doc->SetDocumentName(Filename("/scenes/house.c4d"));
  EXPECT_EQ(doc->GetDocumentName().GetString(), String("/scenes/house.c4d"));
  EXPECT_EQ(doc->GetName(), String("house.c4d"));
  doc->SetDocumentPath(Filename("/scenes"));
  EXPECT_EQ(doc->GetDocumentPath().GetString(), String("/scenes"));

  BaseContainer* settings = doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT);
  ASSERT_NE(settings, nullptr);
  auto* unit = static_cast<UnitScaleData*>(settings->GetCustomDataType(DOCUMENT_DOCUNIT, CUSTOMDATATYPE_UNITSCALE));
  ASSERT_NE(unit, nullptr);
  // scale and u start at values the default must overwrite, so the checks prove GetUnitScale wrote
  // them; the default is scale 1 in centimetres.
  Float scale = 0;
  DOCUMENT_UNIT u = DOCUMENT_UNIT::UNDEFINED;
  unit->GetUnitScale(scale, u);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(u, DOCUMENT_UNIT::CM);
  EXPECT_EQ(doc->GetSettingsInstance(99), nullptr);
}

TEST_F(SceneTest, TagsByTypeAndIndex) {
  BaseObject* op = Add("A", nullptr, nullptr, Opolygon);
  BaseTag* uvw = op->MakeTag(Tuvw);
  BaseTag* tex1 = op->MakeTag(Ttexture, uvw);
  BaseTag* tex2 = op->MakeTag(Ttexture, tex1);
  BaseTag* foreign = op->MakeTag(1024180);  // unknown type: a plain tag, first
  ASSERT_NE(foreign, nullptr);

  std::vector<Int32> order;
  for (BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) order.push_back(t->GetType());
  // MakeTag with a predecessor inserts after it, so uvw, tex1 and tex2 keep their order behind the
  // foreign tag, which had no predecessor and went first.
  EXPECT_EQ(order, (std::vector<Int32>{1024180, Tuvw, Ttexture, Ttexture}));
  EXPECT_EQ(op->GetTag(Ttexture), tex1);
  // The index counts only tags of that type: 0 is tex1, 1 is tex2, and 2 runs past the end.
  EXPECT_EQ(op->GetTag(Ttexture, 1), tex2);
  EXPECT_EQ(op->GetTag(Ttexture, 2), nullptr);
  EXPECT_EQ(op->GetTag(Tphong), nullptr);
  EXPECT_EQ(tex2->GetObject(), op);
  EXPECT_EQ(tex2->GetDocument(), doc);

  // Killing index 0 of Ttexture removes tex1, so tex2 becomes the first of its type.
  op->KillTag(Ttexture, 0);
  EXPECT_EQ(op->GetTag(Ttexture), tex2);
  op->KillTag(Tphong);  // none: nothing happens
  BaseTag* loose = BaseTag::Alloc(Ttargetexpression);
  EXPECT_EQ(loose->GetObject(), nullptr);
  op->InsertTag(loose, tex2);
  EXPECT_EQ(tex2->GetNext(), loose);
  // With no predecessor, InsertTag puts the tag first.
  op->InsertTag(BaseTag::Alloc(Tphong));
  EXPECT_EQ(op->GetFirstTag()->GetType(), Tphong);
}

TEST_F(SceneTest, ParametersLiveInTheDataContainerWithKindDefaults) {
  BaseObject* light = Add("L", nullptr, nullptr, Olight);
  GeData value;
  // Reads fall back to the kind's default when the container has no entry; a failed read leaves
  // value as DA_NIL.
  EXPECT_TRUE(light->GetParameter(DescID(90002), value));  // unwritten: the light's default
  EXPECT_EQ(value.GetType(), DA_LONG);
  EXPECT_EQ(value.GetInt32(), 0);
  EXPECT_FALSE(light->GetParameter(DescID(424242), value));
  EXPECT_EQ(value.GetType(), DA_NIL);

  // An id with a level type and a bare id both write the data container entry that GetDataInstance
  // then sees.
  EXPECT_TRUE(light->SetParameter(DescID(DescLevel(90002, DA_LONG, 0)), GeData(Int32{9})));
  EXPECT_TRUE(light->SetParameter(DescID(90000), GeData(Vector(1, 0.5, 0))));
  EXPECT_EQ(light->GetDataInstance()->GetInt32(90002), 9);
  // Writing the container directly is visible through GetParameter as well.
  light->GetDataInstance()->SetFloat(90001, 2.5);
  ASSERT_TRUE(light->GetParameter(DescID(90001), value));
  EXPECT_EQ(value.GetFloat(), 2.5);
  ASSERT_TRUE(light->GetParameter(DescID(90000), value));
  EXPECT_EQ(value.GetVector(), Vector(1, 0.5, 0));

  // A two-level id into the vector parameter is refused.
  EXPECT_FALSE(light->SetParameter(DescID(DescLevel(90000), DescLevel(1000)), GeData(1.0)));
  BaseObject* null = Add("N");
  EXPECT_FALSE(null->GetParameter(DescID(90002), value));  // defaults belong to their kind
}

TEST_F(SceneTest, TypeFamilies) {
  struct Case {
    Int32 type, asked;
    bool expected;
  };
  // A polygon object also counts as a point object and as the base object, while a null and a
  // light count only as themselves and the base.
  const Case cases[] = {
      {Opolygon, Opolygon, true}, {Opolygon, Opoint, true}, {Opolygon, Obase, true}, {Opolygon, Onull, false},
      {Onull, Onull, true},       {Onull, Opolygon, false}, {Onull, Opoint, false},  {Onull, Obase, true},
      {Olight, Obase, true},      {Olight, Opoint, false},
  };
  for (const Case& c : cases) {
    BaseObject* op = BaseObject::Alloc(c.type);
    EXPECT_EQ(op->IsInstanceOf(c.asked), c.expected) << c.type << " as " << c.asked;
    EXPECT_EQ(op->GetType(), c.type);
    BaseObject::Free(op);
  }
  BaseTag* tag = BaseTag::Alloc(Tuvw);
  // A tag counts as Tbase but never as an object type.
  EXPECT_TRUE(tag->IsInstanceOf(Tbase));
  EXPECT_FALSE(tag->IsInstanceOf(Obase));
  BaseTag::Free(tag);
}

TEST_F(SceneTest, LocalMatrixScalesThenRotatesThenMoves) {
  BaseObject* parent = Add("P");
  BaseObject* op = Add("A", parent);
  const Float a = std::numbers::pi / 2;
  op->SetRelPos(Vector(1, 2, 3));
  op->SetRelRot(Vector(a, 0, 0));
  op->SetRelScale(Vector(2, 1, 1));
  EXPECT_EQ(op->GetRelScale(), Vector(2, 1, 1));

  const Vector p(1, 0, 0);
  // Traced: p is scaled to (2, 0, 0), rotated by a quarter turn about Y (the first rotation
  // component), then moved by (1, 2, 3).
  const Vector expected = Vector(1, 2, 3) + MatrixRotY(a) * Vector(2, 0, 0);
  const Vector got = op->GetMl() * p;
  EXPECT_NEAR(got.x, expected.x, 1e-12);
  EXPECT_NEAR(got.y, expected.y, 1e-12);
  EXPECT_NEAR(got.z, expected.z, 1e-12);

  // Moving the parent by 10 on x shifts the global result by the same amount, so GetMg composes
  // the parent's matrix with GetMl.
  parent->SetRelPos(Vector(10, 0, 0));
  const Vector world = op->GetMg() * p;
  EXPECT_NEAR(world.x, expected.x + 10, 1e-12);
  EXPECT_NEAR(world.z, expected.z, 1e-12);
}

TEST_F(SceneTest, ModesBitsAndNodeBits) {
  BaseObject* op = Add("A");
  // Modes start as UNDEF until set.
  EXPECT_EQ(op->GetEditorMode(), MODE::UNDEF);
  EXPECT_EQ(op->GetRenderMode(), MODE::UNDEF);
  op->SetEditorMode(MODE::OFF);
  op->SetRenderMode(MODE::ON);
  EXPECT_EQ(op->GetEditorMode(), MODE::OFF);
  EXPECT_EQ(op->GetRenderMode(), MODE::ON);

  op->SetBit(BIT_ACTIVE);
  EXPECT_TRUE(op->GetBit(BIT_ACTIVE));
  op->DelBit(BIT_ACTIVE);
  EXPECT_FALSE(op->GetBit(BIT_ACTIVE));

  EXPECT_FALSE(op->GetNBit(NBIT::TL1_SELECT));
  op->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::SET);
  EXPECT_TRUE(op->GetNBit(NBIT::TL1_SELECT));
  EXPECT_FALSE(op->GetNBit(NBIT::TL2_SELECT));
  op->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::TOGGLE);
  EXPECT_FALSE(op->GetNBit(NBIT::TL1_SELECT));
  // Setting the bit again by toggle before CLEAR shows that CLEAR turns off a bit that is on.
  op->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::TOGGLE);
  op->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::CLEAR);
  EXPECT_FALSE(op->GetNBit(NBIT::TL1_SELECT));
}

TEST_F(SceneTest, ActiveObjectsInHierarchyOrderWithOrWithoutThoseBelowASelectedOne) {
  BaseObject* a = Add("A");
  BaseObject* b = Add("B", nullptr, a);
  BaseObject* a1 = Add("A1", a);
  BaseObject* a11 = Add("A11", a1);
  BaseObject* b1 = Add("B1", b);
  // Selected are A, B, A11 and B1; with NONE only those without a selected ancestor are returned
  // (A, B), with CHILDREN all of them in hierarchy order.
  for (BaseObject* op : {b1, a11, a, b}) op->SetBit(BIT_ACTIVE);

  const auto names = [&](GETACTIVEOBJECTFLAGS flags) {
    AtomArray* array = AtomArray::Alloc();
    array->Append(nullptr);  // replaced, not added to
    doc->GetActiveObjects(*array, flags);
    std::string out;
    for (Int32 i = 0; i < array->GetCount(); ++i)
      out += static_cast<BaseObject*>(array->GetIndex(i))->GetName().ToUtf8() + " ";
    // Reading one past the end answers nullptr.
    EXPECT_EQ(array->GetIndex(array->GetCount()), nullptr);
    AtomArray::Free(array);
    return out;
  };
  EXPECT_EQ(names(GETACTIVEOBJECTFLAGS::NONE), "A B ");
  EXPECT_EQ(names(GETACTIVEOBJECTFLAGS::CHILDREN), "A A11 B B1 ");
  a->DelBit(BIT_ACTIVE);
  // Once A is deselected, A11 no longer has a selected ancestor and is returned.
  EXPECT_EQ(names(GETACTIVEOBJECTFLAGS::NONE), "A11 B ");
}

TEST_F(SceneTest, MessagesFiveAndSevenAreRecorded) {
  BaseObject* op = Add("Wall", nullptr, nullptr, Opolygon);
  EXPECT_TRUE(op->Message(MSG_UPDATE));
  EXPECT_TRUE(op->Message(MSG_POINTS_CHANGED));
  // The document's message with another id still returns true but isn't recorded, which the count
  // of two confirms.
  EXPECT_TRUE(doc->Message(12345));
  const auto messages = host.transcript().OfKind(headless::TranscriptEntry::Kind::Message);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]->value, MSG_UPDATE);
  // The recorded text joins a number with the object's name.
  EXPECT_EQ(messages[0]->text, "5100 Wall");
  EXPECT_EQ(messages[1]->value, MSG_POINTS_CHANGED);
}

TEST_F(SceneTest, CloneIsDeepAndIndependent) {
  BaseObject* a = Add("A");
  a->SetRelPos(Vector(1, 2, 3));
  a->GetDataInstance()->SetInt32(1001, 7);
  a->MakeTag(Ttexture)->SetName(String("t"));
  Add("child", a);

  auto* copy = static_cast<BaseObject*>(a->GetClone());
  ASSERT_NE(copy, nullptr);
  // The clone is not linked into any document or tree.
  EXPECT_FALSE(copy->IsLinked());
  EXPECT_EQ(copy->GetName(), String("A"));
  EXPECT_EQ(copy->GetRelPos(), Vector(1, 2, 3));
  EXPECT_EQ(copy->GetDataInstance()->GetInt32(1001), 7);
  ASSERT_NE(copy->GetTag(Ttexture), nullptr);
  EXPECT_NE(copy->GetTag(Ttexture), a->GetTag(Ttexture));
  ASSERT_NE(copy->GetDown(), nullptr);
  EXPECT_EQ(copy->GetDown()->GetName(), String("child"));

  BaseContainer bc;
  bc.SetLink(1, copy);
  EXPECT_EQ(bc.GetLink(1), copy);  // an identity of its own
  // NO_HIERARCHY drops the children but keeps the tags.
  auto* flat = static_cast<BaseObject*>(a->GetClone(COPYFLAGS::NO_HIERARCHY));
  EXPECT_EQ(flat->GetDown(), nullptr);
  EXPECT_NE(flat->GetTag(Ttexture), nullptr);
  BaseObject::Free(flat);
  BaseObject::Free(copy);
  // Freeing the clone clears links to it, just as for originals.
  EXPECT_EQ(bc.GetLink(1), nullptr);
}

TEST_F(SceneTest, DefaultNamesAndFailedAllocations) {
  BaseObject* null = BaseObject::Alloc(Onull);
  EXPECT_EQ(null->GetName(), String("Null"));
  BaseObject::Free(null);
  // An unknown type id still allocates and keeps its id.
  BaseObject* unknown = BaseObject::Alloc(987654);
  EXPECT_EQ(unknown->GetType(), 987654);
  BaseObject::Free(unknown);

  // Arming the failure before each call makes that call's host allocation fail; Alloc and MakeTag
  // then answer nullptr, and a failed MakeTag leaves no tag behind.
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  EXPECT_EQ(BaseObject::Alloc(Onull), nullptr);
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  EXPECT_EQ(BaseDocument::Alloc(), nullptr);
  BaseObject* op = Add("A");
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  EXPECT_EQ(op->MakeTag(Ttexture), nullptr);
  EXPECT_EQ(op->GetFirstTag(), nullptr);
}

// Without a Host object, allocating an object and a tag on it still works, and the tag knows its
// object.
TEST(SceneWithoutHost, ElementsStillWork) {
  BaseObject* op = BaseObject::Alloc(Onull);
  BaseTag* tag = op->MakeTag(Tuvw);
  EXPECT_EQ(tag->GetObject(), op);
  BaseObject::Free(op);
}

}  // namespace
