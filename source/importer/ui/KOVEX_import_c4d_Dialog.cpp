/*
 * Runs the options dialog shown before an import. It lists the file's details and units, shows and
 * reads every option of the parameters record through the option table, keeps named presets in the
 * plugin's world container, and offers import roots already in the active document as update
 * targets. InitValues fills the gadgets in a fixed order: file information and units first, then
 * the record is saved as the defaults preset and reloaded from the last-import slot, shown, and
 * finally overridden by the product tag of a preselected target. Command reads only the options a
 * gadget affects back into the record and re-enables the gadgets that depend on them. OnOk reads
 * everything, saves it as the last import, clamps the scales and closes. The preset table maps
 * each popup entry to the world-container slot that holds the preset.
 */
#include "KOVEX_import_c4d_Dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "KOVEX_import_c4d_Help.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_KovexTag.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Options.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Presets.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "Zenkit_Util.h"
#include "c4d_symbols.h"
#include "host/prefs.h"
#include "host/resource.h"
#include "host/scene.h"
#include "host/ui.h"

namespace {

constexpr char kDialogTitle[] = "Kovex importer for Cinema4D";
constexpr char kCreditLine[] = "Exchange files written by the Kovex exporter for ArchiCAD";
constexpr char kLinkText[] = "'Mardok'";

// The target list: one text column.
constexpr Int32 TARGET_COLUMN_NAME = 1851878757;  // 'name'

// Keys of a preset-table row.
constexpr Int32 ROW_INDEX = 0;
constexpr Int32 ROW_NAME = 1;
constexpr Int32 ROW_SLOT = 2;
constexpr Int32 ROW_USER = 3;

constexpr Int32 SEPARATOR_ENTRY = -1;

// Gadgets that follow the optimise switch.
constexpr Int32 kOptimizeDependents[] = {IDC_GRP_OPTIMIZE, OPT_OPTIMIZE_POLYGONS, OPT_OPTIMIZE_UNUSED_POINTS,
                                         OPT_OPTIMIZE_POINTS, IDC_GRP_TOLERANCE};

// Used only to pad the file-information lines.
String Blanks(Int n) { return String(std::string(static_cast<size_t>(n), ' ')); }

// A label, ":" and n blanks, then the value: the file-information line format.
String InfoLine(Int32 labelId, Int blanks, const String& value) {
  // For example, a label "Points", 10 blanks and 1234 give "Points:" followed by ten spaces and
  // "1234".
  return GeLoadString(labelId) + String(":") + Blanks(blanks) + value;
}

String Decimal(Int64 v) { return String::IntToString(v); }

// Exactly five decimals, as many integer digits as needed.
String FiveDecimals(Float v) {
  char text[64];
  // For example, 0.01 gives "0.01000" and 100 gives "100.00000".
  std::snprintf(text, sizeof text, "%.5f", v);
  return String(text);
}

// Callers check for null; a missing world container leaves presets unlisted and unsaved counts.
BaseContainer* WorldPresets() { return GetWorldPluginData(ID_WORLD_PRESETS); }

Bool IsRootOfImport(BaseObject* op) {
  // An import root is recognised only by one of these three tags, whatever kind of object carries
  // it; callers add the null-type check.
  return op->GetTag(ID_TAG_KOVEX) || op->GetTag(ID_TAG_FOREIGN_ROOT_A) || op->GetTag(ID_TAG_FOREIGN_ROOT_B);
}

// The next object of a walk below `top` (null: the document's top level) after op's subtree.
BaseObject* NextAfterSubtree(BaseObject* op, BaseObject* top) {
  // Climbs until a level has a next sibling. For example, if op is the last child of A and A has a
  // sibling B, B is returned. Reaching `top` ends the walk, so it never leaves the part of the
  // document it started in.
  while (op) {
    if (BaseObject* next = op->GetNext()) return next;
    op = op->GetUp();
    if (op == top) return nullptr;
  }
  return nullptr;
}

}  // namespace

cDialog::cDialog(cParameters* aOptions, cImportRun* aRun, cLoader* aReader, Bool aFileGiven)
    : options(aOptions), run(aRun), reader(aReader), fileGiven(aFileGiven) {
  if (options) {
    // The suffix is dropped so the bare name can be compared with the names of import-root nulls;
    // "house.ext" becomes "house".
    fileBaseName = options->fileName;
    fileBaseName.ClearSuffix();
  }
  // The destructor sets the pointer back to busy for the import that follows the dialog.
  SetMousePointer(MOUSE_NORMAL);
  // Made last: a constructor that stopped after it would leave it to nobody.
  candidateSelection = BaseSelect::Alloc();
}

cDialog::~cDialog() {
  SetMousePointer(MOUSE_BUSY);
  // Drops the preset rows; the list view is detached last so it holds no reference to the closing
  // dialog.
  presetTable.FlushAll();
  BaseSelect::Free(candidateSelection);
  candidateList.AttachListView(nullptr, 0);
}

