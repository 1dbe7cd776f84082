/*
 * Checks how the resource loader reads a module's res folder. Init parses the symbols header into
 * name-to-number pairs, then reads strings.txt line by line, and GeLoadString looks texts up by
 * number for whichever module is current. Each test writes its fixtures into a temporary module
 * folder, calls Init, and inspects the loaded strings and what was printed on stderr. Bad lines
 * are reported one per line and skipped without failing Init, while a missing file fails Init and
 * leaves no strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/state.h"
#include "host/resource.h"
#include "host/ui.h"
#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;

// The header mixes cases the parser must handle: a constant outside the enum, implicit numbering
// (IDS_NEXT follows IDS_FIRST as 11), an entry at 12 that exists only inside a comment, a hex
// value, two entries on one line, and a last entry with no value.
constexpr const char* kSymbols = R"(// ids shared with the code
#pragma once
constexpr int NOT_IN_AN_ENUM = 5;
enum {
  IDS_FIRST = 10,  // a comment
  IDS_NEXT,        /* counts on: 11 */
  /* IDS_COMMENTED = 12, */
  IDS_HEX = 0x20,
  IDS_TEXTS = 100, IDS_UTF8 = 101,
  IDS_EMPTY = 102,
  IDS_BAD = 103,
  IDS_TWICE = 104,
  _DUMMY_
};
)";

// Gives each test a module whose folder is a fresh temporary directory, made current through
// scope_ for the whole test so g_resource.Init and GeLoadString act on it.
class ResourceTest : public kovex_test::HostFixture {
 protected:
  // res/ is created up front so Write can open files in it without creating directories.
  ResourceTest() {
    module_.name = "test_module";
    module_.folder = folder_.path().string();
    fs::create_directories(Res());
  }
  fs::path Res() const { return folder_.path() / "res"; }
  // Binary mode keeps the CRLF endings and raw bytes in the fixtures unchanged on their way to the
  // parser.
  void Write(const char* name, const std::string& text) { std::ofstream(Res() / name, std::ios::binary) << text; }
  // Runs Init as the module would, answering what it printed on stderr.
  std::string InitCapturingStderr(Bool* result) {
    testing::internal::CaptureStderr();
    *result = g_resource.Init();
    return testing::internal::GetCapturedStderr();
  }

  kovex_test::TempDir folder_;  // a module folder of our own: its res/ holds the fixtures
  headless::Module module_;
  // Declared last, scope_ is built after module_ and destroyed before module_ and the folder.
  headless::ModuleScope scope_{host().state(), &module_};
};

