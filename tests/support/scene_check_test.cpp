// The structural check itself, on a document made by hand: it passes a sound one and names
// each kind of fault, also those no import makes (a base freed under its instances).
#include "scene_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/instance.h"
#include "host/polygon.h"
#include "host_fixture.h"

namespace kovex_test {
namespace {

// A null "Base" holding a triangle "Mesh" with its UVW tag, an instance "Inst" of the base,
// and a null "Holder" that links the instance from a nested container and from a tag.
struct Sample {
  BaseDocument* doc = nullptr;
  BaseObject* base = nullptr;
  PolygonObject* mesh = nullptr;
  BaseObject* inst = nullptr;
  BaseObject* holder = nullptr;
};

constexpr Int32 kNested = 7, kLinkId = 5;

Sample MakeSample(BaseDocument* doc) {
  Sample s;
  s.doc = doc;
  s.base = BaseObject::Alloc(Onull);
  s.base->SetName(String("Base"));
  s.mesh = PolygonObject::Alloc(3, 1);
  s.mesh->SetName(String("Mesh"));
  s.mesh->GetPolygonW()[0] = CPolygon(0, 1, 2);
  s.mesh->InsertTag(UVWTag::Alloc(1));
  s.inst = BaseObject::Alloc(Oinstance);
  s.inst->SetName(String("Inst"));
  s.holder = BaseObject::Alloc(Onull);
  s.holder->SetName(String("Holder"));
  BaseContainer nested;
  nested.SetLink(kLinkId, s.inst);
  s.holder->GetDataInstance()->SetContainer(kNested, nested);
  s.holder->MakeTag(Tphong)->GetDataInstance()->SetLink(kLinkId, s.inst);
  doc->InsertObject(s.holder, nullptr, nullptr);
  doc->InsertObject(s.inst, nullptr, nullptr);
  doc->InsertObject(s.base, nullptr, nullptr);
  s.mesh->InsertUnder(s.base);
  SetInstanceReference(s.inst, s.base);
  return s;
}

class SceneCheckTest : public HostFixture {};

TEST_F(SceneCheckTest, PassesASoundDocumentAndNamesEachFault) {
  struct Case {
    const char* what;
    std::function<void(Sample&, BaseDocument* other)> breakIt;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"sound", [](Sample&, BaseDocument*) {}, ""},
      {"base freed under its instance", [](Sample& s, BaseDocument*) { BaseObject::Free(s.base); },
       "\"Inst\": link 1001 does not resolve\n\"Inst\": instance without a base\n"},
      {"instance without a link", [](Sample& s, BaseDocument*) { SetInstanceReference(s.inst, nullptr); },
       "\"Inst\": instance without a base\n"},
      {"base moved into another document",
       [](Sample& s, BaseDocument* other) {
         s.base->Remove();
         other->InsertObject(s.base, nullptr, nullptr);
       },
       "\"Inst\": instance shows an object of another document\n"},
      {"linked object freed: nested container and tag",
       [](Sample& s, BaseDocument*) { BaseObject::Free(s.inst); },
       "\"Holder\" > 7: link 5 does not resolve\n\"Holder\" tag 5612: link 5 does not resolve\n"},
      {"corner past the points", [](Sample& s, BaseDocument*) { s.mesh->GetPolygonW()[0].c = 3; },
       "\"Mesh\": polygon 0 uses point 3 of 3\n"},
      {"negative corner", [](Sample& s, BaseDocument*) { s.mesh->GetPolygonW()[0].d = -1; },
       "\"Mesh\": polygon 0 uses point -1 of 3\n"},
      {"UVW tag longer than the polygons",
       [](Sample& s, BaseDocument*) {
         s.mesh->KillTag(Tuvw);
         s.mesh->InsertTag(UVWTag::Alloc(2));
       },
       "\"Mesh\": UVW tag has 2 entries for 1 polygons\n"},
  };
  for (const Case& c : cases) {
    BaseDocument* doc = BaseDocument::Alloc();
    BaseDocument* other = BaseDocument::Alloc();
    Sample s = MakeSample(doc);
    c.breakIt(s, other);
    EXPECT_EQ(CheckScene(doc), c.expected) << c.what;
    BaseDocument::Free(doc);
    BaseDocument::Free(other);
  }
  EXPECT_EQ(CheckScene(nullptr), "");
}

}  // namespace
}  // namespace kovex_test