// ---- layout and start ------------------------------------------------------------------

Bool cDialog::CreateLayout() {
  return CatchOutOfMemory(false, [&] {
    if (!GeModalDialog::CreateLayout()) return false;
    // The header below is filled whatever this answers, but the target list view is attached only
    // when the resource, and so its gadget, was loaded.
    const Bool loaded = LoadDialogResource(DLG_OPTIONS);

    // The header is set also without the resource.
    SetTitle(String(kDialogTitle));
    SetString(IDC_HEADER_VERSION, String(" v ") + String(KOVEX_VERSION_TEXT));
    SetString(IDC_HEADER_RIGHTS, KovexRightsNotice());
    SetHyperlink(this, IDC_HEADER_LINK, String(kLinkText), String(KOVEX_WEB_ADDRESS));
    SetString(IDC_HEADER_CREDIT, String(kCreditLine));
    logo.LoadImage(String("Kovex_logo.tif"));
    name.LoadImage(String("Kovex_name.tif"));
    AttachUserArea(logo, IDC_HEADER_LOGO, USERAREAFLAGS::COREMESSAGE);
    AttachUserArea(name, IDC_HEADER_NAME, USERAREAFLAGS::COREMESSAGE);

    if (loaded) candidateList.AttachListView(this, IDC_TARGETS);
    return loaded;
  });
}

Bool cDialog::InitValues() {
  return CatchOutOfMemory(false, [&] {
    if (!GeModalDialog::InitValues()) return false;
    if (!options) return false;

    // The dialog opens in current-document mode; update mode and the target list stay disabled
    // unless an import root is found below.
    SetBool(IDC_MODE_NEW, false);
    SetBool(IDC_MODE_CURRENT, true);
    SetBool(IDC_MODE_UPDATE, false);
    Enable(IDC_MODE_UPDATE, false);
    Enable(IDC_TARGETS, false);

    FillFileInfo();
    // The custom-unit names are consecutive string ids starting at the kilometre, the same run
    // ShowDocumentUnit indexes.
    for (Int32 unit = 0; unit < CUSTOM_UNIT_COUNT; ++unit) AddChild(OPT_CUSTOM_UNIT, unit, GeLoadString(IDS_UNIT_KILOMETER + unit));
    ShowFileUnit();
    ShowDocumentUnit();

    // The record's values at this point are stored as the defaults preset on every opening, before
    // the last-import preset replaces them in the record.
    options->Save(PRESET_SLOT_DEFAULTS, true, GeLoadString(IDS_PRESET_DEFAULTS));
    options->Load(PRESET_SLOT_LAST_IMPORT);

    SetDialogValues();
    FillPresetList();
    // RowOfSlot answers -1 when no last-import preset is listed; the popup then selects its first
    // entry.
    SetInt32(IDC_PRESETS, std::max(0, RowOfSlot(PRESET_SLOT_LAST_IMPORT)));
    EnablePresetButtons(false);

    ClearCandidateList();
    BaseContainer layout;
    layout.SetInt32(TARGET_COLUMN_NAME, LV_COLUMN_TEXT);
    candidateList.SetLayout(1, layout);
    BaseDocument* doc = GetActiveDocument();
    // Without a document the walk starts at null and finds nothing.
    CollectUpdateCandidates(doc ? doc->GetFirstObject() : nullptr);
    candidateList.DataChanged();
    // CollectUpdateCandidates may already have switched the record to update mode, which is why
    // the list follows Updating() rather than the radio buttons.
    if (candidateCount > 0) {
      Enable(IDC_TARGETS, options->Updating());
      Enable(IDC_MODE_UPDATE, true);
    }

    // Runs after the candidates are collected, so a preselected target's stored options override
    // the last-import values; RefreshPresetList then shows or drops the from-tag entry.
    TakeOptionsFromTag();
    RefreshPresetList();
    return true;
  });
}

