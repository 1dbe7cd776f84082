// Writes the seed corpora of the fuzz targets. The reader's: small scenes of every version of
// the version table in both Real widths, both material modes that need shader records,
// polygons that collapse to a point or a line, and a few broken ones (bytes before the trailer, Reals
// that are not numbers, a cut file). The whole import's, when its folder is given: the same
// scenes and the example scene, each behind a few answers of the import's dialogs.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "import_choices.h"
#include "kovex_writer.h"

using namespace kovex_test;
using namespace import_fuzz;

namespace {

// The dialogs' defaults, everything off, everything on, and the options the defaults leave
// off: story, class and element grouping, instances as instances, a material on each object,
// an update that changes the grouping.
const std::vector<Choices> kSeedChoices = {
    kDefaults,
    {},
    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
    {kGroupShader | kGroupStory | kGroupClass | kGroupElementName | kMaterialOnEachObject | kInstances,
     kDefaults[1], kDefaults[2], kDefaults[3] | kMoveToOrigin | kRemoveEmptyPolygonObjects,
     kAllInstances | kUpdateAfterwards, 0x55, kGroupStory | kGroupShader, kCreateMaterials},
};

// The box, then polygons that collapse once identical points are joined, the modeling
// commands' hard cases: three corners at one place (alone on a shader of their own, so that
// they make an object), a corner given twice, a quadrangle at one place, a side shared by three
// polygons, and a polygon given twice.
Scene DegenerateScene() {
  Scene s = MakeBoxScene(kV250);
  s.shaders.push_back({"Collapsed", 0, 0, {0.2, 0.4, 0.6}});
  auto at = [&](Vec3 p) {
    s.points.push_back(p);
    return static_cast<int32_t>(s.points.size() - 1);
  };
  const Vec3 p{5, 5, 5}, q{7, 7, 7};
  const int32_t first = at(p);
  AddPolygon(s, 1, 0, {first, at(p), at(p)});
  AddPolygon(s, 0, 0, {first, first, at({6, 5, 5})});
  AddPolygon(s, 0, 0, {at(q), at(q), at(q), at(q)});
  const int32_t a = at({0, 0, 5}), b = at({1, 0, 5});
  for (const double z : {4.0, 5.0, 6.0}) AddPolygon(s, 0, 0, {a, b, at({0.5, 1, z})});
  const int32_t c = at({0.5, -1, 5});
  AddPolygon(s, 0, 0, {b, a, c});
  AddPolygon(s, 0, 0, {b, a, c});
  ComputeBounds(s);
  return s;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s READER_CORPUS [IMPORT_CORPUS EXAMPLE_SCENE]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::pair<std::string, std::vector<uint8_t>>> scenes;
  auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) { scenes.emplace_back(name, bytes); };

  for (const int32_t version : kAcceptedVersions) {
    for (const bool doublePrecision : {true, false}) {
      const std::string tag = std::to_string(version) + (doublePrecision ? "-double" : "-single");
      save("every-block-" + tag, Write(MakeEveryBlockScene(version, doublePrecision)));
      save("box-" + tag, Write(MakeBoxScene(version, doublePrecision)));
    }
  }
  for (const int32_t version : kTooOldVersions) {
    save("too-old-" + std::to_string(version), Write(MakeBoxScene(version)));
  }
  Scene unknown = MakeBoxScene(kV250);
  unknown.header.version = 20002;
  unknown.header.layoutVersion = kV250;
  save("unknown-version", Write(unknown));

  Scene plainTexts = MakeEveryBlockScene(kV250);
  plainTexts.header.utf8 = false;
  save("plain-texts", Write(plainTexts));

  Scene unterminated = MakeEveryBlockScene(kV220, false);
  unterminated.terminateTexts = false;
  save("unterminated-texts", Write(unterminated));

  save("grid", Write(MakeGridScene(3, 5, kV250, false)));

  save("degenerate-geometry", Write(DegenerateScene()));

  // Materials from the file's internal shader records, and from the companion library.
  for (const int32_t mode : {2, 3}) {
    Scene materials = MakeEveryBlockScene(kV250);
    materials.materialMode = mode;
    // Either takes effect only with a record (mode 3: and a C4D block) for every shader.
    materials.internalShaders.resize(materials.shaders.size(), materials.internalShaders.front());
    materials.c4dShaders.resize(materials.shaders.size(), materials.c4dShaders.front());
    save("material-mode-" + std::to_string(mode), Write(materials));
  }

  Scene gap = MakeEveryBlockScene(kV250);
  gap.gap = std::vector<uint8_t>(24, 0);
  save("gap-before-trailer", Write(gap));

  FieldMap fields;
  std::vector<uint8_t> notANumber = Write(MakeEveryBlockScene(kV250), &fields);
  OverwriteReal(notANumber, FieldAt(fields, "lights[0].params.entries[0].cells[1]"), std::nan(""));
  OverwriteReal(notANumber, FieldAt(fields, "cameras[1].roll"), std::nan(""));
  save("not-a-number", notANumber);

  std::vector<uint8_t> cut = Write(MakeEveryBlockScene(kV213));
  Truncate(cut, cut.size() / 2);
  save("cut", cut);

  bool ok = true;
  for (const auto& [name, bytes] : scenes) ok = WriteFile(folder + "/" + name + ".kovex", bytes) && ok;
  std::printf("%zu seeds in %s\n", scenes.size(), folder.c_str());
  if (argc == 4) {
    const std::string importFolder = argv[2];
    const std::vector<uint8_t> example = ReadWhole(argv[3]);
    ok = !example.empty() && ok;
    scenes.emplace_back("example", example);
    for (size_t k = 0; k < kSeedChoices.size(); ++k) {
      for (const auto& [name, bytes] : scenes) {
        std::vector<uint8_t> input(kSeedChoices[k].begin(), kSeedChoices[k].end());
        input.insert(input.end(), bytes.begin(), bytes.end());
        ok = WriteFile(importFolder + "/" + name + "-" + std::to_string(k) + ".bin", input) && ok;
      }
    }
    std::printf("%zu seeds in %s\n", scenes.size() * kSeedChoices.size(), importFolder.c_str());
  }
  if (!ok) {
    std::fprintf(stderr, "could not write the seeds\n");
    return 1;
  }
  return 0;
}
