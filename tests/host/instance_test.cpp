/*
 * Tests the instance object. Its reference is held as a weak link in the object's own container,
 * so freeing the referenced object clears it. Setting a reference refuses anything that is not an
 * instance, the instance itself and its ancestors, and a looping link written directly still reads
 * as none. GetInstancedMatrix maps objects of the referenced subtree to the instance's placement.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "host/headless.h"
#include "host/instance.h"
#include "host/scene.h"

namespace {

class InstanceTest : public ::testing::Test {
 protected:
  BaseObject* Add(Int32 type, BaseObject* parent = nullptr) {
    BaseObject* op = BaseObject::Alloc(type);
    doc->InsertObject(op, parent, nullptr);
    return op;
  }

  // Declared before doc because members are built in declaration order, so the host exists when
  // doc's initializer calls GetActiveDocument.
  headless::Host host;
  BaseDocument* doc = GetActiveDocument();
};

// Compares each component within 1e-9, since a quarter turn computed from pi/2 leaves rounding
// residue instead of exact zeros.
void ExpectNear(const Vector& a, const Vector& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

TEST_F(InstanceTest, ReferenceIsAWeakLinkInSetting1001) {
  BaseObject* base = Add(Onull);
  BaseObject* inst = Add(Oinstance);
  // The module writes the link straight into the container, as the host's own setting.
  inst->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, base);
  EXPECT_EQ(GetInstanceReference(inst), base);
  BaseObject::Free(base);
  EXPECT_EQ(GetInstanceReference(inst), nullptr);
}

TEST_F(InstanceTest, RefusesWhatIsNoInstanceAndLinksThatShowThemselves) {
  BaseObject* group = Add(Onull);
  BaseObject* inst = Add(Oinstance, group);
  BaseObject* plain = Add(Onull);
  EXPECT_FALSE(SetInstanceReference(plain, group));
  EXPECT_FALSE(SetInstanceReference(inst, inst));
  // group is the parent of inst, so linking it would make the instance show itself.
  EXPECT_FALSE(SetInstanceReference(inst, group));
  EXPECT_EQ(GetInstanceReference(inst), nullptr);
  // Written around the check, a looping link still reads as none.
  inst->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, group);
  EXPECT_EQ(GetInstanceReference(inst), nullptr);
  EXPECT_TRUE(SetInstanceReference(inst, plain));
  EXPECT_EQ(GetInstanceReference(inst), plain);
  EXPECT_TRUE(SetInstanceReference(inst, nullptr));
  EXPECT_EQ(GetInstanceReference(inst), nullptr);
}

TEST_F(InstanceTest, ShowsTheReferenceSubtreeAtTheInstancePlacement) {
  BaseObject* base = Add(Onull);
  base->SetRelPos(Vector(100, 0, 0));  // replaced by the instance's placement
  BaseObject* child = Add(Opolygon, base);
  child->SetRelPos(Vector(1, 0, 0));
  BaseObject* holder = Add(Onull);
  holder->SetRelPos(Vector(0, 10, 0));
  BaseObject* inst = Add(Oinstance, holder);
  inst->SetRelPos(Vector(5, 0, 0));
  inst->SetRelRot(Vector(std::numbers::pi / 2, 0, 0));
  inst->SetRelScale(Vector(-2, 1, 1));
  ASSERT_TRUE(SetInstanceReference(inst, base));

  Matrix m;
  ASSERT_TRUE(GetInstancedMatrix(inst, child, m));
  // The child's origin (1, 0, 0) is mirrored and doubled to (-2, 0, 0), turned a quarter
  // about y to (0, 0, 2), then placed at (5, 10, 0).
  ExpectNear(m * Vector(), Vector(5, 10, 2));
  ASSERT_TRUE(GetInstancedMatrix(inst, base, m));
  // The reference root lands at the instance's own world position, and its own (100, 0, 0) plays
  // no part.
  ExpectNear(m * Vector(), Vector(5, 10, 0));
  // holder lies outside the referenced subtree, so there is no instanced matrix for it.
  EXPECT_FALSE(GetInstancedMatrix(inst, holder, m));
}

}  // namespace