void cDialog::FillFileInfo() {
  const String folder = options->fileName.GetDirectory().GetString();
  const String file = options->fileName.GetFileString();
  SetString(IDC_FILE_NAME, file);
  // Without a reader only the file name gadget is set.
  if (!reader) return;

  Int32 entry = 0;
  AddChild(IDC_FILE_INFO, entry++, InfoLine(IDS_INFO_FOLDER, 14, folder));
  AddChild(IDC_FILE_INFO, entry++, InfoLine(IDS_INFO_FILE, 16, file));
  AddChild(IDC_FILE_INFO, entry++, InfoLine(IDS_INFO_TEXT, 10, reader->infoText));
  AddChild(IDC_FILE_INFO, entry++, InfoLine(IDS_INFO_VERSION, 9, reader->versionText));
  // The number line appears only for files of FILE_VERSION_211 or later; entry ids still increase
  // by one per line.
  if (reader->version >= FILE_VERSION_211) AddChild(IDC_FILE_INFO, entry++, InfoLine(IDS_INFO_NUMBER, 3, Decimal(reader->infoNumber)));
  // The separator takes the id -1, so it does not use up an entry id.
  AddChild(IDC_FILE_INFO, SEPARATOR_ENTRY, String(""));
  AddChild(IDC_FILE_INFO, entry++, InfoLine(IDS_INFO_POINTS, 10, Decimal(reader->fileCounts[COUNT_POINTS])));
  AddChild(IDC_FILE_INFO, entry++, InfoLine(IDS_INFO_POLYGONS, 6, Decimal(reader->fileCounts[COUNT_POLYGONS])));
  AddChild(IDC_FILE_INFO, entry++, InfoLine(IDS_INFO_ELEMENTS, 6, Decimal(reader->fileCounts[COUNT_ELEMENTS])));
  AddChild(IDC_FILE_INFO, entry++, InfoLine(IDS_INFO_CAMERAS, 7, Decimal(reader->fileCounts[COUNT_CAMERAS])));
  AddChild(IDC_FILE_INFO, entry++, InfoLine(IDS_INFO_LIGHTS, 11, Decimal(reader->fileCounts[COUNT_LIGHTS])));
}

// ---- units -------------------------------------------------------------------------------

void cDialog::ShowFileUnit() {
  // Codes 1 to 5 name a unit with a scale of 1. Code 6 shows metres with the scale 1 / unitFactor,
  // so a factor of 0.3048 shows "3.281". Any other code, or no reader, shows an empty name and
  // scale 1.
  Int32 nameId = -1;
  Float factor = 1.0;
  switch (reader ? reader->unitCode : 0) {
    case 1: nameId = IDS_UNIT_METER; break;
    case 2: nameId = IDS_UNIT_CENTIMETER; break;
    case 3: nameId = IDS_UNIT_MILLIMETER; break;
    case 4: nameId = IDS_UNIT_INCH; break;
    case 5: nameId = IDS_UNIT_FOOT; break;
    case 6:
      nameId = IDS_UNIT_METER;
      // A zero factor would show infinity; the file's own factor is meaningless then.
      if (reader->unitFactor != 0.0) factor = 1.0 / reader->unitFactor;
      break;
    default: break;
  }
  SetString(IDC_FILE_UNIT, nameId >= 0 ? GeLoadString(nameId) : String(""));
  SetString(IDC_FILE_SCALE, String::FloatToString(factor, -1, 3));
}

void cDialog::ShowDocumentUnit() {
  BaseDocument* doc = GetActiveDocument();
  BaseContainer* settings = doc ? doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT) : nullptr;
  auto* data = settings ? static_cast<UnitScaleData*>(settings->GetCustomDataType(DOCUMENT_DOCUNIT, CUSTOMDATATYPE_UNITSCALE))
                        : nullptr;
  // Without a document, its settings or unit data, both document gadgets keep what they show.
  if (!data) return;
  Float scale = 1.0;
  DOCUMENT_UNIT unit = DOCUMENT_UNIT::UNDEFINED;
  data->GetUnitScale(scale, unit);
  const Int32 u = static_cast<Int32>(unit);
  // Document units 1 to 10 map onto the consecutive unit strings, so unit 3 loads
  // IDS_UNIT_KILOMETER + 2; any other value shows an empty name.
  SetString(IDC_DOC_UNIT, u >= 1 && u <= 10 ? GeLoadString(IDS_UNIT_KILOMETER + u - 1) : String(""));
  SetString(IDC_DOC_SCALE, String::FloatToString(scale, -1, 3));
}

void cDialog::GetScaleValues() {
  // The four scale gadgets are always read into the record, even when the custom unit is off.
  Take(OptionOf(OPT_USER_SCALE));
  Take(OptionOf(OPT_USE_CUSTOM_UNIT));
  Take(OptionOf(OPT_CUSTOM_UNIT_VALUE));
  Take(OptionOf(OPT_CUSTOM_UNIT));
  if (!options->useCustomUnit) return;
  // For example, a custom length of 0.01 with a file factor of 1 gives a length of 0.01 and a unit
  // scale of 100. A NaN length fails the first test and also gives 1.
  const Float length = options->CustomUnitLength() * (reader ? reader->unitFactor : 1.0);
  // A zero or broken factor from the file must not turn the scale into infinity.
  options->unitScale = length > 0.0 && std::isfinite(length) ? 1.0 / length : 1.0;
}

// ---- gadgets and the record ----------------------------------------------------------------

Bool cDialog::IsOn(Int32 id) const {
  Bool on = false;
  // When the gadget cannot be read, the answer stays false.
  GetBool(id, on);
  return on;
}

