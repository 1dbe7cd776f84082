#include <map>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Ids.h"
#include "build_units_fixture.h"

namespace kovex_test {
namespace {

using ObjectMakerTest = BuildUnitsTest;

TEST_F(ObjectMakerTest, NullsAreSharedOnlyInTheInstancePass) {
  Load(PlainScene());
  for (const Bool instancePass : {false, true}) {
    SCOPED_TRACE(testing::Message() << "instancePass " << instancePass);
    run.instancePass = instancePass;
    BaseObject* parent = AddNull(nullptr, "Parent");
    AddNull(parent, "Wall")->SetName(String("Other"));  // a child of another name is never taken
    BaseObject* forFirst = AddNull(parent, "Wall");
    BaseObject* forSecond = AddNull(parent, "Wall");
    forSecond->InsertAfter(forFirst);

    BaseObject* first = objects->FindOrCreateNull(String("Wall"), parent);
    BaseObject* second = objects->FindOrCreateNull(String("Wall"), parent);
    ASSERT_NE(first, nullptr);
    if (instancePass) {
      // One shared null per name: the first of the children.
      EXPECT_EQ(first, forFirst);
      EXPECT_EQ(second, first);
    } else {
      // Each call stands for a null of its own, after the last of its name.
      EXPECT_NE(first, forFirst);
      EXPECT_EQ(first->GetPred(), forSecond);
      EXPECT_EQ(second->GetPred(), first);
      EXPECT_NE(first->GetTag(ID_TAG_NEWNULL), nullptr);
    }
    EXPECT_EQ(objects->ReuseOrCreateNull(String("Wall"), parent), forFirst) << "always looks first";

    BaseObject* camera = objects->CreateFirst(String("Wall"), parent, Ocamera, true);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetType(), Ocamera);
    EXPECT_EQ(parent->GetDown(), camera);
    EXPECT_NE(camera->GetTag(ID_TAG_NEWNULL), nullptr);
    BaseObject* unmarked = objects->CreateFirst(String("Wall"), parent, Ocamera, false);
    EXPECT_EQ(unmarked->GetTag(ID_TAG_NEWNULL), nullptr) << "not marked when not asked";
  }

  run.instancePass = false;
  BaseObject* top = objects->FindOrCreateNull(String("Top"), nullptr);
  EXPECT_EQ(document->GetFirstObject(), top) << "no parent: top of the document";
}

// The lookup keeps the first null of the name in child order while the children change:
// nulls this unit adds in front, objects others add at either end or remove, case variants.
TEST_F(ObjectMakerTest, ChildNullLookupFollowsTheChildrenAsTheyChange) {
  Load(PlainScene());
  BaseObject* parent = AddNull(nullptr, "Parent");
  const auto walk = [&](const char* name) -> BaseObject* {
    for (BaseObject* c = parent->GetDown(); c; c = c->GetNext())
      if (c->GetType() == Onull && c->GetName() == String(name)) return c;
    return nullptr;
  };
  const char* names[] = {"N0", "N7", "N42", "Wall", "WALL", "wall", "Tail", "Missing", "Renamed"};
  const auto expectSameAsWalk = [&](const char* step) {
    SCOPED_TRACE(step);
    for (const char* name : names) EXPECT_EQ(objects->FindChildNull(parent, String(name)), walk(name)) << name;
  };
  for (int i = 0; i < 60; ++i) AddNull(parent, ("N" + std::to_string(i)).c_str());
  AddNull(parent, "Wall");
  expectSameAsWalk("built");

  // A new null follows the last of its name, other new objects go in front.
  BaseObject* older = walk("N7");
  BaseObject* newer = objects->FindOrCreateNull(String("N7"), parent);
  EXPECT_EQ(newer->GetPred(), older);
  EXPECT_EQ(objects->ReuseOrCreateNull(String("N7"), parent), older);
  BaseObject* made = objects->CreateFirst(String("N42"), parent, Onull, false);
  EXPECT_EQ(made, parent->GetDown());
  expectSameAsWalk("nulls of this unit among their names and in front");

  AddNull(parent, "WALL");
  AddNull(parent, "wall");
  document->InsertObject(BaseObject::Alloc(Opolygon), parent, nullptr);
  expectSameAsWalk("case variants and a polygon object in front");

  BaseObject* tail = BaseObject::Alloc(Onull);
  tail->SetName(String("Tail"));
  document->InsertObject(tail, parent, parent->GetDownLast());
  BaseObject* lateN0 = BaseObject::Alloc(Onull);
  lateN0->SetName(String("N0"));
  document->InsertObject(lateN0, parent, parent->GetDownLast());
  expectSameAsWalk("nulls added at the end");

  BaseObject* gone = walk("N7");
  BaseObject::Free(gone);
  BaseObject* first = parent->GetDown();
  BaseObject::Free(first);
  BaseObject* last = parent->GetDownLast();
  BaseObject::Free(last);
  expectSameAsWalk("found null, first and last child removed");

  walk("N42")->SetName(String("Renamed"));
  expectSameAsWalk("found null renamed");
}

// Same-named nulls stand in the order they were made, under a parent with few children and
// with many, while the lookups follow the children as they come.
TEST_F(ObjectMakerTest, NewNullsFollowTheLastOfTheirName) {
  Load(PlainScene());
  BaseObject* parent = AddNull(nullptr, "Parent");
  EXPECT_EQ(objects->FindChildNull(parent, String("A")), nullptr);  // indexed while it has no children
  const char* names[] = {"A", "B", "C"};
  std::map<std::string, std::vector<BaseObject*>> made;
  for (int i = 0; i < 60; ++i) {
    const char* name = names[i % 3];
    BaseObject* op = objects->FindOrCreateNull(String(name), parent);
    ASSERT_NE(op, nullptr);
    made[name].push_back(op);
    if (i == 10 || i == 59) {
      SCOPED_TRACE(i);
      std::map<std::string, std::vector<BaseObject*>> shown;
      for (BaseObject* c = parent->GetDown(); c; c = c->GetNext()) shown[c->GetName().ToUtf8()].push_back(c);
      EXPECT_EQ(shown, made);
      EXPECT_EQ(parent->GetDown(), made["C"].front()) << "the first of a name goes in front";
      for (const char* n : names) EXPECT_EQ(objects->FindChildNull(parent, String(n)), made[n].front()) << n;
    }
  }
}

TEST_F(ObjectMakerTest, NullAtAPositionIsNeverMarkedAndFollowsTheOrigin) {
  Load(PlainScene());
  loader->origin = Vector(10, 20, 30);
  const Vector at(1, 2, 3);
  for (const Bool moveToOrigin : {false, true}) {
    SCOPED_TRACE(testing::Message() << "moveToOrigin " << moveToOrigin);
    options.moveToOrigin = moveToOrigin;
    BaseObject* parent = AddNull(nullptr, "Lights");
    AddNull(parent, "Lamp")->SetRelPos(Vector(5, 5, 5));
    BaseObject* op = objects->CreateNullAt(String("Lamp"), parent, at);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(parent->GetDown(), op) << "a new one, first";
    EXPECT_EQ(op->GetRelPos(), moveToOrigin ? Vector(-9, -18, -27) : at);
    EXPECT_EQ(op->GetTag(ID_TAG_NEWNULL), nullptr);
  }
}

}  // namespace
}  // namespace kovex_test
