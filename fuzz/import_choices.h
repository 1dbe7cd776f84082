// The input of the whole-import fuzz target: kChoiceBytes bytes that answer the import's
// dialogs, then the exchange file. Each bit of the first bytes is one switch of the options
// dialog, so that mutations flip options the way a person would. The seed writer uses the
// same names to put chosen answers before its scenes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace import_fuzz {

inline constexpr size_t kChoiceBytes = 8;
using Choices = std::array<uint8_t, kChoiceBytes>;

// Byte 0: grouping.
enum Grouping : uint8_t {
  kGroupShader = 1 << 0, kGroupStory = 1 << 1, kGroupClass = 1 << 2, kGroupLayer = 1 << 3,
  kGroupElementName = 1 << 4, kMaterialOnEachObject = 1 << 5, kInstances = 1 << 6, kSeparatorBlanks = 1 << 7,
};
// Byte 1: optimisation.
enum Optimisation : uint8_t {
  kOptimize = 1 << 0, kOptimizePolygons = 1 << 1, kOptimizeUnusedPoints = 1 << 2, kOptimizePoints = 1 << 3,
  kUntriangulate = 1 << 4, kUntriangulateAngleLimit = 1 << 5, kUntriangulateNgons = 1 << 6,
};
// Byte 2: materials and the objects' tags.
enum Materials : uint8_t {
  kImportMaterials = 1 << 0, kCreateMaterials = 1 << 1, kUseTextures = 1 << 2, kUvwTags = 1 << 3,
  kPhong = 1 << 4, kBreakPhong = 1 << 5, kAlignNormals = 1 << 6, kLights = 1 << 7,
};
// Byte 3: the rest of the dialog, and how the file is read.
enum Other : uint8_t {
  kCameras = 1 << 0, kUndo = 1 << 1, kSort = 1 << 2, kSortOnlyNewNulls = 1 << 3, kMoveToOrigin = 1 << 4,
  kRemoveEmptyPolygonObjects = 1 << 5, kNewDocument = 1 << 6, kSmallReadWindow = 1 << 7,
};
// Byte 4: bits 0-2 the instance dialog's answer (InstanceAnswer), bits 3-6 the texture
// projection (modulo its 9 entries), bit 7 a second import of the same file as an update of
// the first.
enum InstanceAnswer : uint8_t { kAsShown = 0, kAllObjects = 1, kAllInstances = 2, kNone = 3, kCancel = 4 };
inline constexpr uint8_t kUpdateAfterwards = 1 << 7;
// Byte 5: two bits each pick the weld tolerance, the untriangulate angle, the phong angle and
// the import scale from four values; 0 is the dialog's default.
// Bytes 6 and 7: flipped into bytes 0 and 2 for the update, so that it changes grouping and
// materials against the first import.

// The dialog's defaults, as a starting point for seeds.
inline constexpr Choices kDefaults = {
    kGroupShader | kGroupLayer | kInstances | kSeparatorBlanks,
    kOptimize | kOptimizePolygons | kOptimizeUnusedPoints | kOptimizePoints | kUntriangulate | kUntriangulateAngleLimit,
    kImportMaterials | kCreateMaterials | kUseTextures | kUvwTags | kPhong | kBreakPhong | kAlignNormals | kLights,
    kCameras | kUndo | kSort | kSortOnlyNewNulls,
    kAsShown | (6 << 3),
    0, 0, 0};

}  // namespace import_fuzz
