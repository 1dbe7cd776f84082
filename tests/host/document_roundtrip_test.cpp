/*
 * Checks that the headless host's JSON document format survives a round trip. A document holding
 * every element kind is saved and loaded again, then walked side by side by DocumentCompare. That
 * class first pairs each saved element with its loaded counterpart by list position, then compares
 * every pair, checking links through that pairing. The DocumentRoundTripTest fixture provides a
 * host and a temporary folder, and its helpers write files there and read them back through
 * LoadDocument. Other tests feed in hand-written, reordered, truncated or corrupt text and expect
 * either an equal document or a null result with a non-empty error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "host/gradient.h"
#include "host/headless.h"
#include "host/instance.h"
#include "host/material.h"
#include "host/open.h"
#include "host/polygon.h"
#include "temp_dir.h"

namespace {

using Pairs = std::unordered_map<const BaseList2D*, const BaseList2D*>;

// Walks the saved and the loaded document side by side: same lists, same kinds, same state.
// Links are compared through the pairing, since the loaded elements are new ones.
class DocumentCompare {
 public:
  // All three Lists walks run before any Element call, because a link in one element may point at
  // an element further down the lists; comparing earlier would find it unpaired. Settings kinds
  // are probed from 0 upward until the saved document returns null, and the const_cast lets
  // GetSettingsInstance be called on the const arguments.
  void Run(const BaseDocument& a, const BaseDocument& b) {
    Lists(a.GetLayerObjectRoot()->GetFirst(), b.GetLayerObjectRoot()->GetFirst(), "layer");
    Lists(a.GetFirstMaterial(), b.GetFirstMaterial(), "material");
    Lists(a.GetFirstObject(), b.GetFirstObject(), "object");
    for (const auto& [x, y] : pairs_) Element(*x, *y);
    auto& da = const_cast<BaseDocument&>(a);
    auto& db = const_cast<BaseDocument&>(b);
    for (Int32 kind = 0; da.GetSettingsInstance(kind); ++kind)
      EXPECT_TRUE(*da.GetSettingsInstance(kind) == *db.GetSettingsInstance(kind)) << "settings " << kind;
  }

 private:
  // Recursively walks a sibling chain, then each element's branch heads for every LISTSLOT, then
  // its children, and records each saved element against its loaded counterpart. An ASSERT failing
  // inside this void helper returns only from the current call, so a mismatch stops that branch
  // while the caller's loop goes on.
  void Lists(const GeListNode* a, const GeListNode* b, const std::string& where) {
    // The loop runs while either list still has an element; when only one has run out, the ASSERT
    // below reports it and returns before GetNext is called on null.
    for (; a || b; a = a->GetNext(), b = b->GetNext()) {
      ASSERT_TRUE(a && b) << where << ": lists differ in length";
      const auto* x = dynamic_cast<const BaseList2D*>(a);
      const auto* y = dynamic_cast<const BaseList2D*>(b);
      ASSERT_TRUE(x && y);
      // The path labels every failure message with its place in the tree, for example
      // "object/Building/Wall 1" for the polygon object under the null.
      const std::string here = where + "/" + x->GetName().ToUtf8();
      ASSERT_EQ(x->GetType(), y->GetType()) << here;
      // Keyed by the saved element; Run iterates this unordered map, so pairs are compared in hash
      // order rather than list order.
      pairs_[x] = y;
      for (Int32 slot = 0; slot < static_cast<Int32>(LISTSLOT::COUNT); ++slot) {
        const GeListHead* ha = x->GetBranchHead(static_cast<LISTSLOT>(slot));
        const GeListHead* hb = y->GetBranchHead(static_cast<LISTSLOT>(slot));
        // Both sides must have the same branch slots; only then is it meaningful to descend into
        // hb.
        ASSERT_EQ(ha == nullptr, hb == nullptr) << here;
        if (ha) Lists(ha->GetFirst(), hb->GetFirst(), here);
      }
      // Children are walked after the branches and share this element's path as their prefix.
      Lists(a->GetDown(), b->GetDown(), here);
    }
  }

  // Returns null both for a null input and for any element Lists never reached, so a null saved
  // link expects a null loaded link.
  const BaseList2D* Paired(const BaseList2D* x) const {
    const auto it = pairs_.find(x);
    return it == pairs_.end() ? nullptr : it->second;
  }

  // Compares one pair: name, bits, layer link, each data entry by index, then state kept outside
  // the container for objects, polygon objects, UVW tags, phong tags and materials. The reference
  // dynamic_casts on y throw std::bad_cast if the loaded element is of another class; Lists has
  // already required equal GetType for the pair.
  void Element(const BaseList2D& x, const BaseList2D& y) {
    const std::string name = x.GetName().ToUtf8();
    EXPECT_EQ(name, y.GetName().ToUtf8());
    EXPECT_EQ(x.GetAllBits(), y.GetAllBits()) << name;
    EXPECT_EQ(Paired(x.GetLayerObject()), y.GetLayerObject()) << name;
    const BaseContainer& ca = *x.GetDataInstance();
    const BaseContainer& cb = *y.GetDataInstance();
    // Entries are compared position by position, so the loader must keep the saved entry order,
    // not just the same set of ids.
    ASSERT_EQ(ca.GetCount(), cb.GetCount()) << name;
    for (Int i = 0; i < ca.GetCount(); ++i) {
      EXPECT_EQ(ca.GetIndexId(i), cb.GetIndexId(i)) << name;
      const GeData& va = *ca.GetIndexData(i);
      const GeData& vb = *cb.GetIndexData(i);
      // A link cannot be compared by value because it points at a different element after loading;
      // it must point at the element paired with the saved target.
      if (va.GetType() == DA_ALIASLINK)
        EXPECT_EQ(Paired(va.GetLink()), vb.GetLink()) << name << " link " << ca.GetIndexId(i);
      else
        EXPECT_TRUE(va == vb) << name << " entry " << ca.GetIndexId(i);
    }
    // Transform and modes are compared separately because they are not in the data container.
    if (const auto* oa = dynamic_cast<const BaseObject*>(&x)) {
      const auto& ob = dynamic_cast<const BaseObject&>(y);
      EXPECT_EQ(oa->GetRelPos(), ob.GetRelPos()) << name;
      EXPECT_EQ(oa->GetRelRot(), ob.GetRelRot()) << name;
      EXPECT_EQ(oa->GetRelScale(), ob.GetRelScale()) << name;
      EXPECT_EQ(oa->GetEditorMode(), ob.GetEditorMode()) << name;
      EXPECT_EQ(oa->GetRenderMode(), ob.GetRenderMode()) << name;
    }
    // Points and polygons are compared as whole arrays; both objects are cast to mutable
    // references to call Points() and Polygons().
    if (const auto* pa = dynamic_cast<const PolygonObject*>(&x)) {
      auto& pb = const_cast<PolygonObject&>(dynamic_cast<const PolygonObject&>(y));
      auto& pa2 = const_cast<PolygonObject&>(*pa);
      EXPECT_EQ(pa2.Points(), pb.Points()) << name;
      EXPECT_EQ(pa2.Polygons(), pb.Polygons()) << name;
    }
    if (const auto* ua = dynamic_cast<const UVWTag*>(&x)) {
      const auto& ub = dynamic_cast<const UVWTag&>(y);
      ASSERT_EQ(ua->GetDataCount(), ub.GetDataCount()) << name;
      for (Int32 i = 0; i < ua->GetDataCount(); ++i) {
        // Each index is read from both tags and compared corner by corner, a through d.
        UVWStruct s, t;
        UVWTag::Get(ua->GetDataAddressR(), i, s);
        UVWTag::Get(ub.GetDataAddressR(), i, t);
        EXPECT_TRUE(s.a == t.a && s.b == t.b && s.c == t.c && s.d == t.d) << name << " uvw " << i;
      }
    }
    if (const auto* pa = dynamic_cast<const PhongTag*>(&x)) {
      EXPECT_EQ(pa->GetBrokenEdges(), dynamic_cast<const PhongTag&>(y).GetBrokenEdges()) << name;
    }
    if (const auto* ma = dynamic_cast<const BaseMaterial*>(&x)) {
      const auto& mb = dynamic_cast<const BaseMaterial&>(y);
      // Equal map sizes together with a match for every saved id mean both materials hold the same
      // channel ids.
      ASSERT_EQ(ma->GetChannels().size(), mb.GetChannels().size()) << name;
      for (const auto& [id, channel] : ma->GetChannels())
        EXPECT_TRUE(channel->GetData() == mb.GetChannel(id)->GetData()) << name << " channel " << id;
    }
  }

  // Saved element to loaded element; filled by Lists, read by Paired and by the loop in Run.
  Pairs pairs_;
};

// Each test instance gets its own host and temporary folder, and every file the helpers write goes
// into that folder.
class DocumentRoundTripTest : public ::testing::Test {
 protected:
  headless::Host host;
  kovex_test::TempDir dir;

  std::string PathOf(const std::string& file) const { return (dir.path() / file).string(); }

  // Always writes doc.json, so a second call in one test overwrites the first file. The save
  // result is only EXPECTed, so the load is still attempted after a failed save. When error is
  // given, the loader puts its reason there.
  BaseDocument* SaveAndLoad(const BaseDocument* doc, String* error = nullptr) {
    const std::string path = PathOf("doc.json");
    EXPECT_TRUE(SaveDocument(doc, Filename(String(path))));
    return LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, error);
  }

  // Binary mode keeps the bytes exactly as written, which the byte-for-byte layout test relies on;
  // a missing file gives an empty string.
  std::string ReadText(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The temporary ofstream is flushed and closed at the end of its statement, so the text is fully
  // on disk before LoadDocument opens bad.json.
  BaseDocument* LoadText(const std::string& text, String* error) {
    const std::string path = PathOf("bad.json");
    std::ofstream(path, std::ios::binary) << text;
    return LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, error);
  }
};

// Everything the import builds: a layer, a material with a channel and nested shaders, a
// null with a polygon object (quads, triangles, UVWs, phong with broken edges, texture tag,
// module marker tags), an instance of it, a camera with a target tag, a light, the unit.
BaseDocument* MakeFullDocument() {
  BaseDocument* doc = BaseDocument::Alloc();
  LayerObject* layer = LayerObject::Alloc();
  layer->SetName(String("Walls"));
  // Gives the layer a non-empty container, so Element has at least one layer entry to compare.
  layer->GetDataInstance()->SetVector(1000, Vector(0.5, 0.25, 1));
  doc->GetLayerObjectRoot()->InsertLast(layer);

  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  mat->SetName(String("Brick"));
  doc->InsertMaterial(mat);
  BaseContainer color;
  color.SetVector(BASECHANNEL_COLOR_EX, Vector(0.1, 0.2, 0.3));
  color.SetString(BASECHANNEL_TEXTURE, String("brick.jpg"));
  mat->GetChannel(CHANNEL_COLOR)->SetData(color);
  BaseShader* fusion = BaseShader::Alloc(Xfusion);
  mat->InsertShader(fusion);
  BaseShader* bitmap = BaseShader::Alloc(Xbitmap);
  // The bitmap shader sits inside the fusion shader, which sits inside the material; the links
  // from the fusion shader and from the material into this tree are checked through
  // DocumentCompare's pairing after loading.
  bitmap->GetDataInstance()->SetFilename(BITMAPSHADER_FILENAME, Filename(String("/tex/brick.jpg")));
  fusion->InsertShader(bitmap);
  fusion->GetDataInstance()->SetLink(1001, bitmap);
  mat->GetDataInstance()->SetLink(MATERIAL_BUMP_SHADER, fusion);
  mat->SetLayerObject(layer);

  BaseObject* root = BaseObject::Alloc(Onull);
  root->SetName(String("Building"));
  // This is the only object given BIT_ACTIVE, which is why the test later expects exactly one
  // active object.
  root->SetBit(BIT_ACTIVE);
  doc->InsertObject(root, nullptr, nullptr);

  PolygonObject* poly = PolygonObject::Alloc(5, 3);
  poly->SetName(String("Wall 1"));
  // The points are compared exactly, so each value must come back bit for bit: 1/3 needs every
  // digit, 1e-300 and the smallest denormal probe tiny magnitudes, and 1e17 a large one.
  const Float tiny = std::numeric_limits<Float>::denorm_min();
  const Vector points[] = {Vector(0, 0, 0), Vector(1.0 / 3.0, 0, 0), Vector(1, 1e-300, tiny), Vector(0, 1, -2.5),
                           Vector(1e17, -0.1, 7)};
  for (Int32 i = 0; i < 5; ++i) poly->GetPointW()[i] = points[i];
  poly->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  poly->GetPolygonW()[1] = CPolygon(1, 4, 2);  // triangle: c == d
  poly->GetPolygonW()[2] = CPolygon(3, 2, 4);
  poly->SetRelPos(Vector(10, 20, 30));
  poly->SetRelRot(Vector(0.1, -0.2, 3.14159));
  poly->SetRelScale(Vector(2, 2, 0.5));
  // Editor and render modes get different values, so swapped fields would show up.
  poly->SetEditorMode(MODE::OFF);
  poly->SetRenderMode(MODE::ON);
  poly->SetLayerObject(layer);
  doc->InsertObject(poly, root, nullptr);
  // Three UVW entries, matching the three polygons, each with different corner values, so a
  // shifted index would fail the comparison.
  UVWTag* uvw = UVWTag::Alloc(3);
  for (Int32 i = 0; i < 3; ++i)
    UVWTag::Set(uvw->GetDataAddressW(), i, UVWStruct{Vector(i, 0, 0), Vector(0.25, i, 0), Vector(1, 1, 0), Vector(0, 0.5, 0)});
  poly->InsertTag(uvw);
  poly->SetPhong(true, true, 0.5);
  // The dynamic_cast assumes GetTag(Tphong) finds the phong tag that SetPhong set up.
  dynamic_cast<PhongTag*>(poly->GetTag(Tphong))->SetBrokenEdges({{0, 1}, {2, 4}});
  TextureTag* texture = TextureTag::Alloc();
  texture->SetMaterial(mat);
  texture->SetScale(Vector(3, 3, 1));
  // Placed after the phong tag rather than at the front, so the order of the tag list is part of
  // what the round trip must keep.
  poly->InsertTag(texture, poly->GetTag(Tphong));
  // Each marker tag holds a string and a sub-container, both keyed by its own id, so a dropped
  // nested container or tags coming back out of order fail the entry comparison.
  for (const Int32 marker : {1027290, 1028593, 1028663, 1028680}) {
    BaseTag* tag = poly->MakeTag(marker);
    tag->GetDataInstance()->SetString(1000, String("guid-") + String(std::to_string(marker)));
    BaseContainer sub;
    sub.SetInt32(1, marker);
    tag->GetDataInstance()->SetContainer(1001, sub);
  }

  BaseObject* instance = BaseObject::Alloc(Oinstance);
  instance->SetName(String("Wall 1 copy"));
  instance->SetRelPos(Vector(0, 0, 100));
  // Inserted under root after poly, so it becomes poly's next sibling, which the spot check
  // GetInstanceReference(poly->GetNext()) depends on.
  doc->InsertObject(instance, root, poly);
  SetInstanceReference(instance, poly);

  BaseObject* camera = BaseObject::Alloc(Ocamera);
  camera->SetName(String("Camera"));
  // The top-level order becomes Building, Camera, Sun; MakeTextAndNumberDocument relies on the
  // light being the third top-level object.
  doc->InsertObject(camera, nullptr, root);
  BaseTag* target = camera->MakeTag(Ttargetexpression);
  // A link from a tag to an object in another branch of the tree.
  target->GetDataInstance()->SetLink(1001, root);
  BaseObject* light = BaseObject::Alloc(Olight);
  light->SetName(String("Sun"));
  light->GetDataInstance()->SetFloat(1000, 0.75);
  doc->InsertObject(light, nullptr, camera);

  // A non-default unit scale of 2.5 MM, read back later through the custom data type.
  doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT)
      ->SetData(DOCUMENT_DOCUNIT, GeData(CUSTOMDATATYPE_UNITSCALE, UnitScaleData(2.5, DOCUMENT_UNIT::MM)));
  return doc;
}

TEST_F(DocumentRoundTripTest, EveryElementKindSurvivesSaveAndLoad) {
  BaseDocument* doc = MakeFullDocument();
  String error;
  BaseDocument* loaded = SaveAndLoad(doc, &error);
  ASSERT_NE(loaded, nullptr) << error.ToUtf8();
  // Full structural comparison first; the spot checks below go through the host API directly.
  DocumentCompare().Run(*doc, *loaded);

  // Spot checks through the host API the module reads with.
  BaseObject* poly = loaded->GetFirstObject()->GetDown();
  EXPECT_EQ(GetInstanceReference(poly->GetNext()), poly);
  EXPECT_EQ(poly->GetTagDataCount(Tuvw), 3);
  auto* texture = dynamic_cast<TextureTag*>(poly->GetTag(Ttexture));
  ASSERT_NE(texture, nullptr);
  // There is only one material, so the texture tag's link must resolve to the loaded material.
  EXPECT_EQ(texture->GetMaterial(), loaded->GetFirstMaterial());
  AtomArray* active = AtomArray::Alloc();
  loaded->GetActiveObjects(*active, GETACTIVEOBJECTFLAGS::NONE);
  // Only root was given BIT_ACTIVE before saving.
  EXPECT_EQ(active->GetCount(), 1);
  AtomArray::Free(active);
  auto* unit = static_cast<UnitScaleData*>(loaded->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT)
                                               ->GetCustomDataType(DOCUMENT_DOCUNIT, CUSTOMDATATYPE_UNITSCALE));
  ASSERT_NE(unit, nullptr);
  Float scale = 0;
  DOCUMENT_UNIT u = DOCUMENT_UNIT::UNDEFINED;
  unit->GetUnitScale(scale, u);
  EXPECT_EQ(scale, 2.5);
  EXPECT_EQ(u, DOCUMENT_UNIT::MM);

  // A second round trip writes the same file, apart from the folder the load recorded.
  const std::string second = PathOf("again.json");
  ASSERT_TRUE(SaveDocument(loaded, Filename(String(second))));
  // Parses into ordered_json so key order is kept when the two files are compared.
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(in);
    j.erase("path");
    return j;
  };
  EXPECT_TRUE(read(PathOf("doc.json")) == read(second));
  BaseDocument::Free(doc);
  BaseDocument::Free(loaded);
}

TEST_F(DocumentRoundTripTest, NonFiniteCoordinatesAndEmptyGeometrySurvive) {
  BaseDocument* doc = BaseDocument::Alloc();
  PolygonObject* poly = PolygonObject::Alloc(2, 0);
  // Infinities and NaN have no JSON number form, so these points test how the format represents
  // them.
  poly->GetPointW()[0] = Vector(std::numeric_limits<Float>::infinity(), -std::numeric_limits<Float>::infinity(), 0);
  poly->GetPointW()[1] = Vector(std::nan(""), 0, 0);
  doc->InsertObject(poly, nullptr, nullptr);
  // A second object with no points and no polygons, placed after the first.
  doc->InsertObject(PolygonObject::Alloc(0, 0), nullptr, poly);
  BaseDocument* loaded = SaveAndLoad(doc);
  ASSERT_NE(loaded, nullptr);
  const auto* back = dynamic_cast<const PolygonObject*>(loaded->GetFirstObject());
  ASSERT_EQ(back->GetPointCount(), 2);
  // Infinity equals itself, so EXPECT_EQ works for the first point; NaN never equals itself, hence
  // the isnan check on the second.
  EXPECT_EQ(back->GetPointR()[0], poly->GetPointR()[0]);
  EXPECT_TRUE(std::isnan(back->GetPointR()[1].x));
  EXPECT_EQ(dynamic_cast<const PolygonObject*>(back->GetNext())->GetPointCount(), 0);
  BaseDocument::Free(doc);
  BaseDocument::Free(loaded);
}

// Files written before geometry was read back held one list per point and polygon.
TEST_F(DocumentRoundTripTest, OlderLayoutStillLoads) {
  String error;
  // A version-1 file: points and polygons as nested lists, explicit counts, and no editorMode key.
  BaseDocument* doc = LoadText(R"({"format": "headless-host document", "version": 1, "name": "old",
    "objects": [{"type": 5100, "name": "Box", "data": {"id": 0, "entries": []},
      "position": [1, 2, 3], "rotation": [0, 0, 0], "scale": [1, 1, 1],
      "pointCount": 3, "polygonCount": 1, "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
      "polygons": [[0, 1, 2, 2]], "tags": [], "children": []}],
    "materials": [], "layers": []})",
                               &error);
  ASSERT_NE(doc, nullptr) << error.ToUtf8();
  const auto* poly = dynamic_cast<const PolygonObject*>(doc->GetFirstObject());
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->GetPointCount(), 3);
  EXPECT_EQ(poly->GetPointR()[1], Vector(1, 0, 0));
  // The stored [0, 1, 2, 2] entry reads back equal to the three-argument CPolygon(0, 1, 2).
  EXPECT_EQ(poly->GetPolygonR()[0], CPolygon(0, 1, 2));
  EXPECT_EQ(poly->GetRelPos(), Vector(1, 2, 3));
  // With no editorMode key in the file, the mode stays UNDEF.
  EXPECT_EQ(poly->GetEditorMode(), MODE::UNDEF);
  BaseDocument::Free(doc);
}

// Nests objects through children depth times; depth 1 gives {"objects": [{"type": 5140, "name":
// "n", "children": []}]}.
std::string Nested(int depth) {
  std::string text = R"({"objects": )";
  for (int i = 0; i < depth; ++i) text += R"([{"type": 5140, "name": "n", "children": )";
  text += "[]";
  for (int i = 0; i < depth; ++i) text += "}]";
  return text + "}";
}

// `open` `depth` times, `core`, then `close` as often: a nesting of `depth` levels.
std::string Nest(int depth, const std::string& open, const std::string& core, const std::string& close) {
  // For example, Nest(3, "[", "x", "]") yields "[[[x]]]".
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += core;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// An element whose data holds `entry`.
std::string WithEntry(const std::string& entry) {
  return R"({"objects": [{"type": 5140, "name": "N", "data": {"id": 0, "entries": [)" + entry + "]}}]}";
}

TEST_F(DocumentRoundTripTest, CorruptFilesFailClearly) {
  // An unclosed object prefix; each geometry case appends its own keys and closes it with "}]}".
  const std::string poly = R"({"objects": [{"type": 5100, "name": "P", )";
  struct Case {
    const char* what;
    std::string text;
  };
  // Every case must return null and a non-empty reason. The groups cover schema errors, damaged
  // JSON, values of the wrong kind, numbers out of range, and nesting 5,000 to 100,000 levels
  // deep, which passes only if the loader refuses it with a reason.
  const Case cases[] = {
      {"not JSON", "{\"objects\": ["},
      {"not an object", "[1, 2]"},
      {"objects not a list", R"({"objects": 5})"},
      {"type a string", R"({"objects": [{"type": "5100", "name": "P"}]})"},
      {"type a float out of range", R"({"objects": [{"type": 1e300, "name": "P"}]})"},
      {"name missing", R"({"objects": [{"type": 5140}]})"},
      {"position short", R"({"objects": [{"type": 5140, "name": "N", "position": [1, 2]}]})"},
      {"mode unknown", R"({"objects": [{"type": 5140, "name": "N", "editorMode": 9}]})"},
      {"points not in triples", poly + R"("points": [0, 0, 0, 1]}]})"},
      {"point not a number", poly + R"("points": [0, 0, {}]}]})"},
      {"corner out of range", poly + R"("points": [0, 0, 0], "polygons": [0, 0, 0, 1]}]})"},
      {"negative corner", poly + R"("points": [0, 0, 0], "polygons": [0, 0, 0, -1]}]})"},
      {"corner beyond Int32", poly + R"("points": [0, 0, 0], "polygons": [0, 0, 0, 4294967296]}]})"},
      {"polygons not in fours", poly + R"("points": [0, 0, 0], "polygons": [0, 0, 0]}]})"},
      {"old polygon short", poly + R"("points": [[0, 0, 0]], "polygons": [[0, 0, 0]]}]})"},
      {"point count mismatch", poly + R"("pointCount": 2, "points": [0, 0, 0]}]})"},
      {"huge polygon count", poly + R"("polygonCount": 2147483647, "points": [], "polygons": []}]})"},
      {"geometry on a null", R"({"objects": [{"type": 5140, "name": "N", "points": [0, 0, 0]}]})"},
      {"uvw count mismatch",
       poly + R"("points": [0, 0, 0], "polygons": [0, 0, 0, 0], "tags": [{"type": 5671, "name": "UVW", "uvw": []}]}]})"},
      {"uvw not in twelves", poly + R"("tags": [{"type": 5671, "name": "UVW", "uvw": [1, 2, 3]}]}]})"},
      {"broken edge out of range",
       poly + R"("points": [0, 0, 0], "tags": [{"type": 5612, "name": "Phong", "brokenEdges": [0, 1]}]}]})"},
      {"link not a pair", R"({"objects": [{"type": 5140, "name": "N", "links": [[1001]]}]})"},
      {"link key a string", R"({"objects": [{"type": 5140, "name": "N", "links": [[1001, "x"]]}]})"},
      {"data malformed", R"({"objects": [{"type": 5140, "name": "N", "data": {"id": 0, "entries": 3}}]})"},
      {"settings kind unknown", R"({"settings": [{"kind": 99, "data": {"id": 0, "entries": []}}]})"},
      {"unit unknown",
       R"({"settings": [{"kind": 2, "data": {"id": 0, "entries": []}, "unit": {"scale": 1, "unit": 77}}]})"},
      {"channels not a list", R"({"materials": [{"type": 5703, "name": "M", "channels": 1}]})"},
      {"objects nested too deeply", Nested(5000)},
      // Damaged JSON.
      {"empty file", ""},
      {"text after the document", R"({"objects": []} })"},
      {"words after the document", R"({"objects": []} x)"},
      {"missing comma", poly + R"("points": [0 0 0]}]})"},
      {"unclosed text", R"({"objects": [{"type": 5140, "name": "N}]})"},
      {"not UTF-8", "{\"objects\": [{\"type\": 5140, \"name\": \"\xff\"}]}"},
      {"number with letters", poly + R"("points": [0, 0, 1x]}]})"},
      // Values of the wrong kind.
      {"name a number", R"({"objects": [{"type": 5140, "name": 5}]})"},
      {"document name a list", R"({"name": [], "objects": []})"},
      {"object not an object", R"({"objects": [5]})"},
      {"children an object", R"({"objects": [{"type": 5140, "name": "N", "children": {}}]})"},
      {"tags a text", R"({"objects": [{"type": 5140, "name": "N", "tags": "t"}]})"},
      {"key a text", R"({"objects": [{"type": 5140, "name": "N", "key": "1"}]})"},
      {"bits a float", R"({"objects": [{"type": 5140, "name": "N", "bits": 0.5}]})"},
      {"layer a list", R"({"objects": [{"type": 5140, "name": "N", "layer": [1]}]})"},
      {"data a list", R"({"objects": [{"type": 5140, "name": "N", "data": []}]})"},
      {"entry a number", R"({"objects": [{"type": 5140, "name": "N", "data": {"id": 0, "entries": [7]}}]})"},
      {"settings an object", R"({"settings": {}})"},
      {"shader type missing", R"({"materials": [{"type": 5703, "name": "M", "shaders": [{"name": "S"}]}]})"},
      // Numbers out of every range.
      {"type beyond doubles", R"({"objects": [{"type": 1e400, "name": "P"}]})"},
      {"point beyond doubles", poly + R"("points": [0, 0, 1e400]}]})"},
      {"corner beyond 64 bits", poly + R"("points": [0, 0, 0], "polygons": [0, 0, 0, 99999999999999999999]}]})"},
      {"key beyond 64 bits", R"({"objects": [{"type": 5140, "name": "N", "key": 18446744073709551616}]})"},
      {"int64 beyond 64 bits",
       R"({"objects": [{"type": 5140, "name": "N", "data": {"id": 0, "entries": [{"id": 1, "int64": 9223372036854775808}]}}]})"},
      {"point count beyond doubles", poly + R"("pointCount": 1e300, "points": [0, 0, 0]}]})"},
      // Nesting deeper than any real document.
      {"containers nested too deeply",
       WithEntry(Nest(10000, R"({"id": 1, "container": {"id": 0, "entries": [)", R"({"id": 1, "int32": 0})", "]}}"))},
      // Gradients whose settings hold a gradient: custom data in custom data.
      {"gradients nested too deeply",
       WithEntry(Nest(20000, R"({"id": 1, "custom": 1000481, "data": {"data": {"id": 0, "entries": [)",
                      R"({"id": 1, "int32": 0})", R"(]}, "knots": []}})"))},
      {"shaders nested too deeply",
       R"({"materials": [{"type": 5703, "name": "M", "shaders": )" +
           Nest(5000, R"([{"type": 5833, "name": "S", "shaders": )", "[]", "}]") + "}]}"},
      {"lists nested 100,000 deep", WithEntry(R"({"id": 1, "vector": )" + Nest(100000, "[", "", "]") + "}")},
  };
  // A document returned against the expectation is freed, so one failing case does not leak
  // memory.
  for (const Case& c : cases) {
    String error;
    BaseDocument* doc = LoadText(c.text, &error);
    EXPECT_EQ(doc, nullptr) << c.what;
    EXPECT_FALSE(error.ToUtf8().empty()) << c.what;
    if (doc) BaseDocument::Free(doc);
  }
}

// A link to a key the file does not hold reads as a link to nothing, as before.
TEST_F(DocumentRoundTripTest, DanglingLinksReadAsEmpty) {
  String error;
  // Key 42 and layer 1 refer to no element in the file; both must load as null links instead of
  // failing the load.
  BaseDocument* doc = LoadText(
      R"({"objects": [{"type": 5126, "name": "I", "key": 1, "links": [[1001, 42]], "layer": 1}]})", &error);
  ASSERT_NE(doc, nullptr) << error.ToUtf8();
  EXPECT_EQ(GetInstanceReference(doc->GetFirstObject()), nullptr);
  EXPECT_EQ(doc->GetFirstObject()->GetLayerObject(), nullptr);
  BaseDocument::Free(doc);
}


// Text of every kind the format holds: names with quotes, controls and non-ASCII letters, and
// numbers at the edges of their forms, in element data, a gradient and the geometry.
BaseDocument* MakeTextAndNumberDocument() {
  // Starts from the full document and loads the hard text and numbers onto the light, the third
  // top-level object.
  BaseDocument* doc = MakeFullDocument();
  BaseObject* light = doc->GetFirstObject()->GetNext()->GetNext();
  // The name mixes a quote, a backslash, tab, newline, two control bytes, and two-, three- and
  // four-byte UTF-8 sequences, so the writer must escape some characters and keep the rest byte
  // for byte.
  light->SetName(String(std::string("Lamp \"A\" \\ \t\n\x01\x7f Grüße 日本 𝄞")));
  BaseContainer& data = *light->GetDataInstance();
  // -0.0 checks that the sign survives, 5e-324 is the smallest denormal, 1.7976931348623157e308
  // the largest double, and the float-widened 0.1 needs more digits than 0.1 itself; they go into
  // entries 2000 to 2008.
  const Float floats[] = {0.1, -0.0, 1e-5, 1e21, 123456789012345.0, 5e-324, 1.7976931348623157e308,
                          static_cast<Float>(0.1f), -std::numeric_limits<Float>::infinity()};
  for (Int32 i = 0; i < 9; ++i) data.SetFloat(2000 + i, floats[i]);
  GeData int64;
  int64.SetInt64(std::numeric_limits<Int64>::min());
  data.SetData(2100, int64);
  // 22 is the full length of the literal, so every byte is kept, from the leading 0x1F to the
  // trailing CR LF.
  data.SetString(2101, String(std::string("\x1f text with \"quotes\"\r\n", 22)));
  Gradient gradient;
  GradientKnot knot;
  knot.col = Vector(0.25, 1.0 / 3.0, 1);
  knot.pos = 0.7;
  gradient.InsertKnot(knot);
  // The same knot goes into both the colour gradient and its alpha gradient, so both nested
  // gradients are written and compared.
  gradient.GetAlphaGradient()->InsertKnot(knot);
  data.SetData(2102, GeData(CUSTOMDATATYPE_GRADIENT, gradient));
  return doc;
}

// Files are written as they always were: nlohmann's dump(1) of the document, byte for byte.
TEST_F(DocumentRoundTripTest, SavedTextIsTheLayoutFilesAlwaysHad) {
  BaseDocument* doc = MakeTextAndNumberDocument();
  const std::string path = PathOf("doc.json");
  ASSERT_TRUE(SaveDocument(doc, Filename(String(path))));
  const std::string text = ReadText(path);
  // Re-parsing the file and dumping it with indent 1 plus a newline must give the exact bytes
  // back, which pins key order, indentation, escaping and number format all at once.
  EXPECT_EQ(text, nlohmann::ordered_json::parse(text).dump(1) + "\n");
  String error;
  BaseDocument* loaded = LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error);
  ASSERT_NE(loaded, nullptr) << error.ToUtf8();
  DocumentCompare().Run(*doc, *loaded);
  BaseDocument::Free(doc);
  BaseDocument::Free(loaded);
}

// The reader takes keys in any order: every object of a saved file with its keys reversed
// (type last, tags before geometry, data before custom) loads the same document.
TEST_F(DocumentRoundTripTest, KeysLoadInAnyOrder) {
  BaseDocument* doc = MakeTextAndNumberDocument();
  const std::string path = PathOf("doc.json");
  ASSERT_TRUE(SaveDocument(doc, Filename(String(path))));
  // Rebuilds every object with its keys in reverse order while arrays keep their element order,
  // since list order carries meaning; std::function lets the lambda call itself.
  std::function<nlohmann::ordered_json(const nlohmann::ordered_json&)> reversed = [&](const nlohmann::ordered_json& j) {
    if (j.is_array()) {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const auto& v : j) out.push_back(reversed(v));
      return out;
    }
    if (!j.is_object()) return j;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    // ordered_json keeps insertion order, so the dump below writes the keys reversed.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) out[*k] = reversed(j[*k]);
    return out;
  };
  const std::string text = reversed(nlohmann::ordered_json::parse(ReadText(path))).dump(1);
  // Guards that the reversal took effect, so the load really sees keys out of their saved order.
  ASSERT_LT(text.find("\"settings\""), text.find("\"objects\""));
  ASSERT_LT(text.find("\"knots\""), text.find("\"custom\""));  // a custom value's data before its type
  String error;
  BaseDocument* loaded = LoadText(text, &error);
  ASSERT_NE(loaded, nullptr) << error.ToUtf8();
  DocumentCompare().Run(*doc, *loaded);
  BaseDocument::Free(doc);
  BaseDocument::Free(loaded);
}

// A name that is no Unicode text (a lone surrogate) cannot be written as JSON: the save fails
// with a reason and leaves neither the file nor its temporary copy.
TEST_F(DocumentRoundTripTest, TextThatIsNoUnicodeFailsTheSaveCleanly) {
  BaseDocument* doc = BaseDocument::Alloc();
  BaseObject* op = BaseObject::Alloc(Onull);
  String name;
  // BIT7HEX decoding turns the escape text into a single unpaired surrogate.
  name.SetCString("\\ud800", -1, STRINGENCODING::BIT7HEX);
  op->SetName(name);
  doc->InsertObject(op, nullptr, nullptr);
  const std::string path = PathOf("doc.json");
  std::string error;
  // Calls the JSON writer directly to get its reason as a std::string, which must mention UTF-8.
  EXPECT_FALSE(headless::SaveDocumentJson(doc, path, &error));
  EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
  // Neither the target nor path + ".tmp" may exist afterwards, so a failed save leaves no partial
  // output behind.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  BaseDocument::Free(doc);
}

// A saved file cut short anywhere is refused with a reason.
TEST_F(DocumentRoundTripTest, TruncatedFilesFailClearly) {
  BaseDocument* doc = MakeTextAndNumberDocument();
  const std::string path = PathOf("doc.json");
  ASSERT_TRUE(SaveDocument(doc, Filename(String(path))));
  BaseDocument::Free(doc);
  const std::string text = ReadText(path);
  // The step grows with the prefix (1 + size / 50), so short prefixes are tried byte by byte and
  // long ones more sparsely; at size 100 the next is 103. Every prefix tried lacks at least the
  // last three bytes, so the final closing brace is always missing.
  for (size_t size = 0; size + 2 < text.size(); size += 1 + size / 50) {
    String error;
    BaseDocument* cut = LoadText(text.substr(0, size), &error);
    EXPECT_EQ(cut, nullptr) << size;
    EXPECT_FALSE(error.ToUtf8().empty()) << size;
    if (cut) BaseDocument::Free(cut);
  }
}

}  // namespace
