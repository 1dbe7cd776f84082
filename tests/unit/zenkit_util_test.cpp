/*
 * Exercises the undo, file and dialog wrappers against a headless::Host that supplies the active
 * document, scripts file-selector answers and records dialogs in a transcript that tests read by
 * kind. The undo test runs three steps on one document, so each step starts from the state the
 * previous undo left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Zenkit_Util.h"
#include "host/headless.h"
#include "host_fixture.h"

namespace {

using Kind = headless::TranscriptEntry::Kind;

// Each wrapper's step type shows in what undoing its group does.
TEST(ZenkitUtil, UndoStepsUndoAsTheirType) {
  headless::Host host;
  BaseDocument* doc = GetActiveDocument();
  ASSERT_NE(doc, nullptr);
  // Both a null object and a null document are refused with false.
  EXPECT_FALSE(AddUndoNew(doc, nullptr));
  EXPECT_FALSE(AddUndoNew(nullptr, nullptr));

  BaseObject* created = BaseObject::Alloc(Onull);
  doc->InsertObject(created, nullptr, nullptr);
  EXPECT_FALSE(AddUndoNew(doc, created));  // no open group
  doc->StartUndo();
  EXPECT_TRUE(AddUndoNew(doc, created));
  doc->EndUndo();
  // Undoing a new-object step takes the object back out of the document, leaving it empty.
  EXPECT_TRUE(doc->DoUndo());
  EXPECT_EQ(doc->GetFirstObject(), nullptr);

  BaseObject* changed = BaseObject::Alloc(Onull);
  changed->SetName(String("before"));
  doc->InsertObject(changed, nullptr, nullptr);
  doc->StartUndo();
  // The change step is added before the rename, so it holds the name "before" that the undo brings
  // back.
  EXPECT_TRUE(AddUndoChange(doc, changed));
  changed->SetName(String("after"));
  doc->EndUndo();
  EXPECT_TRUE(doc->DoUndo());
  ASSERT_NE(doc->GetFirstObject(), nullptr);
  EXPECT_EQ(doc->GetFirstObject()->GetName().ToUtf8(), "before");

  BaseObject* deleted = doc->GetFirstObject();
  doc->StartUndo();
  // The delete step is recorded while the object still exists, before Remove and Free; undoing
  // restores it with its name.
  EXPECT_TRUE(AddUndoDelete(doc, deleted));
  deleted->Remove();
  BaseObject::Free(deleted);
  doc->EndUndo();
  EXPECT_EQ(doc->GetFirstObject(), nullptr);
  EXPECT_TRUE(doc->DoUndo());
  ASSERT_NE(doc->GetFirstObject(), nullptr);
  EXPECT_EQ(doc->GetFirstObject()->GetName().ToUtf8(), "before");
}

TEST(ZenkitUtil, OpeningAMissingFileFailsQuietlyWithTheOpenError) {
  headless::Host host;
  kovex_test::TempDir dir;
  BaseFile* file = BaseFile::Alloc();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(FileOpenRead(file, Filename(String((dir.path() / "missing.kovex").string()))));
  EXPECT_EQ(FileGetError(file), -1);
  EXPECT_TRUE(host.transcript().Entries().empty());  // no dialog, no line
  BaseFile::Free(file);

  EXPECT_FALSE(FileOpenRead(nullptr, Filename("x")));
  EXPECT_EQ(FileGetError(nullptr), -1);
}

TEST(ZenkitUtil, FilesAreWrittenAndReadLittleEndian) {
  headless::Host host;
  kovex_test::TempDir dir;
  const Filename name(String((dir.path() / "values.bin").string()));

  BaseFile* file = BaseFile::Alloc();
  ASSERT_TRUE(FileOpenWrite(file, name));
  // The file holds 4 + 8 + 2 = 14 bytes, which is why the seek to 1000 below lands past its end.
  EXPECT_TRUE(file->WriteInt32(0x01020304));
  EXPECT_TRUE(file->WriteFloat64(-2.5));
  EXPECT_TRUE(file->WriteUInt16(0xBEEF));
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(FileGetError(file), 0);

  ASSERT_TRUE(FileOpenRead(file, name));
  unsigned char bytes[4] = {};
  ASSERT_EQ(file->ReadBytes(bytes, 4), 4);
  // Little-endian order puts the low byte 0x04 of 0x01020304 first and the high byte 0x01 last.
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  Float64 f = 0;
  EXPECT_TRUE(file->ReadFloat64(&f));
  EXPECT_EQ(f, -2.5);
  UInt16 u = 0;
  EXPECT_TRUE(file->ReadUInt16(&u));
  EXPECT_EQ(u, 0xBEEF);

  EXPECT_TRUE(FileSeek(file, 0));
  Int32 i = 0;
  EXPECT_TRUE(file->ReadInt32(&i));
  EXPECT_EQ(i, 0x01020304);
  EXPECT_FALSE(FileSeek(file, 1000));
  EXPECT_EQ(FileGetError(file), -5);
  BaseFile::Free(file);
}

TEST(ZenkitUtil, FileSelectLoadAsksForAScene) {
  headless::Host host;
  Filename chosen;
  // With no scripted choice the host cancels, and this cancelled call is still recorded, which
  // makes it the first of the two FileSelect entries.
  EXPECT_FALSE(FileSelectLoad(chosen, String("Open KOVEX file")));  // the default cancels
  host.script().fileChoices.push_back("/scenes/house.kovex");
  EXPECT_TRUE(FileSelectLoad(chosen, String("Open KOVEX file")));
  EXPECT_EQ(chosen.GetString().ToUtf8(), "/scenes/house.kovex");

  const auto selects = host.transcript().OfKind(Kind::FileSelect);
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[1]->text, "Open KOVEX file");
  EXPECT_EQ(selects[1]->value, static_cast<Int64>(FILESELECTTYPE::SCENES));
}

TEST(ZenkitUtil, MessageBoxesShowOneOkButtonWithTheirIcon) {
  headless::Host host;
  ShowError(String("stop"));
  ShowWarning(String("careful"));
  ShowInfo(String("fyi"));
  // Each call adds one MessageBox entry in call order; the value field holds a different number
  // per call, compared here as given.
  const auto boxes = host.transcript().OfKind(Kind::MessageBox);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0]->text, "stop");
  EXPECT_EQ(boxes[0]->value, 16);
  EXPECT_EQ(boxes[1]->text, "careful");
  EXPECT_EQ(boxes[1]->value, 48);
  EXPECT_EQ(boxes[2]->text, "fyi");
  EXPECT_EQ(boxes[2]->value, 64);
}

}  // namespace
