/*
 * These tests exercise the headless host's user-facing calls: console output, status bar, message
 * boxes, key polling, file and text prompts, redraw events and mouse pointers. Each call is
 * recorded as a transcript entry, and the tests check the kind, text, value and answer. Answers
 * come first from the script's queues, then from its ask callback, and otherwise from a fixed
 * default. A posted interrupt queues an Escape key and makes the next cancel question answer Yes.
 */
#include <gtest/gtest.h>

#include "host/ui.h"
#include "host_fixture.h"

namespace {

using headless::TranscriptEntry;
using Kind = TranscriptEntry::Kind;
using UiTest = kovex_test::HostFixture;

TEST_F(UiTest, ConsoleLinesKeepCallOrderAndEchoWhenAsked) {
  GeConsoleOut("first");
  GeConsoleOut(String());
  GeConsoleOut("third \xC3\xA4");
  EXPECT_EQ(transcript().ConsoleLines(), (std::vector<std::string>{"first", "", "third \xC3\xA4"}));

  headless::Options echoing;
  echoing.echoConsole = true;
  // The calls below are expected on stdout, each with its own newline, once a host with
  // echoConsole exists.
  headless::Host echoHost(echoing);
  testing::internal::CaptureStdout();
  GeConsoleOut("one");
  GeConsoleOut("two");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\ntwo\n");
}

TEST_F(UiTest, StatusBarKeepsTheCurrentStateAndRecordsChanges) {
  StatusSetText("Reading");
  StatusSetBar(33);
  // Setting the same percentage again records nothing. That leaves three bar entries in the
  // expected list, not four.
  StatusSetBar(33);  // unchanged: no second entry
  StatusSetBar(66);
  EXPECT_EQ(host().status().text, "Reading");
  EXPECT_EQ(host().status().percent, 66);
  StatusClear();
  StatusReset();
  EXPECT_EQ(host().status().text, "");
  // After StatusReset the text is empty and the percentage is -1. StatusClear and StatusReset are
  // both recorded as StatusClear entries, with values 0 and 1.
  EXPECT_EQ(host().status().percent, -1);

  std::vector<std::pair<Kind, Int64>> seen;
  for (const TranscriptEntry& e : transcript().Entries()) seen.emplace_back(e.kind, e.value);
  EXPECT_EQ(seen, (std::vector<std::pair<Kind, Int64>>{{Kind::StatusText, 0},
                                                        {Kind::StatusBar, 33},
                                                        {Kind::StatusBar, 66},
                                                        {Kind::StatusClear, 0},
                                                        {Kind::StatusClear, 1}}));
}

TEST_F(UiTest, BoxesTakeScriptedAnswersElseTheirDefault) {
  struct Case {
    Int32 flags;
    std::optional<Int32> scripted;
    GEMB_R expected;
    Kind kind;
  };
  // With no scripted answer, OK and OK/Cancel boxes answer OK, and yes/no boxes answer No. Yes/no
  // boxes are recorded as questions, the others as message boxes.
  const Case cases[] = {
      {GEMB_OK | GEMB_ICONSTOP, std::nullopt, GEMB_R_OK, Kind::MessageBox},
      {GEMB_OK | GEMB_ICONEXCLAMATION, std::nullopt, GEMB_R_OK, Kind::MessageBox},
      {GEMB_OKCANCEL | GEMB_ICONASTERISK, std::nullopt, GEMB_R_OK, Kind::MessageBox},
      {GEMB_OKCANCEL, GEMB_R_CANCEL, GEMB_R_CANCEL, Kind::MessageBox},
      {GEMB_YESNO | GEMB_ICONQUESTION, std::nullopt, GEMB_R_NO, Kind::Question},  // the cancel question, 36
      {GEMB_YESNO | GEMB_ICONQUESTION, GEMB_R_YES, GEMB_R_YES, Kind::Question},
      {GEMB_YESNOCANCEL, std::nullopt, GEMB_R_NO, Kind::Question},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    transcript().Clear();
    // A scripted answer is used up by the one box that takes it, so the queue is empty again after
    // each case.
    if (c.scripted) script().boxAnswers.push_back(*c.scripted);
    EXPECT_EQ(GeOutString("Cancel the import?", c.flags), c.expected);
    ASSERT_EQ(transcript().Entries().size(), 1u);
    const TranscriptEntry& e = transcript().Entries()[0];
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.text, "Cancel the import?");
    // The entry's value holds the flags the box was called with.
    EXPECT_EQ(e.value, c.flags);
    EXPECT_EQ(e.answer, c.expected);
    EXPECT_TRUE(script().boxAnswers.empty());
  }
}

TEST_F(UiTest, MessageDialogIsAnExclamationBox) {
  MessageDialog(String("No help file"));
  ASSERT_EQ(transcript().OfKind(Kind::MessageBox).size(), 1u);
  EXPECT_EQ(transcript().OfKind(Kind::MessageBox)[0]->value, GEMB_OK | GEMB_ICONEXCLAMATION);
}

TEST_F(UiTest, ThePersonIsAskedOnlyWhenTheScriptHasNoAnswer) {
  int asked = 0;
  script().ask = [&](const std::string&, Int32) -> std::optional<Int32> {
    if (++asked == 1) return GEMB_R_YES;
    return std::nullopt;
  };
  script().boxAnswers.push_back(GEMB_R_NO);
  // The queued No is used first, so the callback is not asked.
  EXPECT_EQ(GeOutString("q", 36), GEMB_R_NO);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(GeOutString("q", 36), GEMB_R_YES);
  EXPECT_EQ(GeOutString("q", 36), GEMB_R_NO);  // no answer from the person: the default
  EXPECT_EQ(asked, 2);
}

