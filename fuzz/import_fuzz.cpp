// Feeds arbitrary bytes through the whole import, as a person opening the file in the host
// does: the first bytes answer the options and instance dialogs (import_choices.h), the rest
// is the exchange file. Each input gets a fresh host with its own home and module folders, so
// that nothing one input leaves (preferences, presets, material files) changes the next. After
// each import the structural check runs over every document; a document it finds wrong stops
// the run like a crash does.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Dialog.h"
#include "KOVEX_import_c4d_FileReader.h"
#include "host/headless.h"
#include "host/open.h"
#include "host/scene.h"
#include "import_choices.h"
#include "module_host.h"
#include "scene_check.h"

namespace {

using headless::DialogAction;
using namespace import_fuzz;

constexpr Int32 kInstanceDialog = 20000;
constexpr Int32 kObjectPopup = 20003;
constexpr Int32 kInstancePopup = 20004;
constexpr Int32 kProjections = 9;

// The answers to one import's dialogs.
struct Answers {
  std::vector<DialogAction> options;
  std::optional<std::vector<DialogAction>> instances;  // none: OK as the dialog shows it
};

DialogAction Set(Int32 gadget, GeData value) { return {.kind = DialogAction::Set, .gadget = gadget, .value = value}; }
DialogAction Switch(Int32 gadget, uint8_t byte, uint8_t bit) { return Set(gadget, GeData(Int32{(byte & bit) != 0})); }
DialogAction Choose(Int32 gadget, Int32 child) {
  return {.kind = DialogAction::Choose, .gadget = gadget, .value = GeData(child)};
}
DialogAction Click(Int32 gadget) { return {.kind = DialogAction::Click, .gadget = gadget}; }

// One of four values by two bits of byte 5.
Float Pick(uint8_t byte, int shift, const Float (&values)[4]) { return values[(byte >> shift) & 3]; }

Answers Decode(const Choices& c, bool update) {
  Answers a;
  auto& o = a.options;
  if (update) {
    o.push_back(Click(IDC_MODE_UPDATE));
    o.push_back({.kind = DialogAction::SelectRows, .gadget = IDC_TARGETS, .rows = {0}});
  } else {
    o.push_back(Click((c[3] & kNewDocument) ? IDC_MODE_NEW : IDC_MODE_CURRENT));
  }
  // Settings inside a group before the switch that may grey the group out.
  o.push_back(Set(OPT_OPTIMIZE_TOLERANCE, GeData(Pick(c[5], 0, {0.01, 0, 1, 1000}))));
  o.push_back(Set(OPT_UNTRIANGULATE_ANGLE, GeData(Pick(c[5], 2, {0.1, 0, 45, 90}))));
  o.push_back(Set(OPT_PHONG_ANGLE, GeData(Pick(c[5], 4, {30, 0, 90, 180}))));
  o.push_back(Set(OPT_USER_SCALE, GeData(Pick(c[5], 6, {1, 0.0001, 1000, 0.3048}))));
  o.push_back(Choose(OPT_MATERIAL_PLACEMENT, (c[0] & kMaterialOnEachObject) ? 1 : 0));
  o.push_back(Choose(OPT_PROJECTION, ((c[4] >> 3) & 15) % kProjections));
  o.push_back(Switch(OPT_OPTIMIZE_POLYGONS, c[1], kOptimizePolygons));
  o.push_back(Switch(OPT_OPTIMIZE_UNUSED_POINTS, c[1], kOptimizeUnusedPoints));
  o.push_back(Switch(OPT_OPTIMIZE_POINTS, c[1], kOptimizePoints));
  o.push_back(Switch(OPT_UNTRIANGULATE_USE_ANGLE, c[1], kUntriangulateAngleLimit));
  o.push_back(Switch(OPT_UNTRIANGULATE_NGONS, c[1], kUntriangulateNgons));
  o.push_back(Switch(OPT_USE_TEXTURES, c[2], kUseTextures));
  o.push_back(Switch(OPT_SORT_ONLY_NEW, c[3], kSortOnlyNewNulls));
  o.push_back(Switch(OPT_SEPARATOR_SPACES, c[0], kSeparatorBlanks));
  o.push_back(Switch(OPT_GROUP_SHADER, c[0], kGroupShader));
  o.push_back(Switch(OPT_GROUP_STORY, c[0], kGroupStory));
  o.push_back(Switch(OPT_GROUP_CLASS, c[0], kGroupClass));
  o.push_back(Switch(OPT_GROUP_LAYER, c[0], kGroupLayer));
  o.push_back(Switch(OPT_GROUP_ELEMENT_NAME, c[0], kGroupElementName));
  o.push_back(Switch(OPT_INSTANCES, c[0], kInstances));
  o.push_back(Switch(OPT_OPTIMIZE, c[1], kOptimize));
  o.push_back(Switch(OPT_UNTRIANGULATE, c[1], kUntriangulate));
  o.push_back(Switch(OPT_CREATE_MATERIALS, c[2], kCreateMaterials));
  o.push_back(Switch(OPT_IMPORT_MATERIALS, c[2], kImportMaterials));
  o.push_back(Switch(OPT_UVW_TAGS, c[2], kUvwTags));
  o.push_back(Switch(OPT_PHONG, c[2], kPhong));
  o.push_back(Switch(OPT_BREAK_PHONG, c[2], kBreakPhong));
  o.push_back(Switch(OPT_NORMALS_COMMAND, c[2], kAlignNormals));
  o.push_back(Switch(OPT_LIGHTS, c[2], kLights));
  o.push_back(Switch(OPT_CAMERAS, c[3], kCameras));
  o.push_back(Switch(OPT_USE_UNDO, c[3], kUndo));
  o.push_back(Switch(OPT_SORT, c[3], kSort));
  o.push_back(Switch(OPT_MOVE_TO_ORIGIN, c[3], kMoveToOrigin));
  o.push_back(Switch(OPT_REMOVE_EMPTY_POLYGONS, c[3], kRemoveEmptyPolygonObjects));
  o.push_back({.kind = DialogAction::Ok});

  switch (c[4] & 7) {
    case kAllObjects: a.instances = {{Choose(kObjectPopup, 1), Choose(kInstancePopup, 2)}}; break;
    case kAllInstances: a.instances = {{Choose(kObjectPopup, 2), Choose(kInstancePopup, 1)}}; break;
    case kNone: a.instances = {{Choose(kObjectPopup, 2), Choose(kInstancePopup, 2)}}; break;
    case kCancel: a.instances = {{{.kind = DialogAction::Cancel}}}; break;
    default: break;
  }
  if (a.instances) a.instances->push_back({.kind = DialogAction::Ok});
  return a;
}

void CheckEveryDocument() {
  for (const BaseDocument* doc = GetFirstDocument(); doc; doc = doc->GetNext()) {
    const std::string problems = kovex_test::CheckScene(doc);
    if (problems.empty()) continue;
    std::fprintf(stderr, "The import left a wrong document:\n%s", problems.c_str());
    std::abort();
  }
}

void Import(kovex_test::ModuleHost& session, const std::string& path, const Answers& answers) {
  headless::UserScript& script = session.script();
  script.dialogs = {answers.options};
  script.dialogsByResource.clear();
  if (answers.instances) script.dialogsByResource[kInstanceDialog].push_back(*answers.instances);
  headless::OpenSceneFile(session.host(), path);
  CheckEveryDocument();
}

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // An unknown file version asks the maker's server for a newer release: here a closed local
  // port answers at once, so that no input waits on the network.
  ::setenv("KOVEX_UPDATE_URL", "https://127.0.0.1:9/", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kChoiceBytes) return 0;
  Choices first;
  std::copy(data, data + kChoiceBytes, first.begin());
  const uint8_t* file = data + kChoiceBytes;
  const size_t fileSize = size - kChoiceBytes;
  // Small windows, chosen by the input, put the reader's refills inside records.
  cFileReader::SetWindowSizeForTesting((first[3] & kSmallReadWindow) ? static_cast<Int64>(8 + fileSize % 57) : 0);

  kovex_test::ModuleHost session;
  if (!session.StartKovexModule()) {
    std::fprintf(stderr, "the module did not start\n");
    std::abort();
  }
  // The companion library is loaded when the materials are made, after the start.
  const std::filesystem::path library(KOVEX_MELANGE_LIBRARY);
  std::error_code ec;
  std::filesystem::create_symlink(library, session.moduleFolder() / "melange" / library.filename(), ec);
  if (ec) {
    std::fprintf(stderr, "cannot lay out the companion library: %s\n", ec.message().c_str());
    std::abort();
  }
  const std::string path = (session.home() / "fuzz.kovex").string();
  if (!WriteInput(path, file, fileSize)) return 0;

  Import(session, path, Decode(first, false));
  if (first[4] & kUpdateAfterwards) {
    // The update goes into the document that holds the first import: the last one opened.
    BaseDocument* last = GetFirstDocument();
    while (last && last->GetNext()) last = last->GetNext();
    if (last) SetActiveDocument(last);
    Choices second = first;
    second[0] ^= first[6];
    second[2] ^= first[7];
    Import(session, path, Decode(second, true));
  }
  return 0;
}
