// The product tag on every import's root null: a read-only copy of the import options, the
// exchange file's name and header texts, and the import's origin.
#pragma once
#include "host/description.h"
#include "host/plugin.h"

class cLoader;
class cParameters;

// Parameters of the description "tkovextag".
enum KovexTagParam : Int32 {
  KTAG_PRODUCT = 30002,  // static text, added in code
  KTAG_RIGHTS = 30003,   // static text, added in code
  KTAG_VERSION_TEXT = 30102,
  KTAG_FOLDER = 30104,
  KTAG_FILE = 30106,
  KTAG_INFO_TEXT = 30108,
  KTAG_GROUP_STORY = 30202,
  KTAG_GROUP_CLASS = 30203,
  KTAG_GROUP_LAYER = 30204,
  KTAG_GROUP_SHADER = 30206,
  KTAG_INSTANCES = 30207,
  KTAG_MATERIAL_PLACEMENT = 30208,  // cycle: KTAG_PLACEMENT_BASE + materialPlacement
  KTAG_GROUP_ELEMENT_NAME = 30209,
  KTAG_SEPARATOR = 30211,
  KTAG_SEPARATOR_SPACES = 30212,
  KTAG_CREATE_MATERIALS = 30301,
  KTAG_PROJECTION = 30302,  // cycle: KTAG_PROJECTION_BASE + textureProjection
  KTAG_USE_TEXTURES = 30303,
  KTAG_TEXTURE_FOLDER = 30304,
  KTAG_LIGHTS = 30402,
  KTAG_CAMERAS = 30403,
  KTAG_NORMALS_COMMAND = 30405,
  KTAG_PHONG = 30407,
  KTAG_PHONG_ANGLE = 30408,
  KTAG_UVW_TAGS = 30411,
  KTAG_UVW_SCALE = 30412,
  KTAG_USER_SCALE = 30507,
  KTAG_USE_CUSTOM_UNIT = 30509,
  KTAG_CUSTOM_UNIT_VALUE = 30510,
  KTAG_CUSTOM_UNIT = 30511,  // cycle: KTAG_UNIT_BASE + customUnit
  KTAG_OPTIMIZE = 30602,
  KTAG_OPTIMIZE_POLYGONS = 30603,
  KTAG_OPTIMIZE_UNUSED_POINTS = 30604,
  KTAG_OPTIMIZE_POINTS = 30605,
  KTAG_OPTIMIZE_TOLERANCE = 30606,
  KTAG_UNTRIANGULATE = 30608,
  KTAG_UNTRIANGULATE_USE_ANGLE = 30609,
  KTAG_UNTRIANGULATE_NGONS = 30610,
  KTAG_UNTRIANGULATE_ANGLE = 30611,
  KTAG_USE_UNDO = 30701,
  KTAG_SORT = 30702,
  KTAG_SORT_ONLY_NEW = 30703,
  KTAG_MOVE_TO_ORIGIN = 30704,
  KTAG_ORIGIN_X = 30705,
  KTAG_ORIGIN_Y = 30706,
  KTAG_ORIGIN_Z = 30707,
  KTAG_REMOVE_EMPTY_POLYGONS = 30708,

  KTAG_PLACEMENT_BASE = 30290,
  KTAG_PROJECTION_BASE = 30390,
  KTAG_UNIT_BASE = 30580,
};

class cTagKovexPlugin : public TagData {
 public:
  static NodeData* Alloc();

  Bool Init(GeListNode* node) override;
  Bool GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) override;
  // Every parameter is shown read-only.
  Bool GetDEnabling(GeListNode* node, const DescID& id, const GeData& value, Int32 flags,
                    const BaseContainer* itemDesc) override;
};

// Copies the options (and, when given, the reader's file texts) and the import's origin into
// the tag's container. False when there is no tag or no options.
Bool WriteOptionsToTag(BaseTag* tag, const cParameters* options, const cLoader* loader, const Vector& origin);
// The reverse copy of the options; an id that is missing, of another type or holding a value
// no import writes gives the default.
Bool ReadOptionsFromTag(BaseTag* tag, cParameters* options);

// The maker's one-line rights notice (tag parameter 30003, options dialog header).
String KovexRightsNotice();

// First registration of PluginStart.
Bool RegisterKovexTag();