TEST_F(UiTest, KeyEventsAreTakenInOrderUnderTheInputChannel) {
  script().keyEvents = {65, KEY_ESC};
  BaseContainer event;
  // Only keyboard polls take scripted keys. Any other device gets false and leaves the queue
  // alone.
  EXPECT_FALSE(GetInputEvent(12345, event));  // another device takes nothing
  ASSERT_TRUE(GetInputEvent(BFM_INPUT_KEYBOARD, event));
  EXPECT_EQ(event.GetInt32(BFM_INPUT_CHANNEL), 65);
  ASSERT_TRUE(GetInputEvent(BFM_INPUT_KEYBOARD, event));
  // The scripted Escape comes back under this channel number.
  EXPECT_EQ(event.GetInt32(BFM_INPUT_CHANNEL), 61723);
  // Once the queue is empty, polling reports no event.
  EXPECT_FALSE(GetInputEvent(BFM_INPUT_KEYBOARD, event));
}

TEST_F(UiTest, CtrlCIsAnEscapeWhoseQuestionAnswersYes) {
  script().keyEvents = {65};
  script().boxAnswers = {GEMB_R_NO};
  // The interrupt puts an Escape ahead of the queued key 65. It also arms one Yes for the next
  // cancel question.
  host().PostInterrupt();
  BaseContainer event;
  ASSERT_TRUE(GetInputEvent(BFM_INPUT_KEYBOARD, event));
  EXPECT_EQ(event.GetInt32(BFM_INPUT_CHANNEL), KEY_ESC);  // ahead of the scripted key
  EXPECT_EQ(GeOutString("Cancel?", 36), GEMB_R_YES);
  EXPECT_EQ(GeOutString("Cancel?", 36), GEMB_R_NO);  // the Yes was for one question; the script's No is next

  // The Yes belongs to the question right after its Escape: a later poll drops it.
  host().PostInterrupt();
  ASSERT_TRUE(GetInputEvent(BFM_INPUT_KEYBOARD, event));
  // The second poll takes key 65, which drops the Yes armed by the first poll's Escape. The
  // question then gets the script's default No.
  ASSERT_TRUE(GetInputEvent(BFM_INPUT_KEYBOARD, event));
  EXPECT_EQ(event.GetInt32(BFM_INPUT_CHANNEL), 65);
  EXPECT_EQ(GeOutString("Cancel?", 36), GEMB_R_NO);
  // Boxes that are no questions never take it.
  host().PostInterrupt();
  ASSERT_TRUE(GetInputEvent(BFM_INPUT_KEYBOARD, event));
  // A plain OK box ignores the armed Yes, so the cancel question after it still gets Yes.
  EXPECT_EQ(GeOutString("Info", GEMB_OK), GEMB_R_OK);
  EXPECT_EQ(GeOutString("Cancel?", 36), GEMB_R_YES);
}

TEST_F(UiTest, FileSelectCancelsByDefaultAndTakesScriptedChoices) {
  Filename file("/start/here");
  // With no scripted choice the selection cancels and the filename keeps its start value.
  EXPECT_FALSE(file.FileSelect(FILESELECTTYPE::SCENES, FILESELECT::LOAD, "Open"));
  EXPECT_EQ(file.ToUtf8(), "/start/here");
  script().fileChoices = {"/data/house.kovex", ""};
  EXPECT_TRUE(file.FileSelect(FILESELECTTYPE::SCENES, FILESELECT::LOAD, "Open"));
  EXPECT_EQ(file.ToUtf8(), "/data/house.kovex");
  EXPECT_FALSE(file.FileSelect(FILESELECTTYPE::SCENES, FILESELECT::LOAD, "Open"));  // "" = cancel

  const auto selects = transcript().OfKind(Kind::FileSelect);
  ASSERT_EQ(selects.size(), 3u);
  EXPECT_EQ(selects[0]->text, "Open");
  EXPECT_EQ(selects[0]->answer, 0);
  // Each selection is recorded, with answer 0 for a cancel and 1 for a choice.
  EXPECT_EQ(selects[1]->answer, 1);
}

TEST_F(UiTest, TextEntryCancelsByDefaultAndTakesScriptedTexts) {
  String text("Preset 1");
  EXPECT_FALSE(TextEntryDialog(&text));
  EXPECT_EQ(text.ToUtf8(), "Preset 1");
  // A string is entered and reported as true. std::nullopt is a cancel that leaves the text as it
  // was.
  script().textEntries = {std::string("Roof only"), std::nullopt};
  EXPECT_TRUE(TextEntryDialog(&text));
  EXPECT_EQ(text.ToUtf8(), "Roof only");
  EXPECT_FALSE(TextEntryDialog(&text));
  EXPECT_EQ(text.ToUtf8(), "Roof only");
  // A null target is refused.
  EXPECT_FALSE(TextEntryDialog(nullptr));
}

TEST_F(UiTest, EventsCoalesceAndPointersAreRecorded) {
  EventAdd();
  EventAdd();
  EventAdd(EVENT::FORCEREDRAW);
  SetMousePointer(MOUSE_BUSY);
  EventAdd();
  std::vector<std::pair<Kind, Int64>> seen;
  for (const TranscriptEntry& e : transcript().Entries()) seen.emplace_back(e.kind, e.value);
  // The two plain EventAdd calls make one Redraw entry. FORCEREDRAW is recorded apart, with value
  // 1. After the pointer change, a plain EventAdd is recorded again.
  EXPECT_EQ(seen, (std::vector<std::pair<Kind, Int64>>{
                      {Kind::Redraw, 0}, {Kind::Redraw, 1}, {Kind::MousePointer, 3}, {Kind::Redraw, 0}}));
}

}  // namespace