void cDialog::Read(Int32 id, Bool& field) {
  Bool v = false;
  // Each Read overload changes the field only when the gadget could be read, so a missing gadget
  // leaves the record's value in place.
  if (GetBool(id, v)) field = v;
}
void cDialog::Read(Int32 id, Int32& field) {
  Int32 v = 0;
  if (GetInt32(id, v)) field = v;
}
void cDialog::Read(Int32 id, Float& field) {
  Float v = 0.0;
  if (GetFloat(id, v)) field = v;
}
void cDialog::Read(Int32 id, String& field) {
  String v;
  if (GetString(id, v)) field = v;
}
void cDialog::Read(Int32 id, Filename& field) {
  Filename v;
  if (GetFilename(id, v)) field = v;
}

void cDialog::Show(const OptionSpec& option) {
  const cParameters& o = *options;
  const Int32 id = option.id;
  // The option spec holds a pointer to a member of the record; its kind picks the setter that
  // matches the member's type.
  std::visit(OptionVisitor{[&](const FlagOption& k) { SetBool(id, o.*k.field); },
                           [&](const ChoiceOption& k) { SetInt32(id, o.*k.field); },
                           [&](const NumberOption& k) { SetFloat(id, o.*k.field); },
                           [&](const TextOption& k) { SetString(id, o.*k.field); },
                           [&](const PathOption& k) { SetFilename(id, o.*k.field); }},
             option.kind);
}

void cDialog::Take(const OptionSpec& option) {
  // The generic lambda picks the Read overload from the type of the member the spec points to.
  std::visit([&](const auto& k) { Read(option.id, options->*k.field); }, option.kind);
}

void cDialog::ApplyMaterialEnabling() {
  const cParameters& o = *options;
  // The chain follows the record: creating materials needs importing; textures, projection and
  // their group need both; the folder also needs textures on. Only the enabling changes, never the
  // values.
  Enable(OPT_CREATE_MATERIALS, o.importMaterials);
  const Bool materials = o.importMaterials && o.createMaterials;
  Enable(OPT_USE_TEXTURES, materials);
  Enable(IDC_GRP_TEXTURES, materials);
  Enable(OPT_PROJECTION, materials);
  Enable(OPT_TEXTURE_FOLDER, materials && o.useTextures);
}

// With materials on the shader group's null the import removes empty polygon objects itself.
void cDialog::ApplyRemoveEmptyEnabling() {
  Enable(OPT_REMOVE_EMPTY_POLYGONS, !(options->groupByShader && options->materialPlacement == 0));
}

// N-gons need the angle limit: the check box is forced on and locked.
void cDialog::ApplyUntriangulateEnabling() {
  // Applied to the record as well as the gadget, so both agree that the angle limit is on. The
  // lock holds even while untriangulate is off.
  const Bool on = options->untriangulate;
  Enable(IDC_GRP_UNTRIANGULATE_ANGLE, on);
  Enable(IDC_LBL_UNTRIANGULATE_ANGLE, on);
  Enable(OPT_UNTRIANGULATE_USE_ANGLE, on);
  Enable(OPT_UNTRIANGULATE_NGONS, on);
  if (options->untriangulateNgons) {
    SetBool(OPT_UNTRIANGULATE_USE_ANGLE, true);
    options->untriangulateUseAngle = true;
    Enable(OPT_UNTRIANGULATE_USE_ANGLE, false);
  }
}

void cDialog::SetDialogValues() {
  cParameters& o = *options;
  for (const OptionSpec& option : kOptions)
    if (option.hasGadget) Show(option);

  if (o.useCustomUnit) {
    // Reads back the scale gadgets just shown in order to derive unitScale; a scale of 100 is
    // shown as "x100.00000".
    GetScaleValues();
    SetString(IDC_CUSTOM_FACTOR, String("x") + FiveDecimals(o.unitScale));
  } else {
    SetString(IDC_CUSTOM_FACTOR, String(""));
  }
  Enable(OPT_CUSTOM_UNIT_VALUE, o.useCustomUnit);
  Enable(OPT_CUSTOM_UNIT, o.useCustomUnit);
  Enable(OPT_USER_SCALE, !o.useCustomUnit);

  // Element names are grouped only in files of version 2.50 and later.
  Enable(OPT_GROUP_ELEMENT_NAME, reader && reader->version >= FILE_VERSION_250);
  ApplyMaterialEnabling();

  // Without shader groups the material can only go on each polygon object.
  Enable(OPT_MATERIAL_PLACEMENT, o.groupByShader);
  if (!o.groupByShader) SetInt32(OPT_MATERIAL_PLACEMENT, 1);

  Enable(IDC_GRP_UVW_SCALE, o.createUvwTags);
  Enable(IDC_GRP_PHONG_ANGLE, o.phong);
  ApplyUntriangulateEnabling();

  // The tolerance group is enabled only when both optimise and point optimisation are on.
  for (Int32 id : kOptimizeDependents) Enable(id, o.optimize);
  if (!o.optimizePoints) Enable(IDC_GRP_TOLERANCE, false);

  Enable(OPT_SORT_ONLY_NEW, o.sortHierarchy);
  ApplyRemoveEmptyEnabling();
}

