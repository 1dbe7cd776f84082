/*
 * Tests the update check end to end against a local HTTPS server started once for the suite. Each
 * test points the check at a served version file through an environment variable, runs the updater
 * command or the import's error path, and reads the host transcript for console lines, message
 * boxes, mouse pointers, opened web addresses and the closed update dialog. Stderr is captured to
 * match curl's failure messages. Separate cases cover the download-address filter, a download into
 * a missing folder, and the command's registration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Controller.h"
#include "KOVEX_import_c4d_Download.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Updater.h"
#include "c4d_symbols.h"
#include "driver_fixture.h"
#include "host/bitmap.h"
#include "host/dialog.h"
#include "host/file.h"
#include "host/resource.h"
#include "update_server.h"

namespace {

using headless::DialogAction;
using Kind = headless::TranscriptEntry::Kind;
using kovex_test::UpdateServer;
using Strings = std::vector<std::string>;

// Set before any test of this program runs: no update check reaches the maker's server.
const bool kOffline = (kovex_test::KeepUpdateCheckOffline(), true);

constexpr char kSameLine[] = "Network Version: You already have the newest version";
constexpr char kOlderLine[] = "Network Version: Bigger! Interesting";
constexpr char kNewerLine[] = "Network Version: You are running an OLD version, Updating...";
constexpr char kDownload[] = "https://www.kovex.net/downloads/KOVEX_importer_2.62.zip";

// Builds a version file with CRLF line ends and spaces around the version key's '=', so the parser
// has to trim them.
std::string VersionFile(const std::string& version, const std::string& download = kDownload) {
  return "name=Kovex importer\r\nversion = " + version + "\r\ndate=2026-12-01\r\ndownload=" + download + "\r\n";
}

// One server for the whole suite; each test points the check at one of its files.
class UpdaterTest : public kovex_test::DriverTest {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<UpdateServer>();
    server_->Start();
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Stops when the server has no port, printing its error, and trusts the server's certificate
  // through the CA-file variable before the driver is set up.
  void SetUp() override {
    ASSERT_NE(server_->port(), 0) << server_->error();
    setenv("KOVEX_UPDATE_CA_FILE", server_->CaFile().c_str(), 1);
    DriverTest::SetUp();
  }
  // Points the check back offline and drops the certificate setting so nothing carries into the
  // next test.
  void TearDown() override {
    kovex_test::KeepUpdateCheckOffline();
    unsetenv("KOVEX_UPDATE_CA_FILE");
  }

  // Sets the address that later checks read until it is set again.
  static void PointAt(const std::string& url) { setenv("KOVEX_UPDATE_URL", url.c_str(), 1); }
  // Serves the file at path and points the check at it.
  static void ServeAndPointAt(const std::string& path, const std::string& body) {
    server_->Serve(path, body);
    PointAt(server_->Url(path));
  }

  static Bool RunCommand() {
    cCommandUpdater command;
    return command.Execute(GetActiveDocument(), nullptr);
  }

  // True when the downloaded version file is still in the folder that GeGetC4DPath(1) gives.
  static bool LocalFileLeft() { return GeFExist(GeGetC4DPath(1) + "KOVEX_importer_for_C4D_version.ini"); }

  std::vector<Int64> Pointers() {
    std::vector<Int64> kinds;
    for (const auto* e : transcript().OfKind(Kind::MousePointer)) kinds.push_back(e->value);
    return kinds;
  }
  Strings WebAddresses() {
    Strings addresses;
    for (const auto* e : transcript().OfKind(Kind::WebAddress)) addresses.push_back(e->text);
    return addresses;
  }
  // Looks only at the most recent closed dialog and returns it when its layout is DLG_UPDATE, else
  // nullptr.
  const headless::ClosedDialog* LastUpdateDialog() {
    const auto& closed = headless::ClosedDialogs(host().state());
    return !closed.empty() && closed.back().layout.resourceId == DLG_UPDATE ? &closed.back() : nullptr;
  }

  static inline std::unique_ptr<UpdateServer> server_;
};

// Every outcome without a newer release: one console line (none on failure), one box, the
// busy pointer around the download, and no file left behind.
TEST_F(UpdaterTest, OutcomesWithoutANewerReleaseShowOneBox) {
  server_->Serve("/same.ini", VersionFile("2.61"));
  server_->Serve("/older.ini", VersionFile("2.6"));
  server_->Serve("/noversion.ini", "name=Kovex importer\ndate=2026-12-01\n");
  server_->Serve("/nonumber.ini", VersionFile("soon"));
  server_->Serve("/infinite.ini", VersionFile("inf"));
  server_->Redirect("/moved.ini", server_->Url("/same.ini"));
  // The body is padded with 'x' after a "# " line to exactly 65536 bytes; big.ini adds one byte
  // and is refused.
  std::string atLimit = VersionFile("2.61") + "# ";
  atLimit += std::string(64 * 1024 - atLimit.size(), 'x');
  server_->Serve("/at-limit.ini", atLimit);
  server_->Serve("/big.ini", atLimit + "x");
  // A path of 261 characters, which the check refuses instead of shortening.
  const std::string tooLong = server_->Url("/" + std::string(260, 'a'));

  // Versions that are missing, not a number or "inf" all count as not newer and give the
  // older-release line; any failure logs nothing and shows the failed box with the stop icon. An
  // empty stderrPart accepts any curl failure message.
  const struct {
    const char* label;
    std::string url;
    const char* line;  // the module's console line; null for none
    Int32 box;
    Int32 icon;
    const char* stderrPart;  // why the download failed; null when it did not
    bool trustServer = true;
  } cases[] = {
      {"same release", server_->Url("/same.ini"), kSameLine, IDS_UPDATE_NONE, GEMB_ICONASTERISK, nullptr},
      {"older release 2.6", server_->Url("/older.ini"), kOlderLine, IDS_UPDATE_NONE, GEMB_ICONASTERISK, nullptr},
      {"no version key", server_->Url("/noversion.ini"), kOlderLine, IDS_UPDATE_NONE, GEMB_ICONASTERISK, nullptr},
      {"version no number", server_->Url("/nonumber.ini"), kOlderLine, IDS_UPDATE_NONE, GEMB_ICONASTERISK, nullptr},
      {"version inf", server_->Url("/infinite.ini"), kOlderLine, IDS_UPDATE_NONE, GEMB_ICONASTERISK, nullptr},
      {"file of exactly 64 KiB", server_->Url("/at-limit.ini"), kSameLine, IDS_UPDATE_NONE, GEMB_ICONASTERISK, nullptr},
      {"HTTP 404", server_->Url("/missing.ini"), nullptr, IDS_UPDATE_FAILED, GEMB_ICONSTOP, "HTTP response code said error"},
      {"redirection not followed", server_->Url("/moved.ini"), nullptr, IDS_UPDATE_FAILED, GEMB_ICONSTOP, "HTTP status 302"},
      {"oversized, length announced", server_->Url("/big.ini"), nullptr, IDS_UPDATE_FAILED, GEMB_ICONSTOP,
       "Maximum file size exceeded"},
      {"oversized, no length", server_->Url("/big.ini?nolength"), nullptr, IDS_UPDATE_FAILED, GEMB_ICONSTOP, ""},
      {"plain http refused", "http://127.0.0.1:" + std::to_string(server_->port()) + "/same.ini", nullptr,
       IDS_UPDATE_FAILED, GEMB_ICONSTOP, "Unsupported protocol"},
      {"server unreachable", kovex_test::OfflineUpdateUrl(), nullptr, IDS_UPDATE_FAILED, GEMB_ICONSTOP,
       "Couldn't connect to server"},
      {"untrusted certificate", server_->Url("/same.ini"), nullptr, IDS_UPDATE_FAILED, GEMB_ICONSTOP,
       "SSL peer certificate", false},
      {"address too long is not cut", tooLong, nullptr, IDS_UPDATE_FAILED, GEMB_ICONSTOP, "URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    transcript().Clear();
    PointAt(c.url);
    // The untrusted case drops the certificate setting for one run, and it is restored right after
    // that run.
    if (!c.trustServer) unsetenv("KOVEX_UPDATE_CA_FILE");
    // Stderr is captured around the run alone so that this case's failure text can be matched.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RunCommand());
    const std::string err = testing::internal::GetCapturedStderr();
    setenv("KOVEX_UPDATE_CA_FILE", server_->CaFile().c_str(), 1);

    EXPECT_EQ(transcript().ConsoleLines(), c.line ? Strings{c.line} : Strings{});
    const auto boxes = transcript().OfKind(Kind::MessageBox);
    // Exactly one box appears per outcome, and its icon bits are compared after masking with 0xF0.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text, GeLoadString(c.box).ToUtf8());
    EXPECT_EQ(boxes[0]->value & 0xF0, c.icon);
    if (c.stderrPart)
      EXPECT_NE(err.find(std::string("curl_easy_perform() failed: ") + c.stderrPart), std::string::npos) << err;
    else
      EXPECT_EQ(err, "");
    // The busy pointer is set for the transfer and the normal one restored, on success and on
    // failure alike.
    EXPECT_EQ(Pointers(), (std::vector<Int64>{MOUSE_BUSY, MOUSE_NORMAL}));
    EXPECT_EQ(LastUpdateDialog(), nullptr);
    EXPECT_FALSE(LocalFileLeft());
  }
  // The refused addresses never reached the server.
  EXPECT_EQ(server_->RequestLog().find("GET /aaaa"), std::string::npos);
}

// A newer release opens the dialog; its answer is the check's result.
TEST_F(UpdaterTest, NewerReleaseOpensTheDialog) {
  const struct {
    const char* label;
    std::string version, download;
    std::vector<DialogAction> actions;
    bool result;
    Strings opened;
    Strings lines;
  } cases[] = {
      {"2.62, download", "2.62", kDownload, {{.kind = DialogAction::Click, .gadget = IDC_UPDATE_DOWNLOAD}}, true,
       {kDownload}, {kNewerLine}},
      {"3, later", "3", kDownload, {{.kind = DialogAction::Click, .gadget = IDC_UPDATE_LATER}}, false, {}, {kNewerLine}},
      {"window closed", "2.62", kDownload, {{.kind = DialogAction::Close}}, false, {}, {kNewerLine}},
      {"download address not https", "2.62", "http://www.kovex.net/setup.exe",
       {{.kind = DialogAction::Click, .gadget = IDC_UPDATE_DOWNLOAD}}, false, {},
       {kNewerLine, "Network Version: The download address is not a secure web address; nothing was opened"}},
      {"download key missing", "2.62", "", {{.kind = DialogAction::Click, .gadget = IDC_UPDATE_DOWNLOAD}}, false, {},
       {kNewerLine, "Network Version: The download address is not a secure web address; nothing was opened"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    transcript().Clear();
    std::string file = VersionFile(c.version, c.download);
    // Without a download address the file is rebuilt with no download key at all and with LF line
    // ends.
    if (c.download.empty()) file = "version=" + c.version + "\ndate=2026-12-01\n";
    // Each case serves /newer.ini again with its own body.
    ServeAndPointAt("/newer.ini", file);
    // Every dialog first runs an Inspect action that checks the logo bitmap is 50 pixels wide,
    // then the case's click or close, all queued on script().dialogs for the dialog the check
    // opens.
    std::vector<DialogAction> actions = {{.kind = DialogAction::Inspect, .inspect = [](const GeDialog& d) {
                                            EXPECT_EQ(static_cast<const cUpdateDialog&>(d).logo.bitmapWidth, 50);
                                          }}};
    actions.insert(actions.end(), c.actions.begin(), c.actions.end());
    script().dialogs.push_back(actions);

    // The result is true in the download case and false for Later, for closing, and for a refused
    // address.
    EXPECT_EQ(RunCommand(), c.result);
    EXPECT_EQ(transcript().ConsoleLines(), c.lines);
    EXPECT_EQ(WebAddresses(), c.opened);
    EXPECT_TRUE(transcript().OfKind(Kind::MessageBox).empty());
    const headless::ClosedDialog* dialog = LastUpdateDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->layoutLoaded);
    // The lambda uses Find's result without a check, so each gadget id must exist in the loaded
    // layout.
    const auto text = [&](Int32 id) { return dialog->layout.Find(id)->value.GetString().ToUtf8(); };
    // The installed version shown is 2.61, the same value the same-release case matches.
    EXPECT_EQ(text(IDC_UPDATE_INSTALLED), "2.61");
    EXPECT_EQ(text(IDC_UPDATE_AVAILABLE), c.version);
    EXPECT_EQ(text(IDC_UPDATE_DATE), "2026-12-01");
    EXPECT_EQ(text(IDC_UPDATE_LINK), "https://www.kovex.net");
    EXPECT_EQ(dialog->layout.Find(IDC_UPDATE_LINK)->link.ToUtf8(), UPDATE_CHANGELOG_URL);
    EXPECT_FALSE(LocalFileLeft());
  }
}

// A local file that cannot be made stops the download before any transfer.
TEST_F(UpdaterTest, DownloadIntoAMissingFolderTransfersNothing) {
  server_->Serve("/unfetched.ini", VersionFile("2.61"));
  const std::string path = (home() / "no-such-folder" / "v.ini").string();
  // A return of 0 marks the failure, and the request log shows that no request for the file was
  // sent.
  EXPECT_EQ(DownloadFile(path.c_str(), server_->Url("/unfetched.ini").c_str()), 0);
  EXPECT_EQ(server_->RequestLog().find("GET /unfetched.ini"), std::string::npos);
}

TEST(UpdateDownloadAddress, OnlyHttpsWithoutControlCharactersIsOpened) {
  const struct {
    const char* address;
    bool safe;
  } cases[] = {
      {"https://www.kovex.net/downloads/importer.zip", true},
      {"HTTPS://www.kovex.net/x", true},
      {"https://www.kovex.net/d\xC3\xA9j\xC3\xA0.zip", true},
      {"http://www.kovex.net/x", false},
      {"https://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {" https://www.kovex.net/x", false},
      {"https://www.kovex.net/x\n--flag", false},
      {"https://www.kovex.net/x\x7f", false},
      {"https://www.kovex.net/x\xC2\x85", false},  // U+0085, a C1 control
      {"UNKNOWN", false},
      {"", false},
  };
  // The scheme is matched without regard to case and non-ASCII UTF-8 is accepted, but a bare
  // scheme, a leading space, a newline, DEL or a C1 control is refused.
  for (const auto& c : cases) EXPECT_EQ(IsSafeDownloadAddress(String(c.address)), c.safe) << c.address;
}

// The import's warning for an unknown format version is followed by the check.
TEST_F(UpdaterTest, UnknownFormatVersionRunsTheCheckAfterTheWarning) {
  ServeAndPointAt("/same.ini", VersionFile("2.61"));
  // Only the unknown-version error runs the check after its box, which adds the no-update box and
  // line; another import error shows its box alone.
  cController::ShowImportError(IDS_ERR_VERSION_UNKNOWN);
  const auto boxes = transcript().OfKind(Kind::MessageBox);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->text, GeLoadString(IDS_ERR_VERSION_UNKNOWN).ToUtf8());
  EXPECT_EQ(boxes[1]->text, GeLoadString(IDS_UPDATE_NONE).ToUtf8());
  EXPECT_EQ(transcript().ConsoleLines(), Strings{kSameLine});

  transcript().Clear();
  cController::ShowImportError(IDS_ERR_NOT_KOVEX);
  EXPECT_EQ(transcript().OfKind(Kind::MessageBox).size(), 1u);
  EXPECT_TRUE(transcript().ConsoleLines().empty());
}

using UpdaterStart = kovex_test::DriverTest;

TEST_F(UpdaterStart, CommandRegistersAfterTheCleanerWithItsNameAndIcon) {
  std::vector<Int32> ids;
  for (const auto& p : headless::ListPlugins(host().state())) ids.push_back(p.id);
  // Gives an id's position in registration order, or the list size when it is absent, which the
  // ASSERT_LT rules out.
  const auto at = [&](Int32 id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  ASSERT_LT(at(ID_COMMAND_UPDATER), static_cast<long>(ids.size()));
  EXPECT_EQ(at(ID_COMMAND_UPDATER), at(ID_COMMAND_CLEANER) + 1);
  const BasePlugin* plugin = FindPlugin(ID_COMMAND_UPDATER, PLUGINTYPE::COMMAND);
  // The command is hidden from the plugin menu and takes its name from IDS_UPDATERNAME.
  EXPECT_EQ(plugin->GetInfo(), PLUGINFLAG_HIDEPLUGINMENU);
  EXPECT_EQ(plugin->GetName().ToUtf8(), GeLoadString(IDS_UPDATERNAME).ToUtf8());
  IconData icon;
  EXPECT_TRUE(GetIcon(ID_COMMAND_UPDATER, &icon) && icon.bmp && icon.w > 0);
}

TEST(UpdaterRegistration, MissingHelpTextFailsBeforeTheName) {
  headless::Host host;  // no module calling: every resource string is missing
  // The status string is loaded first, so its absence stops registration before the name is read,
  // and no plugin is left.
  EXPECT_FALSE(RegisterUpdaterCommand());
  EXPECT_EQ(host.transcript().ConsoleLines(), Strings{"Kovex failed to load str: IDS_UPDATERSTATUS"});
  EXPECT_EQ(FindPlugin(ID_COMMAND_UPDATER, PLUGINTYPE::ANY), nullptr);
}

}  // namespace
