/*
 * Runs the update check. UpdateInfo's constructor picks the address; FetchVersionInfo downloads
 * the version file into the host folder of kind 1, reads four keys with cIniReader and compares
 * release numbers; CheckForUpdate turns that answer into a message box or the modal cUpdateDialog.
 * The downloaded file lasts as long as its UpdateInfo, whose destructor removes it, and the
 * command makes one UpdateInfo per run.
 */
#include "KOVEX_import_c4d_Updater.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "KOVEX_import_c4d_Download.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_IniReader.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_Util.h"
#include "c4d_symbols.h"
#include "host/bitmap.h"
#include "host/file.h"
#include "host/memory.h"
#include "host/resource.h"
#include "host/ui.h"

namespace {

constexpr Int32 kPrefsFolder = 1;  // GeGetC4DPath kind of the download

// Release number as FetchVersionInfo compares it; a text that is no number (also "inf" or
// "nan", which the parser takes) counts as 0, and values beyond the Int32 range stay at its ends.
Int32 ReleaseNumber(const String& version) {
  // The small addend keeps a product that lands just below a whole number, such as 260.9999999,
  // from truncating one lower. The cast then truncates toward zero, so "2.61" gives 261, "2.615"
  // gives 261 and "3" gives 300.
  const Float n = version.ParseToFloat() * 100.0 + 0.0001;
  if (!std::isfinite(n)) return 0;
  if (n >= static_cast<Float>(std::numeric_limits<Int32>::max())) return std::numeric_limits<Int32>::max();
  if (n <= static_cast<Float>(std::numeric_limits<Int32>::min())) return std::numeric_limits<Int32>::min();
  return static_cast<Int32>(n);
}

}  // namespace

// When KOVEX_UPDATE_URL is unset or empty, the address is the server format filled with
// KOVEX_HOST_RELEASE, 25.
UpdateInfo::UpdateInfo() : localFile(GeGetC4DPath(kPrefsFolder) + UPDATE_LOCAL_FILE) {
  const char* configured = std::getenv(UPDATE_URL_VARIABLE);
  if (configured && *configured) {
    // An address that does not fit is not cut: the check then fails.
    if (std::strlen(configured) < sizeof(url)) std::snprintf(url, sizeof(url), "%s", configured);
  } else {
    std::snprintf(url, sizeof(url), UPDATE_SERVER_URL_FORMAT, KOVEX_HOST_RELEASE);
  }
}

// The file's path needs memory: where there is none, the downloaded file stays.
UpdateInfo::~UpdateInfo() { CatchOutOfMemory([&] { GeFKill(localFile); }); }

Int32 FetchVersionInfo(UpdateInfo& info) {
  // Removes any copy left by an earlier check before fetching afresh.
  GeFKill(info.localFile);
  // The UTF-8 copy exists only for DownloadFile and is freed right after it.
  char* path = info.localFile.GetString().GetCStringCopy(STRINGENCODING::UTF8);
  const Int32 downloaded = DownloadFile(path, info.url);
  HostFree(path);
  if (!downloaded) return UPDATE_FAILED;

  cIniReader reader(info.localFile);
  if (reader.error != 0) return UPDATE_FAILED;
  // A missing key reads as UNKNOWN; an UNKNOWN version parses to 0, which is below 261, so that
  // file ends as UPDATE_OLDER.
  const String unknown(UPDATE_UNKNOWN);
  info.name = reader.GetString("name", unknown);
  info.version = reader.GetString("version", unknown);
  info.date = reader.GetString("date", unknown);
  info.download = reader.GetString("download", unknown);

  const Int32 n = ReleaseNumber(info.version);
  // With KOVEX_RELEASE_NUMBER at 261, version 2.61 is UPDATE_SAME, 2.5 (250) is UPDATE_OLDER and
  // 2.62 (262) is UPDATE_NEWER.
  if (n == KOVEX_RELEASE_NUMBER) {
    ConsolePrintf("Network Version: You already have the newest version");
    return UPDATE_SAME;
  }
  if (n < KOVEX_RELEASE_NUMBER) {
    ConsolePrintf("Network Version: Bigger! Interesting");
    return UPDATE_OLDER;
  }
  ConsolePrintf("Network Version: You are running an OLD version, Updating...");
  return UPDATE_NEWER;
}

