// The body: every record of every block, for every accepted version and both Real widths.
#include <algorithm>
#include <cstring>
#include <numbers>

#include "KOVEX_import_c4d_Results.h"
#include "loader_fixture.h"

namespace kovex_test {
namespace {

// Degrees in the file become radians in the loader, so 90 in the file is expected as 90 * kDeg, or
// pi / 2. Results built this way are compared with EXPECT_DOUBLE_EQ, because the multiplication
// can round.
constexpr double kDeg = std::numbers::pi / 180.0;

// Holds one record the loader should hold. indices and uvs run in parallel, corner by corner, and
// both have 3 or 4 entries.
struct ExpectedPolygon {
  int32_t shader, element;
  std::vector<int32_t> indices;
  std::vector<Uv> uvs;
};

// The records the reader makes of the scene's polygon and UVW entries: quadrangles and
// triangles as they are, larger ones as fans around their first corner.
std::vector<ExpectedPolygon> SplitPolygons(const Scene& scene) {
  std::vector<ExpectedPolygon> out;
  // scene.uvws is read at the same index as scene.polygons, so every polygon needs a UVW entry
  // with at least as many corners.
  for (size_t i = 0; i < scene.polygons.size(); ++i) {
    const Polygon& p = scene.polygons[i];
    const std::vector<Uv>& uv = scene.uvws[i].corners;
    const size_t n = p.indices.size();
    // Entries of 0, 1 or 2 corners fall to the else branch, where the loop below does not run, so
    // they give no record at all.
    if (n == 3 || n == 4) {
      out.push_back({p.shader, p.element, p.indices, uv});
    } else {
      // Each corner from the third on closes one triangle with corner 0 and the corner before it.
      // Corners a b c d e give (a b c), (a c d) and (a d e), which is n - 2 triangles.
      for (size_t k = 2; k < n; ++k) {
        out.push_back({p.shader, p.element, {p.indices[0], p.indices[k - 1], p.indices[k]}, {uv[0], uv[k - 1], uv[k]}});
      }
    }
  }
  return out;
}

// Every record of the loader against the scene it was written from.
void ExpectScene(const Scene& scene, const cLoader& l, const cParameters& o) {
  // Later checks depend on the version and the Real width. Many fields exist only from 2.11, 2.12,
  // 2.20 or 2.50 on; before that they are expected at fixed defaults.
  const int32_t v = scene.header.version;
  const bool dp = scene.header.doublePrecision;
  const bool v220 = v >= kV220;
  const double scale = o.userScale;
  // Each scene value is passed through Stored with the file's Real width before it is compared.
  // This lets one set of expectations cover both single- and double-precision files with exact
  // equality.
  auto R = [dp](double x) { return Stored(x, dp); };
  // Compares component by component, each scaled by factor. Positions use userScale; colours use
  // 1.0 and stay unscaled.
  auto ExpectVec = [&](const Vector& got, const Vec3& file, double factor) {
    EXPECT_EQ(got.x, R(file.x) * factor);
    EXPECT_EQ(got.y, R(file.y) * factor);
    EXPECT_EQ(got.z, R(file.z) * factor);
  };

  // The origin is the centre of the bounding box. Entries 0 to 2 are the minima and 3 to 5 the
  // maxima, each scaled before averaging. For example, x from 0 to 4 at scale 2.5 gives (0 + 10) /
  // 2 = 5.
  EXPECT_EQ(l.origin.x, (R(scene.bounds[0]) * scale + R(scene.bounds[3]) * scale) / 2);
  EXPECT_EQ(l.origin.y, (R(scene.bounds[1]) * scale + R(scene.bounds[4]) * scale) / 2);
  EXPECT_EQ(l.origin.z, (R(scene.bounds[2]) * scale + R(scene.bounds[5]) * scale) / 2);
  EXPECT_EQ(l.sceneNumber, scene.sceneNumber);
  // Files before 2.20 carry no material mode, and the loader leaves it at 0.
  EXPECT_EQ(l.materialMode, v220 ? scene.materialMode : 0);

  // ASSERT rather than EXPECT on each count, so that a wrong count stops the function before the
  // loop indexes past either array.
  ASSERT_EQ(l.shaderCount, static_cast<Int32>(scene.shaders.size()));
  for (Int32 i = 0; i < l.shaderCount; ++i) {
    SCOPED_TRACE("shader " + std::to_string(i));
    const Shader& s = scene.shaders[i];
    EXPECT_EQ(Text(l.shaders[i].name), s.name);
    EXPECT_EQ(l.shaders[i].value, s.value);
    EXPECT_EQ(l.shaders[i].kind, s.kind);
    // The three shader values are the colour, unscaled.
    EXPECT_EQ(l.shaders[i].shaderValueA, R(s.colour.x));
    EXPECT_EQ(l.shaders[i].shaderValueB, R(s.colour.y));
    EXPECT_EQ(l.shaders[i].shaderValueC, R(s.colour.z));
  }

  ASSERT_EQ(l.textureCount, static_cast<Int32>(scene.textures.size()));
  for (Int32 i = 0; i < l.textureCount; ++i) {
    const Texture& t = scene.textures[i];
    EXPECT_EQ(Text(l.textures[i].name), t.name);
    EXPECT_EQ(Text(l.textures[i].file), t.file);
    EXPECT_EQ(l.textures[i].dataSize, t.data.size());
    // Every texture in the scene passed here must have data; a texture without data leaves a null
    // pointer, as TexturesSplitTheirFileNames shows.
    ASSERT_NE(l.textureData[i], nullptr);
    EXPECT_EQ(std::memcmp(l.textureData[i], t.data.data(), t.data.size()), 0);
  }

  ASSERT_EQ(l.internalShaderCount, static_cast<Int32>(scene.internalShaders.size()));
  for (Int32 i = 0; i < l.internalShaderCount; ++i) {
    SCOPED_TRACE("internal shader " + std::to_string(i));
    const InternalShader& s = scene.internalShaders[i];
    const InternalShaderRecord& r = l.internalShaders[i];
    EXPECT_EQ(r.hasTexture, s.hasTexture);
    EXPECT_EQ(r.hasSurface, s.hasSurface);
    if (s.hasTexture) {
      EXPECT_EQ(Text(r.textureFile), s.textureFile);
      // The texture angle changes sign as well as unit: 30 degrees in the file is expected as -pi
      // / 6.
      EXPECT_DOUBLE_EQ(r.textureAngle, -R(s.textureAngle) * kDeg);
      EXPECT_EQ(r.textureWidth, R(s.textureWidth));
      EXPECT_EQ(r.textureHeight, R(s.textureHeight));
      EXPECT_EQ(r.textureFlagA, s.bump);
      EXPECT_EQ(r.textureFlagB, s.alpha);
      // Mirror flags exist from 2.11 on; in older files they are always false, whatever the scene
      // holds.
      EXPECT_EQ(r.mirrorX, v >= kV211 && s.mirrorX);
      EXPECT_EQ(r.mirrorY, v >= kV211 && s.mirrorY);
    }
    if (s.hasSurface) {
      EXPECT_EQ(r.surfaceA, R(s.transparency));
      EXPECT_EQ(r.surfaceB, R(s.surfaceValue));
      // Only as many surface values as the scene has are compared.
      for (size_t k = 0; k < s.surfaceValues.size(); ++k) EXPECT_EQ(r.surfaceValues[k], R(s.surfaceValues[k]));
    }
  }

  // The C4D shader block is read from 2.20 on; before that the count stays 0.
  EXPECT_EQ(l.c4dShaderCount, v220 ? static_cast<Int32>(scene.c4dShaders.size()) : 0);

  ASSERT_EQ(l.classCount, static_cast<Int32>(scene.classes.size()));
  for (Int32 i = 0; i < l.classCount; ++i) {
    // Class types are stored from 2.12 on; older classes get -1.
    EXPECT_EQ(l.classes[i].type, v >= kV212 ? scene.classes[i].type : -1);
    EXPECT_EQ(Text(l.classes[i].name), scene.classes[i].name);
  }
  ASSERT_EQ(l.storyCount, static_cast<Int32>(scene.stories.size()));
  for (Int32 i = 0; i < l.storyCount; ++i) {
    EXPECT_EQ(l.stories[i].number, scene.stories[i].number);
    EXPECT_EQ(Text(l.stories[i].name), scene.stories[i].name);
    EXPECT_EQ(l.stories[i].level, R(scene.stories[i].level));
    EXPECT_EQ(l.stories[i].height, R(scene.stories[i].height));
  }
  ASSERT_EQ(l.layerCount, static_cast<Int32>(scene.layers.size()));
  for (Int32 i = 0; i < l.layerCount; ++i) EXPECT_EQ(Text(l.layers[i].name), scene.layers[i].name);

  ASSERT_EQ(l.elementCount, static_cast<Int32>(scene.elements.size()));
  for (Int32 i = 0; i < l.elementCount; ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    const Element& e = scene.elements[i];
    const ElementRecord& r = l.elements[i];
    EXPECT_EQ(r.layerIndex, e.layerIndex);
    EXPECT_EQ(r.classIndex, e.classIndex);
    EXPECT_EQ(r.storyIndex, e.storyIndex);
    // No element belongs to an instance group after loading.
    EXPECT_EQ(r.instanceGroup, -1);
    EXPECT_EQ(r.isInstance, e.isInstance);
    // All elements carry names from 2.50 on. Between 2.11 and 2.50 only instances do, and anything
    // else has an empty name.
    const bool named = v >= kV250 || (e.isInstance && v >= kV211);
    EXPECT_EQ(Text(r.name), named ? e.name : "");
    if (e.isInstance) {
      EXPECT_EQ(Text(r.baseName), e.baseName);
      // The file's second value is z, its third y.
      EXPECT_EQ(r.position.x, R(e.position.x) * scale);
      EXPECT_EQ(r.position.y, R(e.position.z) * scale);
      EXPECT_EQ(r.position.z, R(e.position.y) * scale);
      // Unlike the texture angle, the instance angle keeps its sign.
      EXPECT_DOUBLE_EQ(r.angle, R(e.angle) * kDeg);
      EXPECT_EQ(r.sizeA, R(e.sizeA) * scale);
      EXPECT_EQ(r.sizeB, R(e.sizeB) * scale);
      EXPECT_EQ(r.mirrored, e.mirrored);
      EXPECT_EQ(r.baseSizeA, R(e.baseSizeA) * scale);
      EXPECT_EQ(r.baseSizeB, R(e.baseSizeB) * scale);
      EXPECT_EQ(r.height, R(e.height) * scale);
      EXPECT_EQ(r.baseHeight, R(e.baseHeight) * scale);
      // Before 2.20 the flag is not in the file, and every instance gets true.
      EXPECT_EQ(r.instanceFlag, v220 ? e.instanceFlag : true);
      EXPECT_FALSE(r.classFlag);
    } else {
      // A plain element takes its flags from its class type, which requires a valid class index.
      // Types 4, 5 and 44 set classFlag. Type 7 marks a light, as does any 2.20+ light whose
      // element index names this element.
      const int32_t type = v >= kV212 ? scene.classes[e.classIndex].type : -1;
      EXPECT_TRUE(r.baseName.IsEmpty());
      EXPECT_EQ(r.position, Vector());
      EXPECT_FALSE(r.instanceFlag);
      EXPECT_EQ(r.classFlag, type == 4 || type == 5 || type == 44);
      bool lit = type == 7;
      for (const Light& light : scene.lights) lit = lit || (v220 && light.elementIndex == i);
      EXPECT_EQ(r.hasLight, lit);
    }
  }

  ASSERT_EQ(l.pointCount, static_cast<Int32>(scene.points.size()));
  // Points are scaled by userScale.
  for (Int32 i = 0; i < l.pointCount; ++i) ExpectVec(l.points[i], scene.points[i], scale);
  // Normals are passed over: counted, not kept.
  EXPECT_EQ(l.normalCount, static_cast<Int32>(scene.normals.size()));

  // The expected records come from SplitPolygons. The polygon and UVW arrays must both hold
  // exactly one record per triangle or quadrangle.
  const std::vector<ExpectedPolygon> records = SplitPolygons(scene);
  ASSERT_EQ(l.polygonCount, static_cast<Int32>(records.size()));
  ASSERT_EQ(l.uvwCount, static_cast<Int32>(records.size()));
  for (Int32 k = 0; k < l.polygonCount; ++k) {
    SCOPED_TRACE("polygon record " + std::to_string(k));
    const ExpectedPolygon& e = records[k];
    const PolygonRecord& p = l.polygons[k];
    const UvwRecord& u = l.uvws[k];
    EXPECT_EQ(p.shaderIndex, e.shader);
    EXPECT_EQ(p.elementIndex, e.element);
    ASSERT_EQ(p.cornerCount, static_cast<Int32>(e.indices.size()));
    ASSERT_EQ(u.cornerCount, p.cornerCount);
    for (Int32 c = 0; c < p.cornerCount; ++c) {
      EXPECT_EQ(p.pointIndices[c], e.indices[c]);
      // u and v are scaled by uvwScale, v is negated, and w is 0. For example, (0.4, 0.2) at
      // uvwScale 0.5 becomes (0.2, -0.1, 0).
      EXPECT_EQ(u.Corner(c), Vector(R(e.uvs[c].u) * o.uvwScale, -(R(e.uvs[c].v) * o.uvwScale), 0.0));
    }
    if (p.cornerCount == 3) {  // what the reader does not read stays 0
      EXPECT_EQ(p.pointIndices[3], 0);
      EXPECT_EQ(u.Corner(3), Vector());
    }
  }

  ASSERT_EQ(l.lightCount, static_cast<Int32>(scene.lights.size()));
  for (Int32 i = 0; i < l.lightCount; ++i) {
    SCOPED_TRACE("light " + std::to_string(i));
    const Light& s = scene.lights[i];
    const LightRecord& r = l.lights[i];
    EXPECT_EQ(Text(r.name), s.name);
    // Light types are remapped: file type 0 becomes 4, type 2 becomes 1, and every other type
    // becomes 0, including unknown ones such as 17.
    EXPECT_EQ(r.lightType, s.type == 0 ? 4 : s.type == 2 ? 1 : 0);
    EXPECT_EQ(r.shadowType, s.shadowType);
    EXPECT_EQ(r.brightness, R(s.brightness));
    // Values A, B and C are lengths scaled by userScale; value D is not scaled.
    EXPECT_EQ(r.lightValueA, R(s.valueA) * scale);
    EXPECT_DOUBLE_EQ(r.innerAngle, R(s.innerAngle) * kDeg);
    EXPECT_DOUBLE_EQ(r.outerAngle, R(s.outerAngle) * kDeg);
    EXPECT_EQ(r.lightValueB, R(s.valueB) * scale);
    EXPECT_EQ(r.lightValueC, R(s.valueC) * scale);
    EXPECT_EQ(r.lightValueD, R(s.valueD));
    EXPECT_EQ(r.instanceGroup, -1);
    // From 2.20 on, lights carry their own element, number, colour, position, target and
    // parameters.
    if (v220) {
      EXPECT_EQ(r.elementIndex, s.elementIndex);
      EXPECT_EQ(r.lightNumber, s.lightNumber);
      ExpectVec(r.color, s.colour, 1.0);
      ExpectVec(r.position, s.position, scale);
      ExpectVec(r.target, s.target, scale);
      EXPECT_EQ(r.params.entryCount, static_cast<long>(s.params.entries.size()));
    } else {
      // Before 2.20 a light names points instead: position and target are those already scaled
      // points, and the colour point is divided back by the scale. A colour of 0.4 stored as 1.0
      // at scale 2.5 returns to 0.4.
      EXPECT_EQ(r.elementIndex, -1);
      EXPECT_EQ(r.lightNumber, -1);
      EXPECT_EQ(r.position, l.points[s.positionPoint]);
      EXPECT_EQ(r.target, l.points[s.targetPoint]);
      EXPECT_EQ(r.color, l.points[s.colourPoint] / scale);
      EXPECT_EQ(r.params.entryCount, 0);
      EXPECT_EQ(r.params.entries, nullptr);
    }
  }

  // Camera sets exist from 2.20 on; older files give a count of 0.
  EXPECT_EQ(l.cameraSetCount, v220 ? static_cast<Int32>(scene.cameraSets.size()) : 0);
  for (Int32 i = 0; i < l.cameraSetCount; ++i) EXPECT_EQ(Text(l.cameraSets[i]), scene.cameraSets[i]);
  ASSERT_EQ(l.cameraCount, static_cast<Int32>(scene.cameras.size()));
  for (Int32 i = 0; i < l.cameraCount; ++i) {
    SCOPED_TRACE("camera " + std::to_string(i));
    const Camera& s = scene.cameras[i];
    const CameraRecord& r = l.cameras[i];
    EXPECT_EQ(Text(r.name), s.name);
    // The field of view is converted from degrees to radians, for every version.
    EXPECT_DOUBLE_EQ(r.fieldOfView, R(s.fieldOfView) * kDeg);
    if (v220) {
      EXPECT_EQ(r.cameraNumber, s.number);
      EXPECT_EQ(Text(r.cameraText), s.text);
      ExpectVec(r.position, s.position, scale);
      ExpectVec(r.target, s.target, scale);
      EXPECT_DOUBLE_EQ(r.roll, R(s.roll) * kDeg);
      EXPECT_EQ(r.cameraSetIndex, s.setIndex);
    } else {
      // Before 2.20 cameras have no number, text, roll or set, and take position and target from
      // the point array.
      EXPECT_EQ(r.cameraNumber, -1);
      EXPECT_TRUE(r.cameraText.IsEmpty());
      EXPECT_EQ(r.position, l.points[s.positionPoint]);
      EXPECT_EQ(r.target, l.points[s.targetPoint]);
      EXPECT_EQ(r.roll, 0.0);
      EXPECT_EQ(r.cameraSetIndex, -1);
    }
  }
}

using LoaderBody = LoaderTest;

// Runs every accepted version with both Real widths. userScale 2.5 and uvwScale 0.5 make every
// scaled or negated field differ from its file value.
TEST_F(LoaderBody, EveryBlockOfEveryVersion) {
  for (const Int32 version : kAcceptedVersions) {
    for (const bool doublePrecision : {true, false}) {
      SCOPED_TRACE(std::to_string(version) + (doublePrecision ? " double" : " single"));
      const Scene scene = MakeEveryBlockScene(version, doublePrecision);
      options.userScale = 2.5;
      options.uvwScale = 0.5;
      ASSERT_EQ(Load(Write(scene)), RESULT_OK);
      ExpectScene(scene, *loader, options);
      // The reader stops short of the file's end, 60 bytes from 2.20 on and 52 before.
      EXPECT_EQ(loader->filePosition, file->GetLength() - (version >= kV220 ? 60 : 52));
    }
  }
}

// Every refill of the reader's window and of the file's buffer falls inside a record.
TEST_F(LoaderBody, TinyBuffersReadTheSame) {
  // For each of the three window sizes, the same 2.50 double scene must load into the same records
  // as it does with normal buffers.
  for (const Int64 window : {8, 13, 64}) {
    SCOPED_TRACE(window);
    TinyBuffers tiny(window, 3);
    const Scene scene = MakeEveryBlockScene(kV250, true);
    ASSERT_EQ(Load(Write(scene)), RESULT_OK);
    ExpectScene(scene, *loader, options);
  }
}

// Normals are not used: the reader passes over their bytes and counts them, and holds no
// memory for them, whatever their number.
TEST_F(LoaderBody, NormalsArePassedOverAndCounted) {
  Scene scene = MakeEveryBlockScene(kV250, false);
  scene.normals.clear();
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  // The memory held without normals is the baseline. The second load, with 10000 normals, must
  // hold the same amount.
  const Int64 without = loader->allowance.Held();
  scene.normals.assign(10000, Vec3{0, 0, 1});
  // The transcript is cleared so that the console line searched for below comes from the second
  // load only.
  transcript().Clear();
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  EXPECT_EQ(loader->normalCount, 10000);
  EXPECT_EQ(loader->allowance.Held(), without);
  const std::vector<std::string> lines = ConsoleLines();
  // The console line is matched in full, padding included.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Loader: Normal cnt:               10000"), lines.end());
  ExpectScene(scene, *loader, options);
}

// The corners of even- and odd-indexed UVW records alike can be read in place: a record packed
// below its alignment puts every other record's corners off theirs, which the sanitizer build
// reports when a reference is bound to one.
TEST_F(LoaderBody, UvwCornersOfEveryRecordAreReadInPlace) {
  const Scene scene = MakeBoxScene(kV250, true);
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  ASSERT_GE(loader->uvwCount, 2);
  // Records 0 and 1 cover one even and one odd index, which is what the alignment check needs.
  for (Int32 k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const std::vector<Uv>& expected = scene.uvws[size_t(k)].corners;
    size_t c = 0;
    // The range can yield more corners than the entry has, such as a fourth slot of a triangle, so
    // only the entry's own corners are compared.
    for (const UvwCorner& corner : loader->uvws[k].corners) {
      if (c < expected.size()) {
        EXPECT_EQ(corner.u, expected[c].u);
        // With the fixture's options as they stand, u comes back unchanged and only v is negated.
        EXPECT_EQ(corner.v, -expected[c].v);
      }
      ++c;
    }
  }
}

TEST_F(LoaderBody, Version210WithScales) {
  const Scene scene = MakeEveryBlockScene(kV210, true);
  options.userScale = 2;
  options.uvwScale = 1;
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  // userScale 2 doubles each point exactly, so plain equality holds.
  EXPECT_EQ(loader->points[0].x, 2 * scene.points[0].x);
  EXPECT_EQ(loader->points[7].y, 2 * scene.points[7].y);
  EXPECT_EQ(loader->uvws[1].corners[2].v, -scene.uvws[1].corners[2].v);
  EXPECT_EQ(loader->materialMode, 0);
  EXPECT_EQ(loader->c4dShaderCount, 0);
  // Before 2.20 no C4D shader array is allocated.
  EXPECT_EQ(loader->c4dShaders, nullptr);
  EXPECT_EQ(loader->cameraSetCount, 0);
  // The colour lies in a point, which the scale does not touch in the end.
  const Vec3& colour = scene.points[scene.lights[0].colourPoint];
  // Double precision and no scaling leave the file's colour exact, so no R is needed.
  EXPECT_EQ(loader->lights[0].color, Vector(colour.x, colour.y, colour.z));
}

TEST_F(LoaderBody, FansOfPolygonsAndUvws) {
  // Each row gives a corner count and what it must produce: records, fan triangles, and corners
  // counted across those records.
  struct Row {
    int corners;
    int records;
    int fanTriangles;
    int cornersCounted;
  };
  // 3 and 4 corners stay one record. n >= 5 gives n - 2 triangles, all of them fan triangles, with
  // 3 corners each: 5 gives 3 records and 9 corners, and 9 gives 7 and 21. 0 and 2 give nothing.
  const Row rows[] = {{0, 0, 0, 0}, {2, 0, 0, 0}, {3, 1, 0, 3}, {4, 1, 0, 4}, {5, 3, 3, 9}, {6, 4, 4, 12}, {9, 7, 7, 21}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.corners);
    Scene scene = MakeBoxScene(kV250);
    std::vector<int32_t> indices;
    std::vector<Uv> uvs;
    for (int k = 0; k < row.corners; ++k) {
      indices.push_back(k);
      // The UVs grow with k, so a corner that lands in the wrong slot is caught.
      uvs.push_back({0.1 * k, 0.01 * k});
    }
    // The box's own entries are removed, so the one entry below is all the loader sees.
    scene.polygons.clear();
    scene.uvws.clear();
    AddPolygon(scene, 0, 0, indices, uvs);
    // At least 9 points keep indices 0 to 8 in range for the largest row.
    scene.points.resize(std::max<size_t>(scene.points.size(), 9));
    ASSERT_EQ(Load(Write(scene)), RESULT_OK);
    EXPECT_EQ(loader->polygonCount, row.records);
    EXPECT_EQ(loader->uvwCount, row.records);
    EXPECT_EQ(loader->fanTriangleCount, row.fanTriangles);
    EXPECT_EQ(loader->cornerCount, row.cornersCounted);
    ExpectScene(scene, *loader, options);
    // The entry uses shader 0 and element 0, and the element lies in class 0, story 0 and layer 0.
    // Each of these must count every record made from it.
    for (const auto* counted : {&loader->elements[0].polygonCount, &loader->shaders[0].polygonCount,
                                &loader->classes[0].polygonCount, &loader->stories[0].polygonCount,
                                &loader->layers[0].polygonCount}) {
      EXPECT_EQ(*counted, row.records);
    }
    EXPECT_EQ(loader->layers[0].cornerCount, row.cornersCounted);
  }
}

TEST_F(LoaderBody, PolygonAndCornerCounters) {
  const Scene scene = MakeEveryBlockScene(kV250);
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  // Box: 6 quads; shapes: a triangle and fans of 5 and 6 corners; chair and lamp: 6 quads each.
  EXPECT_EQ(loader->polygonCount, 26);
  EXPECT_EQ(loader->fanTriangleCount, 7);
  EXPECT_EQ(loader->cornerCount, 96);
  struct Counted {
    const char* what;
    Int32 polygons, corners, expectedPolygons, expectedCorners;
  };
  const cLoader& l = *loader;
  // Both story rows and both layer rows add up to the totals of 26 records and 96 corners. Class 2
  // gets 14 and 48, the same as elements 1 and 3 together.
  const Counted rows[] = {
      {"element 0", l.elements[0].polygonCount, l.elements[0].cornerCount, 6, 24},
      {"element 1", l.elements[1].polygonCount, l.elements[1].cornerCount, 8, 24},
      {"element 2", l.elements[2].polygonCount, l.elements[2].cornerCount, 6, 24},
      {"element 3", l.elements[3].polygonCount, l.elements[3].cornerCount, 6, 24},
      {"shader 0", l.shaders[0].polygonCount, l.shaders[0].cornerCount, 6, 24},
      {"shader 1", l.shaders[1].polygonCount, l.shaders[1].cornerCount, 0, 0},
      {"shader 3", l.shaders[3].polygonCount, l.shaders[3].cornerCount, 10, 36},
      {"shader 4", l.shaders[4].polygonCount, l.shaders[4].cornerCount, 10, 36},
      {"class 0", l.classes[0].polygonCount, l.classes[0].cornerCount, 6, 24},
      {"class 1", l.classes[1].polygonCount, l.classes[1].cornerCount, 6, 24},
      {"class 2", l.classes[2].polygonCount, l.classes[2].cornerCount, 14, 48},
      {"story 0", l.stories[0].polygonCount, l.stories[0].cornerCount, 12, 48},
      {"story 1", l.stories[1].polygonCount, l.stories[1].cornerCount, 14, 48},
      {"layer 0", l.layers[0].polygonCount, l.layers[0].cornerCount, 6, 24},
      {"layer 1", l.layers[1].polygonCount, l.layers[1].cornerCount, 20, 72},
  };
  for (const Counted& row : rows) {
    EXPECT_EQ(row.polygons, row.expectedPolygons) << row.what;
    EXPECT_EQ(row.corners, row.expectedCorners) << row.what;
  }
}

TEST_F(LoaderBody, ShaderKindCounters) {
  Scene scene = MakeBoxScene(kV250);
  // Each shader has a name, a value and a kind. Kind 1 has a, b and c, with the largest value 7.
  // Kind 0 has e, kind 2 has g, and kind 3 has f and h. Kind 9 falls in no counter.
  scene.shaders = {{"a", 3, 1, {}}, {"b", 7, 1, {}}, {"c", 5, 1, {}}, {"d", 99, 9, {}},
                   {"e", 50, 0, {}}, {"f", 60, 3, {}}, {"g", 1, 2, {}}, {"h", 70, 3, {}}};
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  EXPECT_EQ(loader->shaderKind0Count, 1);
  EXPECT_EQ(loader->shaderKind1Count, 3);
  EXPECT_EQ(loader->shaderKind1Max, 7);
  EXPECT_EQ(loader->shaderKind2Count, 1);
  EXPECT_EQ(loader->shaderKind3Count, 2);
}

TEST_F(LoaderBody, NoKindOneShaderLeavesTheMaximumAtZero) {
  Scene scene = MakeBoxScene(kV250);
  // The maximum starts at 0, so a kind-1 value of -5 counts but does not lower it.
  scene.shaders = {{"a", -5, 1, {}}, {"b", 9, 2, {}}};
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  EXPECT_EQ(loader->shaderKind1Count, 1);
  EXPECT_EQ(loader->shaderKind1Max, 0);
}

// The trailer counts 3 entries; the fan of one of them needs far more records than the first
// allocation holds, so both arrays grow twice, by 100000 records each time. The records made
// before a growth survive it, also when they come from the same entry.
TEST_F(LoaderBody, ArraysGrowByStepsAndKeepEveryRecord) {
  // 200010 corners make 200008 fan triangles. With the quadrangle and the triangle, that is 200010
  // records against a first capacity of 3 + 100000, so the arrays grow twice.
  constexpr int32_t kFanCorners = 200010;
  for (const bool fanFirst : {true, false}) {
    SCOPED_TRACE(fanFirst ? "fan first" : "fan second");
    Scene scene = NewScene(kV250, false);
    scene.shaders = {{"s", 0, 0, {}}};
    scene.classes = {{0, "c"}};
    scene.stories = {{0, "st", 0, 0}};
    scene.layers = {{"l"}};
    AddElement(scene);
    scene.points.resize(kFanCorners);
    // Each point gets a distinct x, so a wrong index is seen in the comparison.
    for (int32_t i = 0; i < kFanCorners; ++i) scene.points[i] = {double(i), 0, 0};
    std::vector<int32_t> fan(kFanCorners);
    std::vector<Uv> fanUvs(kFanCorners);
    for (int32_t i = 0; i < kFanCorners; ++i) {
      // The reversed indices and the UVs unique to each corner expose any record copied wrongly
      // across a growth.
      fan[i] = kFanCorners - 1 - i;
      fanUvs[i] = {double(i % 1000), double(i / 1000)};
    }
    // The fan comes either first or between the quadrangle and the triangle, so records survive
    // growth wherever they were made.
    if (fanFirst) AddPolygon(scene, 0, 0, fan, fanUvs);
    AddPolygon(scene, 0, 0, {7, 8, 9, 10}, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    if (!fanFirst) AddPolygon(scene, 0, 0, fan, fanUvs);
    AddPolygon(scene, 0, 0, {1, 2, 3}, {{0.5, 0.25}, {0.75, 1}, {1, 1}});

    ASSERT_EQ(Load(Write(scene)), RESULT_OK);
    // One quadrangle, kFanCorners - 2 fan triangles and one triangle.
    const Int32 records = 1 + (kFanCorners - 2) + 1;
    EXPECT_EQ(loader->polygonCount, records);
    EXPECT_EQ(loader->uvwCount, records);
    EXPECT_EQ(loader->polygonCapacity, 3 + 3 * 100000);
    EXPECT_EQ(loader->uvwCapacity, 3 + 3 * 100000);
    ExpectScene(scene, *loader, options);
  }
}

TEST_F(LoaderBody, FirstAllocationIsTheCountPlusOneStep) {
  const Scene scene = MakeBoxScene(kV250);
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  // The first capacity is the entry count plus one step of 100000.
  EXPECT_EQ(loader->polygonCapacity, 6 + 100000);
  EXPECT_EQ(loader->uvwCapacity, 6 + 100000);
}

TEST_F(LoaderBody, TexturesSplitTheirFileNames) {
  Scene scene = MakeBoxScene(kV250);
  // Directories are dropped, and the suffix starts after the last dot: "a.b.tif" gives "a.b" and
  // "tif", and a name without a dot gives an empty suffix. The 40-character name is expected back
  // as 32.
  scene.textures = {{"wood", "textures/wood.jpg", {1, 2, 3}, std::nullopt},
                    {"plain", "plain", {4}, std::nullopt},
                    {"empty", "empty.png", {}, std::nullopt},
                    {std::string(40, 'n'), "a.b.tif", {5, 6}, std::nullopt}};
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  ASSERT_EQ(loader->textureCount, 4);
  const struct {
    const char* name;
    const char* baseName;
    const char* suffix;
  } expected[] = {{"wood", "wood", "jpg"}, {"plain", "plain", ""}, {"empty", "empty", "png"},
                  {"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "a.b", "tif"}};
  for (Int32 i = 0; i < 4; ++i) {
    EXPECT_EQ(Text(loader->textures[i].name), expected[i].name);
    EXPECT_EQ(Text(loader->textures[i].baseName), expected[i].baseName);
    EXPECT_EQ(Text(loader->textures[i].suffix), expected[i].suffix);
  }
  // A texture without data gets a size of 0 and no buffer.
  EXPECT_EQ(loader->textures[2].dataSize, 0u);
  EXPECT_EQ(loader->textureData[2], nullptr);
  EXPECT_EQ(loader->textureData[1][0], 4);
}

// Texts end at their first zero byte; the 256-byte limit of files without the UTF-8 flag holds.
TEST_F(LoaderBody, TextsEndAtTheirFirstZero) {
  Scene scene = MakeBoxScene(kV250);
  scene.header.utf8 = false;
  // The embedded zero ends the name at "Front".
  scene.layers[0].name = std::string("Front\0back", 10);
  // 255 characters take 256 bytes in the file, exactly the limit without the UTF-8 flag; 256
  // characters are refused in loader_errors_test.
  scene.classes[0].name = std::string(255, 'c');
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  EXPECT_EQ(Text(loader->layers[0].name), "Front");
  EXPECT_EQ(Text(loader->classes[0].name), std::string(255, 'c'));
}

TEST_F(LoaderBody, ProgressAndStatusTexts) {
  Scene scene = MakeGridScene(10, 400, kV250);
  ComputeBounds(scene);
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  std::vector<Int64> bars;
  std::vector<std::string> texts;
  for (const auto& entry : transcript().Entries()) {
    if (entry.kind == headless::TranscriptEntry::Kind::StatusBar) bars.push_back(entry.value);
    if (entry.kind == headless::TranscriptEntry::Kind::StatusText) texts.push_back(entry.text);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_FALSE(texts[0].empty());
  EXPECT_FALSE(texts[1].empty());
  ASSERT_FALSE(bars.empty());
  // Progress values must never go back, and must stay within 0 to 100.
  EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
  EXPECT_GE(bars.front(), 0);
  EXPECT_LE(bars.back(), 100);
  // 8800 points, 4000 UVW and 4000 polygon entries: checks at every 1000th.
  EXPECT_GE(bars.size(), 9u + 4 + 4);
  // The status bar is cleared as the last thing the load does.
  EXPECT_EQ(transcript().Entries().back().kind, headless::TranscriptEntry::Kind::StatusClear);
}

TEST_F(LoaderBody, SecondLoadAnswersTheFirstResult) {
  const Scene scene = MakeBoxScene(kV250);
  ASSERT_EQ(Load(Write(scene)), RESULT_OK);
  // A second LoadFile returns the stored result. It reads nothing again, so the counts are not
  // doubled.
  EXPECT_EQ(loader->LoadFile(), RESULT_OK);
  EXPECT_EQ(loader->polygonCount, 6);
  EXPECT_EQ(loader->shaderCount, 1);
}

TEST_F(LoaderBody, DestructionClosesTheFile) {
  ASSERT_EQ(Load(Write(MakeBoxScene(kV250))), RESULT_OK);
  ASSERT_GT(file->GetLength(), 0);
  // Destroying the loader is what closes the file.
  loader.reset();
  // A closed file has no length and reads nothing.
  EXPECT_EQ(file->GetLength(), 0);
  char byte = 0;
  EXPECT_EQ(file->ReadBytes(&byte, 1), 0);
}

}  // namespace
}  // namespace kovex_test
