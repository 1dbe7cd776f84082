// Writes examples/house.kovex: a two-storey house in format 2.50. Run it again after changing
// the scene; the file is the same byte for byte on every run.
//   make_house OUT
#include <cstdio>

#include "kovex_writer.h"

using namespace kovex_test;

namespace {

// Positions in the shader list that MakeHouse fills; the internal shader records and the C4D
// parameter blocks are laid out in the same order, so glass is third and tiles fourth in every
// list, and oak fifth in the shader and C4D block lists.
enum Shader : int32_t { kPlaster, kConcrete, kGlass, kRoofTiles, kWood };
// Positions in s.classes, not the numbers those entries carry: kWindowClass is 2 and selects the
// entry numbered 5.
enum ClassIndex : int32_t { kWallClass, kSlabClass, kWindowClass, kLampClass };
enum LayerIndex : int32_t { kStructureLayer, kOpeningsLayer, kLightingLayer };

constexpr double kStoreyHeight = 3.0;
constexpr double kSlab = 0.25;
// The south and north walls run the full 10 m length; the west and east walls are shortened by
// kWall at both ends so that the four walls do not overlap at the corners.
constexpr double kWall = 0.3;
constexpr double kLength = 10.0;
constexpr double kDepth = 8.0;

// Returns the element index from AddBox after setting its name.
int32_t NamedBox(Scene& s, const char* name, Vec3 min, Vec3 max, int32_t shader, int32_t layer, int32_t cls,
                 int32_t story) {
  const int32_t e = AddBox(s, min, max, shader, layer, cls, story);
  s.elements[e].name = name;
  return e;
}

void AddStorey(Scene& s, int32_t story) {
  // For story 1, z is 3.0: the slab spans 3.0 to 3.25 and the walls span 3.25 to 6.0.
  const double z = story * kStoreyHeight;
  NamedBox(s, "Slab", {0, 0, z}, {kLength, kDepth, z + kSlab}, kConcrete, kStructureLayer, kSlabClass, story);
  const double top = z + kStoreyHeight;
  NamedBox(s, "Wall south", {0, 0, z + kSlab}, {kLength, kWall, top}, kPlaster, kStructureLayer, kWallClass, story);
  NamedBox(s, "Wall north", {0, kDepth - kWall, z + kSlab}, {kLength, kDepth, top}, kPlaster, kStructureLayer,
           kWallClass, story);
  NamedBox(s, "Wall west", {0, kWall, z + kSlab}, {kWall, kDepth - kWall, top}, kPlaster, kStructureLayer,
           kWallClass, story);
  NamedBox(s, "Wall east", {kLength - kWall, kWall, z + kSlab}, {kLength, kDepth - kWall, top}, kPlaster,
           kStructureLayer, kWallClass, story);
  // Three windows of one type in the south wall: instances of the same base.
  for (int k = 0; k < 3; ++k) {
    // The windows start at x 1.5, 4.5 and 7.5 and are each 1.2 wide; position is the pane's centre
    // in x and y and its bottom in z.
    const double x = 1.5 + 3.0 * k;
    const int32_t w = AddElement(s, kOpeningsLayer, kWindowClass, story);
    Element& e = s.elements[w];
    // Numbering runs across storeys: story 1 with k 0 gives "Window 4", so the house holds "Window
    // 1" to "Window 6".
    e.name = "Window " + std::to_string(story * 3 + k + 1);
    e.isInstance = true;
    e.baseName = "Window 120x140";
    e.position = {x + 0.6, 0.15, z + 1.0};
    e.sizeA = e.baseSizeA = 1.2;
    e.sizeB = e.baseSizeB = 0.1;
    e.height = e.baseHeight = 1.4;
    AddBoxFaces(s, w, {x, 0.1, z + 1.0}, {x + 1.2, 0.2, z + 2.4}, kGlass);
  }
}

// A ceiling lamp: an instance of one lamp type, with an omni light just below its shade.
int32_t LampElement(Scene& s, const char* name, double z, int32_t story) {
  // A 0.2 x 0.2 x 0.15 box centred on (5, 4). For the ground floor, z 2.8 puts it between 2.8 and
  // 2.95, under the first floor slab at 3.0.
  const int32_t e = NamedBox(s, name, {4.9, 3.9, z}, {5.1, 4.1, z + 0.15}, kGlass, kLightingLayer, kLampClass, story);
  Element& lamp = s.elements[e];
  lamp.isInstance = true;
  lamp.baseName = "Ceiling lamp";
  lamp.position = {5, 4, z};
  lamp.sizeA = lamp.baseSizeA = 0.2;
  lamp.sizeB = lamp.baseSizeB = 0.2;
  lamp.height = lamp.baseHeight = 0.15;
  return e;
}

Light Lamp(int32_t element, const char* name, int32_t number, Vec3 at) {
  Light l;
  l.elementIndex = element;
  l.type = 1;  // omni
  l.name = name;
  l.lightNumber = number;
  l.colour = {1.0, 0.95, 0.85};
  l.position = at;
  // The target is 2 below the position, so the light points straight down.
  l.target = {at.x, at.y, at.z - 2};
  l.brightness = 0.8;
  l.innerAngle = 30;
  l.outerAngle = 45;
  return l;
}

// The evening sun: a free light whose parameter block describes it in the host's own terms.
Light Sun() {
  Light l;
  l.type = 2;  // spot in the record; the block makes it a soft-shadowed spot of its own
  l.name = "Sun";
  l.lightNumber = 3;
  l.colour = {1.0, 0.9, 0.7};
  l.position = {-6, -8, 12};
  l.target = {5, 4, 0};
  // These entries give the same colour as the record, a stronger intensity, soft shadows and a 60
  // degree outer angle.
  l.params.entries = {
      ParamEntry::Real("C4D_VER_MAIN", 25),
      ParamEntry::Text("C4D_GEN_TYPE", "Spot"),
      ParamEntry::Vector("C4D_GEN_COLOR", 1.0, 0.9, 0.7),
      ParamEntry::Real("C4D_GEN_INTENSITY", 1.2),
      ParamEntry::Text("C4D_GEN_SHADOWTYPE", "Soft"),
      ParamEntry::Real("C4D_DET_OUTERANGLE", 60),
  };
  return l;
}

Scene MakeHouse() {
  Scene s = NewScene(kV250, true);
  s.header.info = "Two-storey house";
  s.header.infoNumber = 1;
  s.sceneNumber = 1;
  s.materialMode = 1;
  s.shaders = {{"Plaster white", 0, 0, {0.92, 0.9, 0.86}},
               {"Concrete", 0, 0, {0.6, 0.6, 0.6}},
               {"Glass", 3, 1, {0.7, 0.85, 1.0}},
               {"Roof tiles", 0, 2, {0.55, 0.2, 0.12}},
               {"Oak", 0, 3, {0.6, 0.42, 0.25}}};
  s.textures.push_back({"tiles", "textures/roof_tiles.tif", TinyTiff(140, 50, 30), std::nullopt});

  InternalShader tiles;
  tiles.hasTexture = true;
  tiles.textureFile = "roof_tiles.tif";
  tiles.textureWidth = 0.4;
  tiles.textureHeight = 0.3;
  tiles.bump = true;
  InternalShader glass;
  glass.hasSurface = true;
  glass.transparency = 0.85;
  // One record per shader; only glass and the roof tiles carry settings, and the others are left
  // default.
  s.internalShaders = {InternalShader{}, InternalShader{}, glass, tiles, InternalShader{}};
  ParamBlock oak;
  oak.entries = {ParamEntry::Real("C4D_VER_MAIN", 25), ParamEntry::Vector("C4D_MAT_COLOR", 0.6, 0.42, 0.25)};
  s.c4dShaders = {ParamBlock{}, ParamBlock{}, ParamBlock{}, ParamBlock{}, oak};

  s.classes = {{0, "Wall"}, {1, "Slab"}, {5, "Window"}, {7, "Lamp"}};
  // Each storey is 3.0 high; the first floor starts at 3.0.
  s.stories = {{0, "Ground floor", 0, kStoreyHeight}, {1, "First floor", kStoreyHeight, kStoreyHeight}};
  s.layers = {{"Structure"}, {"Openings"}, {"Lighting"}};

  AddStorey(s, 0);
  AddStorey(s, 1);
  // The roof overhangs the walls by 0.3 on every side and lies on top of the first floor, from 6.0
  // to 6.3.
  NamedBox(s, "Roof", {-0.3, -0.3, 2 * kStoreyHeight}, {kLength + 0.3, kDepth + 0.3, 2 * kStoreyHeight + 0.3},
           kRoofTiles, kStructureLayer, kSlabClass, 1);
  // The stair rises from the top of the ground slab at 0.25 to the first floor at 3.0.
  NamedBox(s, "Stair", {6.5, 4.0, kSlab}, {7.5, 7.5, kStoreyHeight}, kWood, kStructureLayer, kSlabClass, 0);

  const int32_t lampGround = LampElement(s, "Lamp ground floor", 2.8, 0);
  const int32_t lampFirst = LampElement(s, "Lamp first floor", 5.8, 1);
  // The lamps keep their element indices through elementIndex; the sun is free of any element and
  // takes light number 3.
  s.lights = {Lamp(lampGround, "Ceiling lamp ground", 1, {5, 4, 2.75}),
              Lamp(lampFirst, "Ceiling lamp first", 2, {5, 4, 5.75}), Sun()};

  s.cameraSets = {"Exterior", "Interior"};
  Camera street;
  street.name = "ACCamera_0";
  street.number = 0;
  street.text = "Street view";
  street.position = {-8, -10, 1.7};
  street.target = {5, 4, 3};
  street.fieldOfView = 50;
  street.setIndex = 0;
  // Copied from street, so it keeps the target (5, 4, 3), the 50 degree view and set 0.
  Camera garden = street;
  garden.name = "Garden";
  garden.number = 1;
  garden.text = "Garden view";
  garden.position = {18, 16, 2};
  // Starts from a default Camera, so every field it needs is set here; set 1 is "Interior".
  Camera hall;
  hall.name = "Hall";
  hall.number = 2;
  hall.text = "Ground floor hall";
  hall.position = {1, 1, 1.6};
  hall.target = {8, 6, 1.4};
  hall.fieldOfView = 70;
  hall.setIndex = 1;
  s.cameras = {street, garden, hall};

  // Called after every element is added, so the bounds cover the roof's overhang.
  ComputeBounds(s);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 for wrong usage and with 1 when the file cannot be written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_house OUT\n");
    return 2;
  }
  if (!WriteFile(argv[1], Write(MakeHouse()))) {
    std::fprintf(stderr, "make_house: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
