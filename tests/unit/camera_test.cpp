/*
 * Tests cCamera on scenes from the test writer. Import loads the file into the active document
 * under a fresh root null, makes the cameras through an object maker, and hands over the view
 * camera as the import's driver does. The cases cover the switch being off, file order and set
 * nulls, focal length from the field of view, when the editor view takes an imported camera, and
 * older files without numbers or sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_Camera.h"
#include "KOVEX_import_c4d_Results.h"
#include "host/resource.h"
#include "host/view.h"
#include "loader_fixture.h"

namespace {

using kovex_test::Camera;
using kovex_test::Scene;

constexpr double kPi = 3.14159265358979323846;

Scene CameraScene(int32_t version, std::vector<Camera> cameras, std::vector<std::string> sets = {}) {
  Scene scene = kovex_test::MakeBoxScene(version);
  scene.cameras = std::move(cameras);
  // Camera sets are kept only from kV220 on; older scenes drop them.
  if (version >= kovex_test::kV220) scene.cameraSets = std::move(sets);
  return scene;
}

// setIndex -1 leaves a camera directly in the group, as "A" and "D" below; 0 puts it under the
// first set.
Camera MakeCamera(const std::string& name, int32_t number = 0, int32_t set = -1, double fov = 45) {
  Camera c;
  c.name = name;
  c.number = number;
  c.setIndex = set;
  c.fieldOfView = fov;
  c.position = {1, 2, 3};
  c.target = {4, 5, 6};
  return c;
}

class Cameras : public kovex_test::LoaderTest {
 protected:
  // Loads the scene and makes the cameras under a fresh root null of the active document.
  Int32 Import(const Scene& scene) {
    // EXPECT rather than ASSERT, since ASSERT_ cannot return from a function that returns a value;
    // a failed load still runs into CreateCameras.
    EXPECT_EQ(Load(kovex_test::Write(scene)), 0);
    doc = GetActiveDocument();
    PrepareEditorView(doc);
    root = BaseObject::Alloc(Onull);
    root->SetName(String("root"));
    doc->InsertObject(root, nullptr, nullptr);
    run.targetDocument = doc;
    run.buildRoot = root;
    options.nameSeparator = String("::");
    options.importCameras = true;
    objects = std::make_unique<cObjectMaker>(loader.get(), &options, &run);
    // The cCamera unit is local to Import; only its view camera is used after CreateCameras.
    cCamera cameras(loader.get(), objects.get(), &options, &run);
    const Int32 code = cameras.CreateCameras();
    // The import's driver hands the view camera over once the scene stands.
    if (code == RESULT_OK && cameras.ViewCamera()) cCamera::UseAsViewCamera(cameras.ViewCamera());
    return code;
  }

  // Names of the children of op, in order.
  static std::vector<std::string> Children(const BaseObject* op) {
    std::vector<std::string> names;
    for (const BaseObject* c = op ? op->GetDown() : nullptr; c; c = c->GetNext()) names.push_back(c->GetName().ToUtf8());
    return names;
  }

  BaseObject* Group() { return root->GetDown(); }

  BaseDocument* doc = nullptr;
  BaseObject* root = nullptr;
  std::unique_ptr<cObjectMaker> objects;
};

// With the switch off and no build root, CreateCameras must still succeed. A scene with no cameras
// then leaves the root without even the group null.
TEST_F(Cameras, OffOrNoneMakeNoGroupNull) {
  options.importCameras = false;
  Scene scene = CameraScene(kovex_test::kV250, {MakeCamera("A")});
  ASSERT_EQ(Load(kovex_test::Write(scene)), 0);
  cObjectMaker a(loader.get(), &options, &run);
  run.buildRoot = nullptr;
  EXPECT_EQ(cCamera(loader.get(), &a, &options, &run).CreateCameras(), RESULT_OK);

  EXPECT_EQ(Import(CameraScene(kovex_test::kV250, {})), RESULT_OK);
  EXPECT_EQ(root->GetDown(), nullptr);
}

// The numbers 1, 2, 3 become "::n" suffixes, while "D" with number 0 keeps its bare name. Each
// target null follows its camera, and the set null "Set" takes the place of its first camera "B"
// in file order.
TEST_F(Cameras, FileOrderWithEachTargetAfterItsCameraAndSetsSharingANull) {
  ASSERT_EQ(Import(CameraScene(kovex_test::kV250,
                               {MakeCamera("A", 1), MakeCamera("B", 2, 0), MakeCamera("C", 3, 0), MakeCamera("D", 0)},
                               {"Set"})),
            RESULT_OK);
  ASSERT_NE(Group(), nullptr);
  EXPECT_EQ(Group()->GetName().ToUtf8(), GeLoadString(13001).ToUtf8());
  const std::string target = "::" + GeLoadString(13005).ToUtf8();
  EXPECT_EQ(Children(Group()), (std::vector<std::string>{"A::1", "A::1" + target, "Set", "D", "D" + target}));
  // Third child of the group: A, A's target, then the set null.
  BaseObject* set = Group()->GetDown()->GetNext()->GetNext();
  EXPECT_EQ(Children(set), (std::vector<std::string>{"B::2", "B::2" + target, "C::3", "C::3" + target}));

  // The target tag links the camera to its target null.
  BaseObject* camera = Group()->GetDown();
  EXPECT_EQ(camera->GetType(), Ocamera);
  BaseTag* tag = camera->GetTag(Ttargetexpression);
  ASSERT_NE(tag, nullptr);
  // The target tag's link points at the camera's next sibling, its target null.
  EXPECT_EQ(tag->GetDataInstance()->GetLink(1001), camera->GetNext());
  EXPECT_EQ(camera->GetDataInstance()->GetInt32(1001, -1), 0);
  EXPECT_DOUBLE_EQ(camera->GetDataInstance()->GetFloat(1006), 36.0);
}

TEST_F(Cameras, FocalLengthsForNinetyAndSixtyDegrees) {
  // The focal length is 36 / (2 tan(fov / 2)). For 90° that is 36 / (2 × 1) = 18.
  EXPECT_NEAR(cCamera::FocalLength(90 * kPi / 180), 18.0, 1e-9);
  EXPECT_NEAR(cCamera::FocalLength(60 * kPi / 180), 36 / (2 * std::tan(kPi / 6)), 1e-9);
  ASSERT_EQ(Import(CameraScene(kovex_test::kV250, {MakeCamera("A", 0, -1, 90)})), RESULT_OK);
  // The made camera stores that same 18.
  EXPECT_NEAR(Group()->GetDown()->GetDataInstance()->GetFloat(500), 18.0, 1e-6);
}

// Beside the impossible angles a file can hold (the runner's tests), numbers that are none.
TEST_F(Cameras, OnlyAnAngleStrictlyBetweenZeroAndHalfATurnHasAFocalLength) {
  // Just above 0 and just below a half turn still count; 0, a half turn, negatives, a full turn,
  // NaN and infinities do not.
  for (const Float fov : {1e-9, kPi / 2, kPi - 1e-9}) EXPECT_TRUE(cCamera::HasFocalLength(fov)) << fov;
  for (const Float fov : {0.0, -0.0, kPi, -kPi / 2, 2 * kPi, std::nan(""), HUGE_VAL, -HUGE_VAL})
    EXPECT_FALSE(cCamera::HasFocalLength(fov)) << fov;

  // Such a camera answers the host's default focal length.
  ASSERT_EQ(Import(CameraScene(kovex_test::kV250, {MakeCamera("A", 0, -1, 0)})), RESULT_OK);
  BaseObject* camera = Group()->GetDown();
  // No stored value: reading the parameter falls back to the default, 36.
  EXPECT_EQ(camera->GetDataInstance()->GetDataPointer(500), nullptr);
  GeData focal;
  ASSERT_TRUE(camera->GetParameter(DescID(500), focal, DESCFLAGS_GET::NONE));
  EXPECT_EQ(focal.GetFloat(), 36.0);
}

// The view takes the imported first camera only when it has no scene camera of its own and its
// lock value is 0.
TEST_F(Cameras, CurrentViewCameraOnlyWithoutLinkAndUnlocked) {
  struct Case {
    const char* what;
    bool linked;
    Int32 lock;
    bool expectView;
  };
  for (const Case& c : {Case{"free view", false, 0, true}, Case{"view has a camera", true, 0, false},
                        Case{"view locked", false, 1, false}}) {
    SCOPED_TRACE(c.what);
    BaseDocument* active = GetActiveDocument();
    PrepareEditorView(active);
    BaseDraw* view = active->GetActiveBaseDraw();
    ASSERT_NE(view, nullptr);
    BaseObject* other = BaseObject::Alloc(Ocamera);
    active->InsertObject(other, nullptr, nullptr);
    view->SetSceneCamera(c.linked ? other : nullptr);
    // Each case reuses the active document, so the view's camera link and lock value are set again
    // before each import.
    view->GetDataInstance()->SetInt32(1018, c.lock);
    ASSERT_EQ(Import(CameraScene(kovex_test::kV250, {MakeCamera("ACCamera_0", 7), MakeCamera("Other")})), RESULT_OK);
    BaseObject* camera = Group()->GetDown();
    // "ACCamera_0" with number 7 becomes "ACCamera_0::7".
    EXPECT_EQ(camera->GetName().ToUtf8(), "ACCamera_0::7");
    EXPECT_EQ(view->GetSceneCamera() == camera, c.expectView);
  }
}

TEST_F(Cameras, OlderFilesHaveNoNumbersAndNoSetNulls) {
  Camera a = MakeCamera("A", 5);
  a.positionPoint = 0;
  a.targetPoint = 1;
  // At kV213 the number 5 is not added to the name, and CameraScene drops camera sets.
  ASSERT_EQ(Import(CameraScene(kovex_test::kV213, {a})), RESULT_OK);
  const std::string target = "::" + GeLoadString(13005).ToUtf8();
  EXPECT_EQ(Children(Group()), (std::vector<std::string>{"A", "A" + target}));
}

}  // namespace