void cDialog::GetDialogValues() {
  // Options without a gadget keep the values they already have in the record.
  for (const OptionSpec& option : kOptions)
    if (option.hasGadget) Take(option);
}

// ---- commands ----------------------------------------------------------------------------

Bool cDialog::Command(Int32 id, const BaseContainer& msg) {
  return CatchOutOfMemory(false, [&] {
    // Without a record, every command is accepted and nothing is done.
    if (!options) return true;
    cParameters& o = *options;
    // Runs on every command, so picking the update radio button is enough to enable the target
    // list.
    Enable(IDC_TARGETS, IsOn(IDC_MODE_UPDATE));
    switch (id) {
      case IDC_OK:
      case IDC_OPTIONS_OK: OnOk(); break;
      case IDC_CANCEL:
      case IDC_OPTIONS_CANCEL:
        ClearCandidateList();
        Close(false);
        break;
      case IDC_OPTIONS_HELP: {
        cOpenHelp help;
        help.Execute(GetActiveDocument(), this);
        break;
      }
      case OPT_GROUP_SHADER:
        Take(OptionOf(OPT_GROUP_SHADER));
        Enable(OPT_MATERIAL_PLACEMENT, o.groupByShader);
        // As when the dialog opens without shader groups: the material can only go on each
        // polygon object, so the options kept in the product tag read the same either way.
        if (!o.groupByShader) {
          o.materialPlacement = 1;
          SetInt32(OPT_MATERIAL_PLACEMENT, 1);
        }
        ApplyRemoveEmptyEnabling();
        break;
      case OPT_MATERIAL_PLACEMENT:
        Take(OptionOf(OPT_MATERIAL_PLACEMENT));
        ApplyRemoveEmptyEnabling();
        break;
      // An emptied separator field gets the default text back in the gadget; the record takes it
      // when OnOk reads the gadgets.
      case OPT_SEPARATOR: {
        String text;
        GetString(OPT_SEPARATOR, text);
        if (StrIsEmpty(text)) SetString(OPT_SEPARATOR, String(kDefaultSeparator));
        break;
      }
      case OPT_IMPORT_MATERIALS:
      case OPT_CREATE_MATERIALS:
      case OPT_USE_TEXTURES:
        // All three are read together because each one decides whether the others are enabled.
        Take(OptionOf(OPT_IMPORT_MATERIALS));
        Take(OptionOf(OPT_CREATE_MATERIALS));
        Take(OptionOf(OPT_USE_TEXTURES));
        // The texture switch affects only the folder, so only that gadget is re-enabled.
        if (id == OPT_USE_TEXTURES) Enable(OPT_TEXTURE_FOLDER, o.importMaterials && o.createMaterials && o.useTextures);
        else ApplyMaterialEnabling();
        break;
      case OPT_PHONG:
        Take(OptionOf(OPT_PHONG));
        Enable(IDC_GRP_PHONG_ANGLE, o.phong);
        break;
      case OPT_UVW_TAGS:
        Take(OptionOf(OPT_UVW_TAGS));
        Enable(IDC_GRP_UVW_SCALE, o.createUvwTags);
        break;
      case OPT_USER_SCALE: Take(OptionOf(OPT_USER_SCALE)); break;
      case OPT_USE_CUSTOM_UNIT:
      case OPT_CUSTOM_UNIT_VALUE:
      case OPT_CUSTOM_UNIT:
        // Every gadget is read first: showing the record again must not undo the user's
        // other changes.
        GetDialogValues();
        SetDialogValues();
        break;
      case OPT_OPTIMIZE:
        Take(OptionOf(OPT_OPTIMIZE));
        Take(OptionOf(OPT_OPTIMIZE_POINTS));
        // Same rule as in SetDialogValues: the tolerance group needs both switches.
        for (Int32 g : kOptimizeDependents) Enable(g, o.optimize);
        if (!o.optimizePoints) Enable(IDC_GRP_TOLERANCE, false);
        break;
      case OPT_OPTIMIZE_POINTS:
        Take(OptionOf(OPT_OPTIMIZE));
        Take(OptionOf(OPT_OPTIMIZE_POINTS));
        // Re-enables only the tolerance group.
        Enable(IDC_GRP_TOLERANCE, o.optimize && o.optimizePoints);
        break;
      case OPT_UNTRIANGULATE:
        // Both are read because ApplyUntriangulateEnabling consults both.
        Take(OptionOf(OPT_UNTRIANGULATE_NGONS));
        Take(OptionOf(OPT_UNTRIANGULATE));
        ApplyUntriangulateEnabling();
        break;
      case OPT_UNTRIANGULATE_NGONS:
        Take(OptionOf(OPT_UNTRIANGULATE_NGONS));
        Take(OptionOf(OPT_UNTRIANGULATE));
        if (o.untriangulateNgons) {
          // Locks the angle check box on while n-gons are chosen; without them it follows the
          // untriangulate switch.
          SetBool(OPT_UNTRIANGULATE_USE_ANGLE, true);
          Enable(OPT_UNTRIANGULATE_USE_ANGLE, false);
        } else {
          Enable(OPT_UNTRIANGULATE_USE_ANGLE, o.untriangulate);
        }
        break;
      case OPT_SORT:
        Take(OptionOf(OPT_SORT));
        Enable(OPT_SORT_ONLY_NEW, o.sortHierarchy);
        break;
      case IDC_TAKE_FROM_TAG:
        // In update mode with no row selected the first row is selected, so the tag is read from
        // some target. The target list is empty only when update mode was never enabled.
        if (IsOn(IDC_MODE_UPDATE) && candidateList.GetSelection(candidateSelection) == 0) {
          candidateSelection->DeselectAll();
          candidateSelection->Select(0);
          candidateList.SetSelection(candidateSelection);
        }
        TakeOptionsFromTag();
        RefreshPresetList();
        break;
      case IDC_TARGETS:
        // Only selection changes reload options; other list actions are ignored.
        if (msg.GetInt32(BFM_ACTION_VALUE) == LV_SIMPLE_SELECTIONCHANGED) {
          TakeOptionsFromTag();
          RefreshPresetList();
        }
        break;
      case IDC_PRESETS:
      // Choosing an entry in the popup loads the preset at once, as the load button does.
      case IDC_PRESET_LOAD: SelectPreset(); break;
      case IDC_PRESET_OVERWRITE: OverwritePreset(); break;
      case IDC_PRESET_RENAME: RenamePreset(); break;
      case IDC_PRESET_ADD: AddPreset(); break;
      case IDC_PRESET_DELETE: DeletePreset(); break;
      default: break;
    }
    return true;
  });
}

