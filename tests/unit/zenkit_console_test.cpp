/*
 * Checks the console helpers against what the headless host's transcript records. Each print call
 * yields one console line, with line feeds removed and text cut to 2047 bytes. Progress shows up
 * as an integer percentage on the status bar. The cancel check takes one key event per call and,
 * on Escape, asks a scripted question. The CancelCheck tests load the module through HostFixture,
 * and the queues in script() supply keys and answers in the order they are consumed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Zenkit_Console.h"
#include "host/headless.h"
#include "host/ui.h"
#include "host_fixture.h"

namespace {

using Kind = headless::TranscriptEntry::Kind;
using Lines = std::vector<std::string>;

TEST(ZenkitConsole, PrintfGivesOneLineWithoutLineFeeds) {
  headless::Host host;
  // Line feeds are dropped rather than splitting the line, so "a\nb\n" gives "ab"; an empty print
  // still gives an empty line.
  ConsolePrintf("a\nb\n");
  ConsolePrintf("%s", "");
  ConsolePrintf("%d of %s\n", 3, "four");
  ConsolePrintf("%s", kLine43DashesNewline);
  EXPECT_EQ(host.transcript().ConsoleLines(),
            (Lines{"ab", "", "3 of four", std::string(43, '-')}));
}

TEST(ZenkitConsole, PrintfCutsAt2047Bytes) {
  headless::Host host;
  std::string text;
  // 3000 letters cycling through a to z, of which only the first 2047 reach the console.
  for (int i = 0; i < 3000; ++i) text += static_cast<char>('a' + i % 26);
  ConsolePrintf("%s", text.c_str());
  EXPECT_EQ(host.transcript().ConsoleLines(), (Lines{text.substr(0, 2047)}));
}

TEST(ZenkitConsole, PrintStringKeepsItsText) {
  headless::Host host;
  // The '%' and the UTF-8 bytes come out unchanged, so the string is not used as a format.
  ConsolePrintString(String("Gr\xc3\xbc\xc3\x9f 100%"));
  EXPECT_EQ(host.transcript().ConsoleLines(), (Lines{"Gr\xc3\xbc\xc3\x9f 100%"}));
}

TEST(ZenkitConsole, RemoveNewlinesClosesTheGaps) {
  // LF (10) is removed and CR (13) kept, and the work stops at the NUL, so 'z' is never reached
  // and the result is "ab\r".
  char text[] = {'a', 10, 'b', 13, 10, 0, 'z'};
  StrRemoveNewlines(text);
  EXPECT_EQ(std::string(text), std::string("ab\r"));
  char only[] = "\n\n";
  StrRemoveNewlines(only);
  EXPECT_EQ(only[0], '\0');
  // A null pointer is accepted.
  StrRemoveNewlines(nullptr);
}

TEST(ZenkitConsole, SeparatorLines) {
  EXPECT_EQ(std::string(kLine37Equals), std::string(37, '='));
  EXPECT_EQ(std::string(kLine55Dashes), std::string(55, '-'));
  EXPECT_EQ(std::string(kLine40Dashes), std::string(40, '-'));
  EXPECT_EQ(std::string(kBannerLine37Equals), "! " + std::string(37, '='));
  EXPECT_EQ(std::string(kBannerLine37Dashes), "! " + std::string(37, '-'));
}

TEST(ZenkitConsole, ProgressShowsTheIntegerPercentage) {
  headless::Host host;
  SetProgress(1, 3);
  SetProgress(2, 3);
  SetProgress(3, 3);
  // The percentage is truncated: 1 of 3 gives 33 and 2 of 3 gives 66.
  SetProgress(0, 7);
  SetProgress(5, 0);  // no meaningful percentage: nothing shown
  std::vector<Int64> shown;
  for (const auto* e : host.transcript().OfKind(Kind::StatusBar)) shown.push_back(e->value);
  EXPECT_EQ(shown, (std::vector<Int64>{33, 66, 100, 0}));
}

class CancelCheck : public kovex_test::HostFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadKovexModule()); }
  std::vector<const headless::TranscriptEntry*> Questions() { return transcript().OfKind(Kind::Question); }
  // The banner is printed whenever Escape is seen, whatever the answer.
  const Lines kCanceledLines{std::string(37, '='), "CANCELED", std::string(37, '=')};
};

TEST_F(CancelCheck, EscapeAnsweredYesCancels) {
  script().keyEvents.push_back(KEY_ESC);
  script().boxAnswers.push_back(GEMB_R_YES);
  EXPECT_TRUE(CheckUserCancel());
  EXPECT_EQ(transcript().ConsoleLines(), kCanceledLines);
  const auto questions = Questions();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0]->value, 36);  // Yes/No with the question icon
  EXPECT_EQ(questions[0]->text, "Do you want to cancel the import?");
  // Only a Yes answer leads to a redraw.
  EXPECT_FALSE(transcript().OfKind(Kind::Redraw).empty());
}

TEST_F(CancelCheck, EscapeAnsweredNoGoesOnAndAsksAgainOnlyOnTheNextEscape) {
  script().keyEvents.push_back(KEY_ESC);
  script().boxAnswers.push_back(GEMB_R_NO);
  EXPECT_FALSE(CheckUserCancel());
  EXPECT_EQ(transcript().ConsoleLines(), kCanceledLines);
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_TRUE(transcript().OfKind(Kind::Redraw).empty());

  EXPECT_FALSE(CheckUserCancel());  // nothing pending: no question
  EXPECT_EQ(Questions().size(), 1u);

  script().keyEvents.push_back(KEY_ESC);
  script().boxAnswers.push_back(GEMB_R_YES);
  EXPECT_TRUE(CheckUserCancel());
  EXPECT_EQ(Questions().size(), 2u);
}

TEST_F(CancelCheck, OtherKeyIsTakenAndIgnored) {
  script().keyEvents.push_back('A');
  script().keyEvents.push_back(KEY_ESC);
  EXPECT_FALSE(CheckUserCancel());
  // 'A' was consumed and ignored, and Escape is left for the next call.
  EXPECT_EQ(script().keyEvents.size(), 1u);  // only the first event was taken
  EXPECT_TRUE(transcript().Entries().empty());
}

}  // namespace
