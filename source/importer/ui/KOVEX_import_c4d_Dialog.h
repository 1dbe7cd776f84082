// The import options dialog: file information and units, the import target (new document,
// current document or an update of an earlier import), every stored option, the presets and
// the manual. OK writes the gadgets into the options record and keeps them as the last-used
// preset.
#pragma once
#include "KOVEX_import_c4d_DlgHeader.h"
#include "host/container.h"
#include "host/dialog.h"

class BaseObject;
class cLoader;
class cParameters;
struct cImportRun;
struct OptionSpec;

// Gadgets of the dialog resource DLG_OPTIONS. Each option gadget has the option's preset id.
enum OptionsDialogId : Int32 {
  DLG_OPTIONS = 11000,
  IDC_HEADER_LOGO = 11001,
  IDC_HEADER_NAME = 11002,
  IDC_HEADER_VERSION = 11003,
  IDC_HEADER_RIGHTS = 11004,
  IDC_HEADER_LINK = 11005,
  IDC_HEADER_CREDIT = 11006,
  IDC_OPTIONS_OK = 11100,
  IDC_OPTIONS_CANCEL = 11101,
  IDC_OPTIONS_HELP = 11102,
  IDC_FILE_NAME = 11205,
  IDC_FILE_INFO = 11206,
  IDC_TAKE_FROM_TAG = 11303,
  IDC_MODE_NEW = 11304,
  IDC_MODE_CURRENT = 11305,
  IDC_MODE_UPDATE = 11306,
  IDC_TARGETS = 11307,
  IDC_PRESETS = 11404,
  IDC_PRESET_LOAD = 11405,
  IDC_PRESET_OVERWRITE = 11406,
  IDC_PRESET_RENAME = 11407,
  IDC_PRESET_ADD = 11408,
  IDC_PRESET_DELETE = 11409,
  IDC_DOC_SCALE = 12401,
  IDC_DOC_UNIT = 12402,
  IDC_FILE_SCALE = 12403,
  IDC_FILE_UNIT = 12404,
  IDC_CUSTOM_FACTOR = 12406,
  // Companions: labels or groups that are only enabled and disabled.
  IDC_GRP_TEXTURES = 12202,
  IDC_GRP_PHONG_ANGLE = 12373,
  IDC_GRP_UVW_SCALE = 12382,
  IDC_GRP_OPTIMIZE = 12506,
  IDC_GRP_TOLERANCE = 12507,
  IDC_GRP_UNTRIANGULATE_ANGLE = 12514,
  IDC_LBL_UNTRIANGULATE_ANGLE = 12515,

  // Option gadgets, by the preset id of their option (rows of the options table).
  OPT_USER_SCALE = 12405,
  OPT_USE_CUSTOM_UNIT = 12407,
  OPT_CUSTOM_UNIT_VALUE = 12408,
  OPT_CUSTOM_UNIT = 12409,
  OPT_GROUP_STORY = 12101,
  OPT_GROUP_CLASS = 12102,
  OPT_GROUP_LAYER = 12103,
  OPT_GROUP_SHADER = 12104,
  OPT_INSTANCES = 12105,
  OPT_MATERIAL_PLACEMENT = 12107,
  OPT_GROUP_ELEMENT_NAME = 12110,
  OPT_SEPARATOR = 12112,
  OPT_SEPARATOR_SPACES = 12113,
  OPT_CREATE_MATERIALS = 12201,
  OPT_USE_TEXTURES = 12204,
  OPT_TEXTURE_FOLDER = 12205,
  OPT_PROJECTION = 12206,
  OPT_IMPORT_MATERIALS = 12210,
  OPT_LIGHTS = 12301,
  OPT_CAMERAS = 12302,
  OPT_NORMALS_COMMAND = 12304,
  OPT_PHONG = 12370,
  OPT_PHONG_ANGLE = 12371,
  OPT_BREAK_PHONG = 12372,
  OPT_UVW_TAGS = 12380,
  OPT_UVW_SCALE = 12381,
  OPT_OPTIMIZE = 12501,
  OPT_OPTIMIZE_POLYGONS = 12502,
  OPT_OPTIMIZE_UNUSED_POINTS = 12503,
  OPT_OPTIMIZE_POINTS = 12504,
  OPT_OPTIMIZE_TOLERANCE = 12505,
  OPT_UNTRIANGULATE = 12510,
  OPT_UNTRIANGULATE_USE_ANGLE = 12511,
  OPT_UNTRIANGULATE_NGONS = 12512,
  OPT_UNTRIANGULATE_ANGLE = 12513,
  OPT_USE_UNDO = 12601,
  OPT_SORT = 12603,
  OPT_SORT_ONLY_NEW = 12604,
  OPT_MOVE_TO_ORIGIN = 12605,
  OPT_REMOVE_EMPTY_POLYGONS = 12606,
};

class cDialog : public cDlgHeader {
 public:
  static constexpr Int32 MAX_CANDIDATES = 500;

  // Neither is owned. fileGiven is the driver's no-file-dialog flag, kept but not used.
  cDialog(cParameters* options, cImportRun* run, cLoader* reader, Bool fileGiven);
  ~cDialog() override;
  // False when what the dialog needs could not be allocated: it must not open.
  Bool Made() const { return candidateSelection != nullptr; }

  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool Command(Int32 id, const BaseContainer& msg) override;

  void SetDialogValues();
  void GetDialogValues();
  void GetScaleValues();
  void ShowFileUnit();
  void ShowDocumentUnit();

  void FillPresetList();
  void RefreshPresetList();
  void TakeOptionsFromTag();
  void ClearCandidateList();
  void CollectUpdateCandidates(BaseObject* first);

  cParameters* options;
  cImportRun* run = nullptr;  // not owned
  cLoader* reader;
  Bool fileGiven;
  Filename fileBaseName;
  SimpleListView candidateList;
  BaseSelect* candidateSelection = nullptr;  // owned
  Int32 candidateCount = 0;
  BaseObject* candidates[MAX_CANDIDATES] = {};
  BaseContainer presetTable;  // row index -> {0 row, 1 name, 2 slot, 3 user preset}

 private:
  void OnOk();
  void SelectPreset();
  void OverwritePreset();
  void RenamePreset();
  void AddPreset();
  void DeletePreset();
  void FillFileInfo();

  // The preset row of the selected list entry, or null (separator, empty list).
  const BaseContainer* SelectedPresetRow(Int32* entry = nullptr) const;
  Int32 RowOfSlot(Int32 slot) const;
  void EnablePresetButtons(Bool on);
  void WritePresetCounts();

  Bool IsOn(Int32 id) const;
  // Shows the option's field in its gadget, and reads the gadget back into the field.
  void Show(const OptionSpec& option);
  void Take(const OptionSpec& option);
  // Each reads the gadget into the field; a missing gadget leaves the field as it is.
  void Read(Int32 id, Bool& field);
  void Read(Int32 id, Int32& field);
  void Read(Int32 id, Float& field);
  void Read(Int32 id, String& field);
  void Read(Int32 id, Filename& field);

  void ApplyMaterialEnabling();
  void ApplyRemoveEmptyEnabling();
  void ApplyUntriangulateEnabling();
};