TEST_F(ResourceTest, LoadsTextsThroughTheSymbolsHeader) {
  Write("c4d_symbols.h", kSymbols);
  // The table covers a leading byte sequence before a comment, a blank line, CRLF endings, leading
  // whitespace and a tab separator, escapes for quote, backslash, newline and tab, and multibyte
  // UTF-8 text.
  Write("strings.txt",
        "\xEF\xBB\xBF# comment line\n"
        "\n"
        "IDS_FIRST \"First\"\r\n"
        "  IDS_NEXT\t\"Next\"\n"
        "IDS_HEX \"Hex\"\n"
        "IDS_TEXTS \"say \\\"hi\\\"\\\\ \\n\\ttab\"\n"
        "IDS_UTF8 \"Größe 日本 𝄞\"\n"
        "IDS_EMPTY \"\"\n");
  Bool ok = false;
  // Empty stderr shows that none of these lines counts as an error.
  EXPECT_EQ(InitCapturingStderr(&ok), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(GeLoadString(10).ToUtf8(), "First");
  EXPECT_EQ(GeLoadString(11).ToUtf8(), "Next");
  EXPECT_EQ(GeLoadString(0x20).ToUtf8(), "Hex");
  // The file holds backslash escapes; after unescaping, only the quote, backslash, newline and tab
  // characters remain.
  EXPECT_EQ(GeLoadString(100).ToUtf8(), "say \"hi\"\\ \n\ttab");
  EXPECT_EQ(GeLoadString(101).ToUtf8(), "Größe 日本 𝄞");
  EXPECT_EQ(GeLoadString(101).GetLength(), 10);  // code points, not bytes
  EXPECT_TRUE(GeLoadString(102).IsEmpty()) << "an empty text counts as missing";
  // 5 is declared outside the enum and 12 only appears inside a comment, so neither gets text.
  EXPECT_TRUE(GeLoadString(5).IsEmpty());
  EXPECT_TRUE(GeLoadString(12).IsEmpty());
}

TEST_F(ResourceTest, BadLinesAreSkippedWithOneLineEachNamingFileAndLine) {
  Write("c4d_symbols.h", kSymbols);
  Write("strings.txt",
        "IDS_FIRST \"First\"\n"             // 1
        "IDS_BAD \"no closing quote\n"      // 2: malformed
        "IDS_BAD no quotes\n"               // 3: malformed
        "IDS_BAD \"bad escape \\q\"\n"      // 4: malformed
        "IDS_BAD \"trailing\" junk\n"       // 5: malformed
        "IDS_BAD \"bad UTF-8 \xC3\x28\"\n"  // 6: malformed
        "IDS_UNKNOWN \"who?\"\n"            // 7: unknown symbol
        "IDS_COMMENTED \"hidden\"\n"        // 8: unknown symbol (commented out)
        "IDS_TWICE \"one\"\n"               // 9
        "IDS_TWICE \"two\"\n"               // 10: given again
        "IDS_NEXT \"Next\"\n");             // 11
  Bool ok = false;
  const std::string err = InitCapturingStderr(&ok);
  EXPECT_TRUE(ok);
  const std::string file = (Res() / "strings.txt").string();
  for (const int line : {2, 3, 4, 5, 6, 7, 8, 10})
    EXPECT_NE(err.find(file + ":" + std::to_string(line) + ": "), std::string::npos) << line << "\n" << err;
  // Exactly eight newline characters means one message per bad line and nothing else printed.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 8) << err;
  EXPECT_NE(err.find("IDS_UNKNOWN"), std::string::npos);
  // Every IDS_BAD line was malformed, so 103 never gets text.
  EXPECT_TRUE(GeLoadString(103).IsEmpty());
  // A repeated symbol is reported, yet its later text replaces the earlier one.
  EXPECT_EQ(GeLoadString(104).ToUtf8(), "two");
  // Good lines before and after the bad ones still load, so one bad line doesn't stop the rest of
  // the file.
  EXPECT_EQ(GeLoadString(10).ToUtf8(), "First");
  EXPECT_EQ(GeLoadString(11).ToUtf8(), "Next");
}

TEST_F(ResourceTest, MissingFilesFailAndLeaveNoStrings) {
  const struct {
    const char* what;
    bool symbols, strings;
  } cases[] = {{"no symbols header", false, true}, {"no string table", true, false}, {"neither", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is rebuilt each round so a file removed in an earlier case doesn't carry over.
    fs::remove_all(Res());
    fs::create_directories(Res());
    Write("c4d_symbols.h", kSymbols);
    Write("strings.txt", "IDS_FIRST \"First\"\n");
    // A first successful Init loads text 10, so the later check proves a failed Init clears
    // strings loaded before rather than keeping them.
    ASSERT_TRUE(g_resource.Init());
    if (!c.symbols) fs::remove(Res() / "c4d_symbols.h");
    if (!c.strings) fs::remove(Res() / "strings.txt");
    EXPECT_FALSE(g_resource.Init());
    EXPECT_TRUE(GeLoadString(10).IsEmpty());
  }
}

// Another module whose folder has no res files, and no module at all, both see no strings and fail
// Init; the first module's table is untouched once its scope is back.
TEST_F(ResourceTest, StringsBelongToTheCallingModule) {
  Write("c4d_symbols.h", kSymbols);
  Write("strings.txt", "IDS_FIRST \"First\"\n");
  ASSERT_TRUE(g_resource.Init());
  headless::Module other;
  other.folder = (home() / "other").string();
  {
    headless::ModuleScope otherScope(host().state(), &other);
    EXPECT_TRUE(GeLoadString(10).IsEmpty());
    EXPECT_FALSE(g_resource.Init());
  }
  {
    headless::ModuleScope none(host().state(), nullptr);
    EXPECT_TRUE(GeLoadString(10).IsEmpty());
    EXPECT_FALSE(g_resource.Init());
  }
  EXPECT_EQ(GeLoadString(10).ToUtf8(), "First");
}

TEST_F(ResourceTest, MessageDialogShowsTheResourceString) {
  Write("c4d_symbols.h", kSymbols);
  Write("strings.txt", "IDS_FIRST \"Manual missing\"\n");
  ASSERT_TRUE(g_resource.Init());
  // MessageDialog takes a string number, looks the text up and records one message box with OK and
  // exclamation flags in the transcript.
  MessageDialog(10);
  const auto boxes = transcript().OfKind(headless::TranscriptEntry::Kind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->text, "Manual missing");
  EXPECT_EQ(boxes[0]->value, GEMB_OK | GEMB_ICONEXCLAMATION);
}

}  // namespace