void cDialog::OnOk() {
  cParameters& o = *options;
  // The radio buttons are checked in the order update, current, new.
  o.importMode = IsOn(IDC_MODE_UPDATE)    ? IMPORT_MODE_UPDATE
                 : IsOn(IDC_MODE_CURRENT) ? IMPORT_MODE_CURRENT_DOCUMENT
                                          : IMPORT_MODE_NEW_DOCUMENT;
  if (o.Updating()) {
    // The last selected row is the target. Without a selected row holding an object, the import
    // falls back to the current document.
    const Int32 row = candidateList.GetSelection(candidateSelection) > 0 ? candidateSelection->GetLastElement() : -1;
    if (row >= 0 && row < candidateCount && candidates[row]) run->updateTarget = candidates[row];
    else o.importMode = IMPORT_MODE_CURRENT_DOCUMENT;
  }
  GetDialogValues();
  GetScaleValues();
  // Saved before the clamps and before userScale is replaced by unitScale, so the last-import
  // preset keeps the scale as entered.
  o.Save(PRESET_SLOT_LAST_IMPORT, true, GeLoadString(IDS_PRESET_LAST));
  if (o.useCustomUnit) o.userScale = o.unitScale;
  // Written as a negated test so that a NaN scale is clamped as well.
  if (!(o.userScale >= MIN_IMPORT_SCALE)) o.userScale = MIN_IMPORT_SCALE;
  if (!(o.uvwScale >= MIN_IMPORT_SCALE)) o.uvwScale = MIN_IMPORT_SCALE;
  // For example, a user scale of 1 and a file factor of 0.01 give an effective scale of 0.01.
  o.effectiveScale = o.userScale * (reader ? reader->unitFactor : 1.0);
  ClearCandidateList();
  Close(true);
}

// ---- presets -------------------------------------------------------------------------------

void cDialog::FillPresetList() {
  // Rebuilds both the popup and the row table from scratch. Each row's index is also its popup
  // entry id and its key in the table.
  FreeChildren(IDC_PRESETS);
  presetTable.FlushAll();
  Int32 rows = 0, first = 0, highest = 0;
  if (BaseContainer* world = WorldPresets()) {
    for (Int i = 0; i < world->GetCount(); ++i) {
      const GeData* data = world->GetIndexData(i);
      const BaseContainer* preset = data ? data->GetContainer() : nullptr;
      // Only presets whose listed flag is set appear in the popup.
      if (!preset || !ReadStoredBool(*preset, PRESET_LISTED, false)) continue;
      // The slot is where the preset is stored, whatever a foreign container says in 11402.
      const Int32 slot = world->GetIndexId(i);
      const String presetName = ReadStoredString(*preset, PRESET_NAME, String(""));
      BaseContainer row;
      row.SetInt32(ROW_INDEX, rows);
      row.SetString(ROW_NAME, presetName);
      row.SetInt32(ROW_SLOT, slot);
      // Only rows at or above the first user slot may be overwritten, renamed or deleted.
      row.SetBool(ROW_USER, slot >= PRESET_SLOT_FIRST_USER);
      presetTable.SetContainer(rows, row);
      AddChild(IDC_PRESETS, rows, presetName);
      // A separator entry follows the defaults preset.
      if (slot == PRESET_SLOT_DEFAULTS) AddChild(IDC_PRESETS, SEPARATOR_ENTRY, String(""));
      if (rows == 0) first = slot;
      highest = std::max(highest, slot);
      ++rows;
    }
  }
  // With no listed preset, all three values are 0; the highest slot is the largest listed one, not
  // the last one met.
  options->presetCount = rows;
  options->firstPresetSlot = first;
  options->lastPresetSlot = highest;
  WritePresetCounts();
}

