// Result codes of every import step: 0 is success, negative values are host file errors
// (FILEERROR), and each import error doubles as the id of the resource string explaining it.
#pragma once
#include "c4d_symbols.h"
#include "host/types.h"

// Each step here is tested with != RESULT_OK, so any other code, error or cancel, stops the caller
// and is passed up unchanged.
inline constexpr Int32 RESULT_OK = 0;
// The camera builder returns it when CheckUserCancel reports a stop between two cameras.
inline constexpr Int32 RESULT_CANCELED = IDS_CANCELED;  // 14001: the user stopped the import

// Each code below is also the id of its resource string, so the text explaining a code is
// GeLoadString of the code itself. The numbers in the trailing comments follow from c4d_symbols.h.
inline constexpr Int32 RESULT_ERR_OPTIONS_DIALOG = IDS_ERR_OPTIONS_DIALOG;    // 10002
inline constexpr Int32 RESULT_ERR_INSTANCE_DIALOG = IDS_ERR_INSTANCE_DIALOG;  // 10003
inline constexpr Int32 RESULT_ERR_PRODUCT_TAG = IDS_ERR_PRODUCT_TAG;          // 10004
inline constexpr Int32 RESULT_ERR_NO_MEMORY = IDS_ERR_NO_MEMORY;              // 10005
inline constexpr Int32 RESULT_ERR_VERSION_TOO_OLD = IDS_ERR_VERSION_TOO_OLD;  // 10006
inline constexpr Int32 RESULT_ERR_VERSION_UNKNOWN = IDS_ERR_VERSION_UNKNOWN;  // 10007
inline constexpr Int32 RESULT_ERR_NOT_KOVEX = IDS_ERR_NOT_KOVEX;              // 10008
inline constexpr Int32 RESULT_ERR_COUNTS = IDS_ERR_COUNTS;                    // 10009
inline constexpr Int32 RESULT_ERR_10010 = IDS_ERR_10010;                      // never raised
inline constexpr Int32 RESULT_ERR_EMPTY_FILE = IDS_ERR_EMPTY_FILE;            // 10011
inline constexpr Int32 RESULT_ERR_HEADER = IDS_ERR_HEADER;                    // 10012
inline constexpr Int32 RESULT_ERR_NEW_DOCUMENT = IDS_ERR_NEW_DOCUMENT;        // 10013
inline constexpr Int32 RESULT_ERR_UVW_MISMATCH = IDS_ERR_UVW_MISMATCH;        // 10014
inline constexpr Int32 RESULT_ERR_ROOT_NULL = IDS_ERR_ROOT_NULL;              // 10015
inline constexpr Int32 RESULT_ERR_LIGHT_GROUP = IDS_ERR_LIGHT_GROUP;          // 10016
// Returned when FindOrCreateNull gives no group for the cameras under the build root.
inline constexpr Int32 RESULT_ERR_CAMERA_GROUP = IDS_ERR_CAMERA_GROUP;        // 10017
inline constexpr Int32 RESULT_ERR_POLYGON_OBJECT = IDS_ERR_POLYGON_OBJECT;    // 10018
// The camera builder returns it when ReuseOrCreateNull gives no null for a camera's set.
inline constexpr Int32 RESULT_ERR_GROUP_NULL = IDS_ERR_GROUP_NULL;            // 10019
inline constexpr Int32 RESULT_ERR_LIGHT_OBJECT = IDS_ERR_LIGHT_OBJECT;        // 10020
// Returned when BaseObject::Alloc(Ocamera) fails.
inline constexpr Int32 RESULT_ERR_CAMERA_OBJECT = IDS_ERR_CAMERA_OBJECT;      // 10021
// Returned when a resource string that names an object loads empty, as the cameras group name does
// in CreateCameras.
inline constexpr Int32 RESULT_ERR_MISSING_TEXT = IDS_ERR_MISSING_TEXT;        // 10022
// Returned when a camera's target null cannot be created.
inline constexpr Int32 RESULT_ERR_TARGET_NULL = IDS_ERR_TARGET_NULL;          // 10023
inline constexpr Int32 RESULT_ERR_TARGET_TAG = IDS_ERR_TARGET_TAG;            // 10024
inline constexpr Int32 RESULT_ERR_INSTANCE_COUNTS = IDS_ERR_INSTANCE_COUNTS;  // 10025
inline constexpr Int32 RESULT_ERR_POINT_MERGE = IDS_ERR_POINT_MERGE;          // 10026
inline constexpr Int32 RESULT_ERR_UVW_TAG = IDS_ERR_UVW_TAG;                  // 10027
inline constexpr Int32 RESULT_ERR_TEXTURE_TAG = IDS_ERR_TEXTURE_TAG;          // 10028
inline constexpr Int32 RESULT_ERR_10029 = IDS_ERR_10029;                      // never raised
inline constexpr Int32 RESULT_ERR_PHONG = IDS_ERR_PHONG;                      // 10030
inline constexpr Int32 RESULT_ERR_MARKER_TAG = IDS_ERR_MARKER_TAG;            // 10031
inline constexpr Int32 RESULT_ERR_GRASS_TAG = IDS_ERR_GRASS_TAG;              // 10032
inline constexpr Int32 RESULT_ERR_LAYER_LIST = IDS_ERR_LAYER_LIST;            // 10033
inline constexpr Int32 RESULT_ERR_LAYER = IDS_ERR_LAYER;                      // 10034
inline constexpr Int32 RESULT_ERR_MATERIAL = IDS_ERR_MATERIAL;                // 10035
inline constexpr Int32 RESULT_ERR_NORMALS = IDS_ERR_NORMALS;                  // 10036
inline constexpr Int32 RESULT_ERR_SORT_COUNT = IDS_ERR_SORT_COUNT;            // 10037
inline constexpr Int32 RESULT_ERR_SORT_PARENTS = IDS_ERR_SORT_PARENTS;        // 10038
inline constexpr Int32 RESULT_ERR_NO_POINTS = IDS_ERR_NO_POINTS;              // 10039
inline constexpr Int32 RESULT_ERR_OPTIMIZE = IDS_ERR_OPTIMIZE;                // 10040
inline constexpr Int32 RESULT_ERR_INSTANCE_BASE = IDS_ERR_INSTANCE_BASE;      // 10041
inline constexpr Int32 RESULT_ERR_INSTANCE_OBJECT = IDS_ERR_INSTANCE_OBJECT;  // 10042
inline constexpr Int32 RESULT_ERR_INSTANCE_TABLE = IDS_ERR_INSTANCE_TABLE;    // 10043
inline constexpr Int32 RESULT_ERR_LIGHT_TYPE = IDS_ERR_LIGHT_TYPE;            // 10059

// A cancel confirmed inside the file reader travels as the host's user-break file error.
inline constexpr Int32 RESULT_FILE_USERBREAK = -8;
