// The update check: downloads the maker's version file, compares its release with this one
// and shows the outcome (an error box, an information box or the update dialog), as the
// command 1028635 and after an import of a file whose format version is unknown.
#pragma once
#include "KOVEX_import_c4d_DlgHeader.h"
#include "host/dialog.h"
#include "host/plugin.h"
#include "host/string.h"

// Host release the module is built for; it names the version file on the server.
inline constexpr Int32 KOVEX_HOST_RELEASE = 25;
// This release as the version file writes it, times 100.
inline constexpr Int32 KOVEX_RELEASE_NUMBER = 261;
inline constexpr char UPDATE_SERVER_URL_FORMAT[] =
    "https://www.kovex.net/files/updates/KOVEX_importer_for_C4D_R%d_version.ini";
inline constexpr char UPDATE_CHANGELOG_URL[] = "https://www.kovex.net/products/kovex-importer-for-cinema-4d/changelog/";
inline constexpr char UPDATE_LOCAL_FILE[] = "KOVEX_importer_for_C4D_version.ini";
// Environment setting that replaces the server address (tests use a local server).
inline constexpr char UPDATE_URL_VARIABLE[] = "KOVEX_UPDATE_URL";
inline constexpr Int32 UPDATE_URL_SIZE = 256;  // 255 characters and the NUL
// Value of a key the version file lacks.
inline constexpr char UPDATE_UNKNOWN[] = "UNKNOWN";

// Answers of FetchVersionInfo.
enum UpdateState : Int32 {
  UPDATE_FAILED = 0,
  UPDATE_SAME = 1,
  UPDATE_NEWER = 2,
  UPDATE_OLDER = 3,
};

// Gadgets of the dialog resource DLG_UPDATE.
enum UpdateDialogId : Int32 {
  DLG_UPDATE = 21500,
  IDC_UPDATE_LOGO = 21501,
  IDC_UPDATE_INSTALLED = 21502,
  IDC_UPDATE_AVAILABLE = 21503,
  IDC_UPDATE_DATE = 21504,
  IDC_UPDATE_LINK = 21505,
  IDC_UPDATE_LATER = 21506,
  IDC_UPDATE_DOWNLOAD = 21507,
};

// One check. The downloaded file goes with it.
struct UpdateInfo {
  UpdateInfo();
  ~UpdateInfo();
  UpdateInfo(const UpdateInfo&) = delete;
  UpdateInfo& operator=(const UpdateInfo&) = delete;

  String name;      // read, shown nowhere
  String version;   // e.g. "2.62"
  String date;      // shown as it is
  String download;  // what the download button opens
  char url[UPDATE_URL_SIZE] = {};  // empty when the configured address does not fit
  Filename localFile;              // host folder of kind 1 + UPDATE_LOCAL_FILE
};

// Downloads and reads the version file into info; an UpdateState.
Int32 FetchVersionInfo(UpdateInfo& info);
// The whole check with its messages; false only when the dialog could not be made or was
// closed without the download.
Bool CheckForUpdate(UpdateInfo& info);
// True for an https:// address (more than the scheme alone) without control characters: the
// only addresses the download button hands to the system.
Bool IsSafeDownloadAddress(const String& address);

class cUpdateDialog : public GeModalDialog {
 public:
  explicit cUpdateDialog(UpdateInfo* info) : info(info) {}

  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool Command(Int32 id, const BaseContainer& msg) override;

  UpdateInfo* info;  // not owned
  LogoBmp logo;
};

// Command 1028635, enabled at all times.
class cCommandUpdater : public CommandData {
 public:
  Bool Execute(BaseDocument* doc, GeDialog* parentManager) override;
};

Bool RegisterUpdaterCommand();
