/*
 * Checks the host's Gradient: knots kept as copies in insertion order, settings stored by id, and
 * an alpha gradient made on demand and owned by its parent. It also checks deep copies when a
 * gradient is stored as a value, null answers when allocation fails, and the host's tracking of
 * live gradients. It finishes with a document save and load round trip and the refusal of
 * malformed gradient JSON. The fixture holds a running headless::Host, which Alloc needs.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/state.h"
#include "document/json_values.h"
#include "host/gradient.h"
#include "host/headless.h"
#include "host/material.h"
#include "host/scene.h"
#include "temp_dir.h"

namespace {

// Every field gets a fixed value other than its default, so the equality and round-trip checks
// cover all of them.
GradientKnot Knot(Float pos, const Vector& col, Int32 interpolation = 2) {
  GradientKnot k;
  k.pos = pos;
  k.col = col;
  k.brightness = 0.75;
  k.bias = 0.25;
  k.index = 7;
  k.interpolation = interpolation;
  return k;
}

// Settings of several kinds, two knots and an alpha gradient with a knot of its own.
void FillSample(Gradient& g) {
  // One setting each of Int32, Float and String, so reading back and serializing meet each type.
  g.SetData(1000, GeData(Int32(3)));
  g.SetData(1001, GeData(Float(0.125)));
  g.SetData(1002, GeData(String("mode")));
  g.InsertKnot(Knot(0.0, Vector(1, 0, 0)));
  g.InsertKnot(Knot(1.0, Vector(0, 0, 1), 5));
  g.GetAlphaGradient()->InsertKnot(Knot(0.5, Vector(0.5, 0.5, 0.5)));
}

class GradientTest : public ::testing::Test {
 protected:
  headless::Host host;
  // The host's set of gradients handed out by Alloc; the tests read it to see what Alloc and Free
  // register.
  std::unordered_set<Gradient*>& live() { return host.state().gradients.live; }
};

TEST_F(GradientTest, KnotsAreCopiesInInsertionOrderAndSettingsReadBack) {
  Gradient* g = Gradient::Alloc();
  ASSERT_NE(g, nullptr);
  GradientKnot k = Knot(0.9, Vector(0.1, 0.2, 0.3));
  // InsertKnot answers the new knot's index and appends, so 0.9 stays first even though 0.1 is
  // smaller.
  EXPECT_EQ(g->InsertKnot(k), 0);
  k.pos = 0.1;  // changing the caller's knot must not reach the gradient
  EXPECT_EQ(g->InsertKnot(k), 1);
  ASSERT_EQ(g->GetKnotCount(), 2);
  EXPECT_DOUBLE_EQ(g->GetKnot(0)->pos, 0.9);
  EXPECT_DOUBLE_EQ(g->GetKnot(1)->pos, 0.1);
  EXPECT_EQ(g->GetKnot(2), nullptr);
  EXPECT_EQ(g->GetKnot(-1), nullptr);

  EXPECT_TRUE(g->SetData(42, GeData(Float(2.5))));
  EXPECT_TRUE(g->SetData(42, GeData(Int32(4))));  // replaces
  // The replacing value brings its own type, here DA_LONG after a Float.
  EXPECT_EQ(g->GetData(42).GetType(), DA_LONG);
  EXPECT_EQ(g->GetData(42).GetInt32(), 4);
  EXPECT_TRUE(g->GetData(43).IsEmpty());
  Gradient::Free(g);
  // Free takes the pointer by reference and sets it to null.
  EXPECT_EQ(g, nullptr);
}

TEST_F(GradientTest, AlphaGradientIsMadeOnceAndBelongsToItsGradient) {
  Gradient* g = Gradient::Alloc();
  ASSERT_NE(g, nullptr);
  // FindAlphaGradient only looks. GetAlphaGradient makes the alpha on its first call and answers
  // the same one afterwards.
  EXPECT_EQ(g->FindAlphaGradient(), nullptr);
  Gradient* alpha = g->GetAlphaGradient();
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(g->GetAlphaGradient(), alpha);
  // Free leaves a gradient it did not hand out alone: the alpha is still its gradient's.
  Gradient* notOwned = alpha;
  Gradient::Free(notOwned);
  EXPECT_EQ(notOwned, nullptr);
  EXPECT_EQ(g->GetAlphaGradient(), alpha);
  alpha->InsertKnot(GradientKnot());
  // Only the outer gradient is in the live set, and freeing it takes its alpha along.
  EXPECT_EQ(live().size(), 1u);
  Gradient::Free(g);
  EXPECT_TRUE(live().empty());
}

TEST_F(GradientTest, ValuesHoldDeepCopies) {
  Gradient* g = Gradient::Alloc();
  ASSERT_NE(g, nullptr);
  FillSample(*g);
  BaseContainer bc;
  // Storing the gradient in a GeData copies it together with its alpha.
  bc.SetParameter(DescID(100025), GeData(CUSTOMDATATYPE_GRADIENT, *g));
  // Later changes to the gradient, its alpha included, leave the stored copy as it was.
  g->InsertKnot(GradientKnot());
  g->GetAlphaGradient()->InsertKnot(GradientKnot());
  const auto* stored = static_cast<const Gradient*>(bc.GetCustomDataType(100025, CUSTOMDATATYPE_GRADIENT));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetKnotCount(), 2);
  ASSERT_NE(stored->FindAlphaGradient(), nullptr);
  EXPECT_EQ(stored->FindAlphaGradient()->GetKnotCount(), 1);
  // The stored copy has two knots and g now has three, so they differ.
  EXPECT_FALSE(stored->Equals(*g));

  BaseContainer copy = bc;  // container copies are deep, gradients equal by content
  EXPECT_TRUE(copy == bc);
  Gradient::Free(g);  // the stored values do not depend on it
  EXPECT_EQ(stored->GetData(1002).GetString().ToUtf8(), "mode");
}

TEST_F(GradientTest, TheHostFreesWhatTheModuleLeaves) {
  // Left behind on purpose; the sanitizer build reports it if the host does not free it.
  Gradient* left = Gradient::Alloc();
  ASSERT_NE(left, nullptr);
  left->GetAlphaGradient()->InsertKnot(GradientKnot());
  EXPECT_EQ(live().count(left), 1u);
}

TEST_F(GradientTest, AllocationFailuresAnswerNull) {
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  EXPECT_EQ(Gradient::Alloc(), nullptr);
  Gradient* g = Gradient::Alloc();
  ASSERT_NE(g, nullptr);
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  // A failed alpha allocation answers null but does not stop the next call from making one.
  EXPECT_EQ(g->GetAlphaGradient(), nullptr);
  EXPECT_NE(g->GetAlphaGradient(), nullptr);  // a later request may succeed
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  // A failed knot insert answers -1 and leaves the count at 0.
  EXPECT_EQ(g->InsertKnot(GradientKnot()), -1);
  EXPECT_EQ(g->GetKnotCount(), 0);
  Gradient::Free(g);
}

TEST(GradientWithoutHost, AllocNeedsARunningHost) { EXPECT_EQ(Gradient::Alloc(), nullptr); }

TEST_F(GradientTest, SurvivesSavingAndLoadingADocument) {
  kovex_test::TempDir dir;
  BaseDocument* doc = GetActiveDocument();
  BaseObject* light = BaseObject::Alloc(Olight);
  ASSERT_NE(light, nullptr);
  light->SetName(String("lamp"));
  // A gradient on the stack. The parameter keeps its own copy, so sample is still there to compare
  // against after loading.
  Gradient sample;
  FillSample(sample);
  light->GetDataInstance()->SetParameter(DescID(100025), GeData(CUSTOMDATATYPE_GRADIENT, sample));
  doc->InsertObject(light, nullptr, nullptr);

  const std::string path = (dir.path() / "doc.json").string();
  ASSERT_TRUE(SaveDocument(doc, Filename(String(path))));
  String error;
  BaseDocument* loaded = LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error);
  ASSERT_NE(loaded, nullptr) << error.ToUtf8();
  ASSERT_NE(loaded->GetFirstObject(), nullptr);
  const auto* back = static_cast<const Gradient*>(
      loaded->GetFirstObject()->GetDataInstance()->GetCustomDataType(100025, CUSTOMDATATYPE_GRADIENT));
  ASSERT_NE(back, nullptr);
  // Besides equal content, the alpha must exist and the second knot must keep interpolation 5.
  EXPECT_TRUE(back->Equals(sample));
  ASSERT_NE(back->FindAlphaGradient(), nullptr);
  EXPECT_EQ(back->GetKnot(1)->interpolation, 5);
  BaseDocument::Free(loaded);
}

// Gradients in files from outside: a broken one is refused as malformed, never half read.
TEST_F(GradientTest, MalformedGradientJsonIsRefused) {
  Gradient sample;
  FillSample(sample);
  using Json = nlohmann::ordered_json;
  // good is a correct gradient value as JSON. Each malformed case changes one thing in a copy of
  // it, and emptyData, an empty container, serves as the settings of every nested level.
  const Json good = Json::parse(*headless::ValueToJsonText(GeData(CUSTOMDATATYPE_GRADIENT, sample)));
  const Json emptyData = Json::parse(headless::ContainerToJsonText(BaseContainer()));

  Json noBias = good;
  noBias["data"]["knots"][0].erase("bias");
  Json textPos = good;
  textPos["data"]["knots"][1]["pos"] = Json{{"string", "x"}};
  Json noKnots = good;
  noKnots["data"].erase("knots");
  Json badAlpha = good;
  badAlpha["data"]["alpha"] = 3;
  // Alphas nested far deeper than any real gradient.
  Json deep = Json{{"data", emptyData}, {"knots", Json::array()}};
  for (int i = 0; i < 200; ++i) {
    Json outer{{"data", emptyData}, {"knots", Json::array()}};
    outer["alpha"] = std::move(deep);
    deep = std::move(outer);
  }
  Json tooDeep{{"custom", CUSTOMDATATYPE_GRADIENT}, {"data", std::move(deep)}};

  const struct {
    const char* name;
    const Json& json;
  } cases[] = {{"no bias", noBias}, {"text position", textPos}, {"no knots", noKnots},
               {"alpha no object", badAlpha}, {"alpha too deep", tooDeep}};
  for (const auto& c : cases) {
    GeData out;
    // Each must be refused as Malformed and leave out empty, not partly filled.
    EXPECT_EQ(headless::ValueFromJsonText(c.json.dump(), out), headless::JsonRead::Malformed) << c.name;
    EXPECT_TRUE(out.IsEmpty()) << c.name;
  }
  GeData out;
  // The unedited text loads and equals sample, so the refusals come from the edits alone.
  ASSERT_EQ(headless::ValueFromJsonText(good.dump(), out), headless::JsonRead::Ok);
  EXPECT_TRUE(out.GetCustomDataType(CUSTOMDATATYPE_GRADIENT)->Equals(sample));
}

}  // namespace
