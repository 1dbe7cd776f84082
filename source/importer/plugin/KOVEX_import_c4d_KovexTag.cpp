#include "KOVEX_import_c4d_KovexTag.h"

#include <algorithm>
#include <array>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Options.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Presets.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "c4d_symbols.h"
#include "host/bitmap.h"
#include "host/resource.h"

namespace {

constexpr char kProductLine[] = "Kovex importer for Cinema4D v2.61";

// The options a new tag writes, in the order it lays them out.
constexpr Int kNewTagOptionCount = [] {
  Int n = 0;
  for (const OptionSpec& o : kOptions) n += o.tag.newTagPlace != NOT_ON_NEW_TAG;
  return n;
}();
// Rows of the options table, by index: a pointer into the table is no constant to compare in
// every build (sanitizers).
constexpr auto kNewTagOptions = [] {
  std::array<Int, kNewTagOptionCount> order{};
  order.fill(-1);
  for (Int row = 0; row < static_cast<Int>(std::size(kOptions)); ++row)
    if (kOptions[row].tag.newTagPlace != NOT_ON_NEW_TAG) order.at(kOptions[row].tag.newTagPlace) = row;
  return order;
}();
static_assert(std::ranges::none_of(kNewTagOptions, [](Int row) { return row < 0; }),
              "two options share a place on a new product tag, or a place is left out");

BaseContainer* ContainerOf(GeListNode* node) {
  return node ? static_cast<BaseList2D*>(node)->GetDataInstance() : nullptr;
}

// Adds a static text under its own id as group, unless the host asks for another parameter.
Bool AddStaticText(Description* description, Int32 id, const String& name) {
  const DescID cid(DescLevel(id, DTYPE_STATICTEXT, 0));
  const DescID* single = description->GetSingleDescID();
  if (single && !cid.IsPartOf(*single, nullptr)) return true;
  BaseContainer settings = GetCustomDataTypeDefault(DTYPE_STATICTEXT);
  settings.SetString(DESC_NAME, name);
  return description->SetParameter(cid, settings, DescID(DescLevel(id)));
}

}  // namespace

String KovexRightsNotice() { return StrFromBit7Hex("Copyright \\u00A9 2024 Mardok. All rights reserved."); }

NodeData* cTagKovexPlugin::Alloc() { return HostNew<cTagKovexPlugin>(); }

Bool cTagKovexPlugin::Init(GeListNode* node) {
  return CatchOutOfMemory(false, [&] {
    BaseContainer* bc = ContainerOf(node);
    if (!bc) return false;
    const cParameters d;
    for (const Int row : kNewTagOptions) {
      const OptionSpec& o = kOptions[row];
      StoreOption(o, d, *bc, o.tag.id, o.tag.base);
    }
    bc->SetFloat(KTAG_ORIGIN_X, 0.0);
    bc->SetFloat(KTAG_ORIGIN_Y, 0.0);
    bc->SetFloat(KTAG_ORIGIN_Z, 0.0);
    return true;
  });
}

Bool cTagKovexPlugin::GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) {
  return CatchOutOfMemory(false, [&] {
    if (!description || !description->LoadDescription(ID_TAG_KOVEX)) return false;
    if (!AddStaticText(description, KTAG_PRODUCT, String(kProductLine))) return true;
    if (!AddStaticText(description, KTAG_RIGHTS, KovexRightsNotice())) return true;
    flags |= DESCFLAGS_DESC::LOADED;
    return TagData::GetDDescription(node, description, flags);
  });
}

Bool cTagKovexPlugin::GetDEnabling(GeListNode*, const DescID&, const GeData&, Int32, const BaseContainer*) {
  return false;
}

Bool WriteOptionsToTag(BaseTag* tag, const cParameters* o, const cLoader* loader, const Vector& origin) {
  BaseContainer* bc = ContainerOf(tag);
  if (!bc || !o) return false;
  // A tag holds most options from Init on; what it lacks is appended in the order written
  // here: the file texts, then the options a new tag leaves out.
  if (loader) bc->SetString(KTAG_VERSION_TEXT, loader->versionText);
  bc->SetString(KTAG_FOLDER, o->fileName.GetDirectory().GetString());
  bc->SetString(KTAG_FILE, o->fileName.GetFile().GetString());
  if (loader) bc->SetString(KTAG_INFO_TEXT, loader->infoText);
  for (const OptionSpec& option : kOptions)
    if (option.tag.id != 0) StoreOption(option, *o, *bc, option.tag.id, option.tag.base);
  bc->SetFloat(KTAG_ORIGIN_X, origin.x);
  bc->SetFloat(KTAG_ORIGIN_Y, origin.y);
  bc->SetFloat(KTAG_ORIGIN_Z, origin.z);
  return true;
}

Bool ReadOptionsFromTag(BaseTag* tag, cParameters* o) {
  const BaseContainer* bc = ContainerOf(tag);
  if (!bc || !o) return false;
  for (const OptionSpec& option : kOptions)
    if (option.tag.id != 0) LoadOption(option, *bc, option.tag.id, *o, option.tag.base);
  // With a custom unit the import kept the unit's own scale here.
  if (o->useCustomUnit) {
    constexpr Float64 def = std::get<NumberOption>(OptionOf(OPT_USER_SCALE).kind).def;
    o->userScale = ReadStoredFloat(*bc, KTAG_USER_SCALE, def, UNIT_SCALE_RANGE);
  }
  return true;
}

Bool RegisterKovexTag() {
  const String name = GeLoadString(IDS_TAG_KOVEX);
  if (name.IsEmpty()) return false;
  return RegisterTagPlugin(ID_TAG_KOVEX, name, TAG_VISIBLE, cTagKovexPlugin::Alloc, String("tkovextag"),
                           AutoBitmap(String("Kovex_tag.tif")), 0);
}