void cDialog::WritePresetCounts() {
  BaseContainer* world = WorldPresets();
  if (!world) return;
  world->SetInt32(PRESETS_LISTED_COUNT, options->presetCount);
  world->SetInt32(PRESETS_FIRST_SLOT, options->firstPresetSlot);
  world->SetInt32(PRESETS_HIGHEST_SLOT, options->lastPresetSlot);
}

void cDialog::RefreshPresetList() {
  Int32 selected = 0;
  GetInt32(IDC_PRESETS, selected);
  // Remembered before the rebuild so a vanished from-tag entry can be detected.
  const Bool hadFromTag = RowOfSlot(PRESET_SLOT_FROM_TAG) >= 0;
  FillPresetList();
  const Int32 fromTag = RowOfSlot(PRESET_SLOT_FROM_TAG);
  // Entries after the from-tag preset move up one when it goes.
  Int32 entry = fromTag >= 0 ? fromTag : hadFromTag ? selected - 1 : selected;
  SetInt32(IDC_PRESETS, std::max(0, entry));
}

Int32 cDialog::RowOfSlot(Int32 slot) const {
  // A linear scan; -1 when the slot is not listed.
  for (Int i = 0; i < presetTable.GetCount(); ++i) {
    const GeData* data = presetTable.GetIndexData(i);
    const BaseContainer* row = data ? data->GetContainer() : nullptr;
    if (row && row->GetInt32(ROW_SLOT) == slot) return row->GetInt32(ROW_INDEX);
  }
  return -1;
}

const BaseContainer* cDialog::SelectedPresetRow(Int32* entry) const {
  Int32 selected = SEPARATOR_ENTRY;
  // The separator, or a failed read, leaves -1 and gives no row.
  GetInt32(IDC_PRESETS, selected);
  if (entry) *entry = selected;
  return selected >= 0 ? presetTable.GetContainerInstance(selected) : nullptr;
}

void cDialog::EnablePresetButtons(Bool on) {
  Enable(IDC_PRESET_OVERWRITE, on);
  Enable(IDC_PRESET_RENAME, on);
  Enable(IDC_PRESET_DELETE, on);
}

void cDialog::SelectPreset() {
  const BaseContainer* row = SelectedPresetRow();
  // The separator has no row: slot 0 does not exist, so the defaults are shown.
  options->Load(row ? row->GetInt32(ROW_SLOT) : 0);
  SetDialogValues();
  // The buttons are enabled only for user presets.
  EnablePresetButtons(row && row->GetBool(ROW_USER));
}

void cDialog::OverwritePreset() {
  const BaseContainer* row = SelectedPresetRow();
  BaseContainer* world = WorldPresets();
  if (!row || !row->GetBool(ROW_USER) || !world) return;
  const Int32 slot = row->GetInt32(ROW_SLOT);
  const BaseContainer* stored = world->GetContainerInstance(slot);
  // The stored preset's name is kept, and the row's name is used when the stored one cannot be
  // found. The gadgets are read only after that, right before saving.
  const String presetName = stored ? ReadStoredString(*stored, PRESET_NAME, row->GetString(ROW_NAME)) : row->GetString(ROW_NAME);
  GetDialogValues();
  options->Save(slot, true, presetName);
}

void cDialog::RenamePreset() {
  Int32 entry = 0;
  const BaseContainer* row = SelectedPresetRow(&entry);
  BaseContainer* world = WorldPresets();
  if (!row || !row->GetBool(ROW_USER) || !world) return;
  // The name is written into the stored preset container itself; the rebuild keeps row order, so
  // the same entry is reselected.
  BaseContainer* stored = world->GetContainerInstance(row->GetInt32(ROW_SLOT));
  if (!stored) return;
  String presetName = ReadStoredString(*stored, PRESET_NAME, String(""));
  if (!TextEntryDialog(&presetName)) return;
  stored->SetString(PRESET_NAME, presetName);
  FillPresetList();
  SetInt32(IDC_PRESETS, entry);
}