Bool CheckForUpdate(UpdateInfo& info) {
  // The busy pointer covers the blocking download and the reading of the file.
  SetMousePointer(MOUSE_BUSY);
  const Int32 state = FetchVersionInfo(info);
  SetMousePointer(MOUSE_NORMAL);
  switch (state) {
    case UPDATE_FAILED:
      ShowError(GeLoadString(IDS_UPDATE_FAILED));
      return true;
    case UPDATE_SAME:
    case UPDATE_OLDER:
      ShowInfo(GeLoadString(IDS_UPDATE_NONE));
      return true;
    default: {
      // The dialog points at info and is destroyed on return, before info, which the caller owns.
      HostOwned<cUpdateDialog> dialog(HostNew<cUpdateDialog>(&info));
      if (!dialog) return false;
      return dialog->Open(-1, -1, 0, 0, false);
    }
  }
}

Bool IsSafeDownloadAddress(const String& address) {
  static constexpr char kScheme[] = "https://";
  constexpr Int kSchemeLength = sizeof(kScheme) - 1;
  if (address.GetLength() <= kSchemeLength) return false;
  if (address.Left(kSchemeLength).ToLower() != String(kScheme)) return false;
  for (const Utf32Char c : address.CodePoints()) {
    // Code points below 32, DEL and 128 to 159 end the check; a space passes.
    if (c < 32 || (c >= 127 && c <= 159)) return false;
  }
  return true;
}

Bool cUpdateDialog::CreateLayout() {
  return CatchOutOfMemory(false, [&] {
    if (!GeModalDialog::CreateLayout()) return false;
    // The logo is attached even when the resource did not load; only the resource's result decides
    // the answer.
    const Bool loaded = LoadDialogResource(DLG_UPDATE);
    logo.LoadImage(String("Kovex_logo.tif"));
    AttachUserArea(logo, IDC_UPDATE_LOGO, USERAREAFLAGS::COREMESSAGE);
    return loaded;
  });
}

Bool cUpdateDialog::InitValues() {
  return CatchOutOfMemory(false, [&] {
    if (!GeModalDialog::InitValues()) return false;
    SetString(IDC_UPDATE_INSTALLED, String(KOVEX_VERSION_TEXT));
    SetHyperlink(this, IDC_UPDATE_LINK, String(KOVEX_WEB_ADDRESS), String(UPDATE_CHANGELOG_URL));
    // Without info, the version and date gadgets keep whatever the resource holds.
    if (info) {
      SetString(IDC_UPDATE_AVAILABLE, info->version);
      SetString(IDC_UPDATE_DATE, info->date);
    }
    return true;
  });
}

Bool cUpdateDialog::Command(Int32 id, const BaseContainer&) {
  return CatchOutOfMemory(false, [&] {
    // Any other id returns true without action.
    if (id == IDC_UPDATE_LATER) {
      Close(false);
    } else if (id == IDC_UPDATE_DOWNLOAD) {
      // The address comes from the network: only a plain https address reaches the browser.
      if (info && IsSafeDownloadAddress(info->download)) {
        OpenWebAddress(info->download);
        Close(true);
      } else {
        ConsolePrintf("Network Version: The download address is not a secure web address; nothing was opened");
        Close(false);
      }
    }
    return true;
  });
}

Bool cCommandUpdater::Execute(BaseDocument*, GeDialog*) {
  return CatchOutOfMemory(false, [&] {
    // info lives only for this call, so the downloaded file is removed when the check ends.
    StopAllThreads();
    UpdateInfo info;
    return CheckForUpdate(info);
  });
}

Bool RegisterUpdaterCommand() {
  // If either string is missing, registration stops before the icon and the command object are
  // made.
  const String help = GeLoadString(IDS_UPDATERSTATUS);
  if (help.IsEmpty()) {
    ConsolePrintf("Kovex failed to load str: IDS_UPDATERSTATUS");
    return false;
  }
  const String name = GeLoadString(IDS_UPDATERNAME);
  if (name.IsEmpty()) {
    ConsolePrintf("Kovex failed to load str: IDS_UPDATERNAME");
    return false;
  }
  AutoBitmap icon{String("Kovex_update.tif")};
  return RegisterCommandPlugin(ID_COMMAND_UPDATER, name, PLUGINFLAG_HIDEPLUGINMENU, icon, help,
                               HostNew<cCommandUpdater>());
}
