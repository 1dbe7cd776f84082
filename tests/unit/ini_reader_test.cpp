/*
 * Tests cIniReader's lookups of key=value lines in a file. Each case writes the file again and
 * opens a new reader. FindValue then copies the value of the matching line into a buffer of
 * INI_LINE_SIZE and reports whether a key matched, and GetString returns the value as a host
 * String or the given default. The cases cover line endings, blanks and tabs around '=', lines
 * before, across and after byte 4096, a line longer than 255 bytes, and a file that cannot be
 * opened.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "KOVEX_import_c4d_IniReader.h"
#include "host/headless.h"
#include "temp_dir.h"

namespace {

struct Lookup {
  const char* label;
  std::string content;
  const char* key;
  bool found;
  std::string value;
};

// 4000 bytes of lines without '=' put the next line across the first block's end.
std::string Filler() {
  std::string text;
  // 40 lines of 99 bytes plus a newline fill bytes 0 to 3999, so 'straddle=' plus 150 bytes runs
  // from 4000 to 4158, across byte 4096.
  for (int i = 0; i < 40; ++i) text += std::string(99, 'x') + "\n";
  return text;
}

// A physical line of 300 bytes: its first 255 bytes are one line, the last 45 the next.
const std::string kLongLine = "k=" + std::string(253, 'v') + "tail=" + std::string(40, 't');

TEST(IniReader, FindsValuesAsTheLinesAndBlanksGive) {
  // 2 + 253 + 5 + 40 = 300, and 'tail' begins at byte 255, where the second part starts.
  ASSERT_EQ(kLongLine.size(), 300u);
  // The expected values show one blank trimmed from each end of the key and of the value. In 'a =
  // ' the key loses its trailing blank, and the three blanks after '=' lose one at each end,
  // leaving one. Tabs are kept.
  const Lookup cases[] = {
      {"CR LF, blanks around '='", "name=A\r\nversion = 2.62\r\n", "name", true, "A"},
      {"CR LF, blanks around '='", "name=A\r\nversion = 2.62\r\n", "version", true, "2.62"},
      {"fifth line", "a=1\nb=2\n\n\nc=3\nd=4\nkey=five\n", "key", true, "five"},
      {"line across byte 4096", Filler() + "straddle=" + std::string(150, 's') + "\n", "straddle", true,
       std::string(150, 's')},
      {"line after byte 4096", Filler() + std::string(200, 'y') + "\nlate=yes", "late", true, "yes"},
      {"300-byte line, first part", kLongLine, "k", true, std::string(253, 'v')},
      {"300-byte line, last 45 bytes", kLongLine, "tail", true, std::string(40, 't')},
      {"value with '='", "a=b=c\n", "a", true, "b=c"},
      {"empty value", "a=\n", "a", true, ""},
      {"blank value keeps one blank", "a =   \n", "a", true, " "},
      {"tabs stay", "\tk\t = \tv\t\n", "\tk\t", true, "\tv\t"},
      {"line without '=' is skipped", "version\nother=1\n", "version", false, ""},
      {"keys are case-sensitive", "version=2.62\n", "Version", false, ""},
      {"first line wins", "k=1\nk=2\n", "k", true, "1"},
      {"byte 23 ends a line", "a=1\x17" "b=2", "b", true, "2"},
      {"key is matched whole", "versions=1\nversion=2\n", "version", true, "2"},
      {"empty file", "", "a", false, ""},
  };
  headless::Host host;
  kovex_test::TempDir dir;
  const std::string path = (dir.path() / "v.ini").string();
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.label);
    // The temporary stream flushes and closes at the end of this statement, before the reader
    // opens the file; binary mode keeps CR LF and byte 23 as written.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    cIniReader reader{Filename(path.c_str())};
    ASSERT_EQ(reader.error, 0);
    // Its contents are compared only when a key was found.
    char value[INI_LINE_SIZE] = "untouched";
    EXPECT_EQ(reader.FindValue(c.key, value), c.found);
    if (c.found) {
      EXPECT_EQ(std::string(value), c.value);
    }
  }
}

// Every lookup rescans from the start, so keys can be asked for in any order.
TEST(IniReader, GetStringDecodesUtf8AndFallsBackToTheDefault) {
  headless::Host host;
  kovex_test::TempDir dir;
  const std::string path = (dir.path() / "v.ini").string();
  // The date value holds a two-byte UTF-8 sequence that must come back unchanged through ToUtf8.
  std::ofstream(path, std::ios::binary) << "date=1 d\xC3\xA9" "cembre\nname=Kovex\n";
  cIniReader reader{Filename(path.c_str())};
  EXPECT_EQ(reader.GetString("name", String("UNKNOWN")).ToUtf8(), "Kovex");
  EXPECT_EQ(reader.GetString("date", String("UNKNOWN")).ToUtf8(), "1 d\xC3\xA9" "cembre");
  EXPECT_EQ(reader.GetString("download", String("UNKNOWN")).ToUtf8(), "UNKNOWN");
}

TEST(IniReader, AFileThatCannotBeOpenedShowsInErrorAndFindsNothing) {
  headless::Host host;
  kovex_test::TempDir dir;
  cIniReader reader{Filename((dir.path() / "missing.ini").string().c_str())};
  // The open failure code stays in error, and later lookups find nothing and fall back to the
  // default.
  EXPECT_EQ(reader.error, static_cast<Int32>(FILEERROR::OPEN));
  char value[INI_LINE_SIZE] = "";
  EXPECT_FALSE(reader.FindValue("a", value));
  EXPECT_EQ(reader.GetString("a", String("UNKNOWN")).ToUtf8(), "UNKNOWN");
}

}  // namespace