void cDialog::AddPreset() {
  cParameters& o = *options;
  // A (damaged) preset in the top slot leaves no slot above it; wrapping round would
  // overwrite a user preset.
  if (o.lastPresetSlot == std::numeric_limits<Int32>::max()) {
    ConsolePrintf("Warning: no preset slot is left above %d, the preset is not added", o.lastPresetSlot);
    return;
  }
  String presetName = GeLoadString(IDS_PRESET_NEW);
  if (!TextEntryDialog(&presetName)) return;
  // One above the highest slot, but never below the user range; a highest slot of 57, above the
  // first user slot, gives 58.
  const Int32 slot = std::max(o.lastPresetSlot + 1, PRESET_SLOT_FIRST_USER);
  ++o.presetCount;
  o.lastPresetSlot = slot;
  // The counts are written before the preset itself is saved.
  WritePresetCounts();
  GetDialogValues();
  o.Save(slot, true, presetName);
  FillPresetList();
  SetInt32(IDC_PRESETS, std::max(0, RowOfSlot(slot)));
  EnablePresetButtons(true);
}

void cDialog::DeletePreset() {
  const BaseContainer* row = SelectedPresetRow();
  BaseContainer* world = WorldPresets();
  if (!row || !row->GetBool(ROW_USER) || !world) return;
  const Int32 slot = row->GetInt32(ROW_SLOT);
  // The counts adjusted below are replaced by FillPresetList, which counts again from what is
  // stored.
  world->RemoveData(slot);
  --options->presetCount;
  if (slot == options->lastPresetSlot) --options->lastPresetSlot;
  WritePresetCounts();
  FillPresetList();
  SetInt32(IDC_PRESETS, 0);
  EnablePresetButtons(false);
}

// ---- update targets ------------------------------------------------------------------------

void cDialog::ClearCandidateList() {
  // Removes the first line by its id until none are left; a failed read or removal ends the loop.
  // The candidates array is not cleared, only its count.
  while (candidateList.GetItemCount() > 0) {
    Int32 id = 0;
    if (!candidateList.GetItemLine(0, &id, nullptr) || !candidateList.RemoveItem(id)) break;
  }
  candidateCount = 0;
}

// Walks nulls depth first without recursion (documents can be deep); a target's children are
// not searched, and other objects are skipped with their children.
void cDialog::CollectUpdateCandidates(BaseObject* first) {
  // With the first object at the document's top level, top is null and the walk covers the whole
  // document.
  BaseObject* top = first ? first->GetUp() : nullptr;
  const String wanted = fileBaseName.GetFileString();
  BaseObject* op = first;
  while (op && candidateCount < MAX_CANDIDATES) {
    // Plain nulls with children are entered. Import roots are recorded and their children skipped;
    // any other object is skipped together with its children.
    if (op->GetType() == Onull && !IsRootOfImport(op) && op->GetDown()) {
      op = op->GetDown();
      continue;
    }
    if (op->GetType() == Onull && IsRootOfImport(op)) {
      const Int32 row = candidateCount;
      candidates[row] = op;
      BaseContainer item;
      item.SetString(TARGET_COLUMN_NAME, op->GetName());
      candidateList.SetItem(row, item);
      // Only the first root whose name matches the file's base name is preselected: setting the
      // record to update mode makes Updating() true for every later root.
      if (!options->Updating() && StrEqual(op->GetName(), wanted)) {
        candidateSelection->DeselectAll();
        candidateSelection->Select(row);
        candidateList.SetSelection(candidateSelection);
        Enable(IDC_TARGETS, true);
        SetBool(IDC_MODE_NEW, false);
        SetBool(IDC_MODE_CURRENT, false);
        SetBool(IDC_MODE_UPDATE, true);
        options->importMode = IMPORT_MODE_UPDATE;
      }
      ++candidateCount;
    }
    op = NextAfterSubtree(op, top);
  }
}

void cDialog::TakeOptionsFromTag() {
  BaseObject* target = nullptr;
  // Takes the first selected row; outside update mode, or with nothing selected, there is no
  // target.
  if (IsOn(IDC_MODE_UPDATE) && candidateList.GetSelection(candidateSelection) > 0) {
    for (Int32 row = 0; row < candidateCount; ++row) {
      if (candidateSelection->IsSelected(row)) {
        target = candidates[row];
        break;
      }
    }
  }
  BaseTag* tag = target ? target->GetTag(ID_TAG_KOVEX) : nullptr;
  // Options read from the tag are stored in the from-tag slot so they appear in the preset list,
  // then shown.
  if (tag && ReadOptionsFromTag(tag, options)) {
    options->Save(PRESET_SLOT_FROM_TAG, true, GeLoadString(IDS_PRESET_FROM_TAG));
    SetDialogValues();
    return;
  }
  // Without a readable tag the from-tag preset is removed, so the next RefreshPresetList drops its
  // entry.
  if (BaseContainer* world = WorldPresets()) world->RemoveData(PRESET_SLOT_FROM_TAG);
}
