/*
 * Checks the host's buffered file object: typed values written and read in both byte orders, reads
 * and writes of mixed sizes across small block sizes, absolute and relative seeking, and the error
 * that each failure records. It then checks the folder, standard-path, plugin-path and hand-off
 * calls. Every test works inside the fixture's home folder. ReadRaw and WriteRaw go straight to
 * disk, so the checks see exactly the bytes BaseFile produced or must read. Each test sets its own
 * block size, the fixture's destructor puts it back, and FilePtr frees each file when its scope
 * ends, which the writing tests rely on to flush unclosed files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "core/state.h"
#include "host/file.h"
#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Reads the whole file as stored. A file that cannot be opened gives an empty vector, so the
// failure shows in the comparison rather than in the helper.
Bytes ReadRaw(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file and writes the bytes unchanged, so the reading tests get input
// that does not depend on BaseFile's own writing.
void WriteRaw(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Lets unique_ptr release files through BaseFile::Free, so a FilePtr leaving scope ends the file
// even without Close.
struct FileDeleter {
  void operator()(BaseFile* f) const { BaseFile::Free(f); }
};
using FilePtr = std::unique_ptr<BaseFile, FileDeleter>;

// A failed Open is reported but does not stop the test. The byte order defaults to the
// little-endian one.
FilePtr OpenFile(const fs::path& p, FILEOPEN mode, BYTEORDER order = BYTEORDER::V_INTEL) {
  FilePtr f(BaseFile::Alloc());
  EXPECT_TRUE(f->Open(Filename(p.string().c_str()), mode, FILEDIALOG::NONE, order)) << p;
  return f;
}

class FileTest : public kovex_test::HostFixture {
 protected:
  // Puts the block size back to 0 after every test, so a small size set by one test does not carry
  // into the next.
  ~FileTest() override { BaseFile::SetBufferSizeForTesting(0); }
  fs::path Path(const char* name) const { return home() / name; }
};

// One of each typed value, and the little-endian bytes it must become.
void WriteOneOfEach(BaseFile& f) {
  // The order here must match kOneOfEachBytes and the read chain in the round-trip test, value for
  // value.
  EXPECT_TRUE(f.WriteBool(true));
  EXPECT_TRUE(f.WriteChar(-2));
  EXPECT_TRUE(f.WriteUChar(0xFE));
  EXPECT_TRUE(f.WriteInt16(-2));
  EXPECT_TRUE(f.WriteUInt16(0x1234));
  EXPECT_TRUE(f.WriteInt32(-123456789));
  EXPECT_TRUE(f.WriteUInt32(0xA1B2C3D4));
  EXPECT_TRUE(f.WriteInt64(-0x0102030405060708));
  EXPECT_TRUE(f.WriteFloat32(1.5f));
  EXPECT_TRUE(f.WriteFloat64(-0.1));
  EXPECT_TRUE(f.WriteBytes("xyz", 3));
}

// 38 bytes in all, with the Int32 at offset 7 and the Int64 at 15. With 5-byte blocks the Int32
// covers bytes 7 to 10 and crosses the boundary between 9 and 10, and the Int64 crosses the one
// between 19 and 20.
const Bytes kOneOfEachBytes = {
    0x01,                                            // Bool
    0xFE,                                            // Char -2
    0xFE,                                            // UChar
    0xFE, 0xFF,                                      // Int16 -2
    0x34, 0x12,                                      // UInt16
    0xEB, 0x32, 0xA4, 0xF8,                          // Int32 -123456789
    0xD4, 0xC3, 0xB2, 0xA1,                          // UInt32
    0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE,  // Int64 -0x0102030405060708
    0x00, 0x00, 0xC0, 0x3F,                          // Float32 1.5
    0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0xBF,  // Float64 -0.1
    'x', 'y', 'z',
};

TEST_F(FileTest, TypedValuesRoundTripLittleEndianAcrossBufferBoundaries) {
  {
    BaseFile::SetBufferSizeForTesting(5);  // writes cross block boundaries too
    FilePtr out = OpenFile(Path("values.bin"), FILEOPEN::WRITE);
    WriteOneOfEach(*out);
    EXPECT_EQ(out->GetLength(), static_cast<Int64>(kOneOfEachBytes.size()));
    EXPECT_TRUE(out->Close());
  }
  ASSERT_EQ(ReadRaw(Path("values.bin")), kOneOfEachBytes);

  // Sizes 1 to 7 move the block boundaries through every multi-byte value, with 1 giving one byte
  // per block. 0 is the value the fixture restores.
  for (const Int64 bufferSize : {1, 2, 3, 5, 7, 0}) {
    SCOPED_TRACE(bufferSize);
    BaseFile::SetBufferSizeForTesting(bufferSize);
    FilePtr in = OpenFile(Path("values.bin"), FILEOPEN::READ);
    Bool b = false;
    Char c = 0;
    UChar uc = 0;
    Int16 i16 = 0;
    UInt16 u16 = 0;
    Int32 i32 = 0;
    UInt32 u32 = 0;
    Int64 i64 = 0;
    Float32 f32 = 0;
    Float64 f64 = 0;
    char text[3] = {};
    ASSERT_TRUE(in->ReadBool(&b) && in->ReadChar(&c) && in->ReadUChar(&uc) && in->ReadInt16(&i16) &&
                in->ReadUInt16(&u16) && in->ReadInt32(&i32) && in->ReadUInt32(&u32) && in->ReadInt64(&i64) &&
                in->ReadFloat32(&f32) && in->ReadFloat64(&f64));
    ASSERT_EQ(in->ReadBytes(text, 3), 3);
    EXPECT_TRUE(b);
    EXPECT_EQ(c, -2);
    EXPECT_EQ(uc, 0xFE);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i32, -123456789);
    EXPECT_EQ(u32, 0xA1B2C3D4u);
    EXPECT_EQ(i64, -0x0102030405060708);
    EXPECT_EQ(f32, 1.5f);
    EXPECT_EQ(f64, -0.1);
    EXPECT_EQ(std::string(text, 3), "xyz");
    // The position must equal the bytes consumed, not how far the buffer has read ahead, and
    // reading exactly to the end must record no error.
    EXPECT_EQ(in->GetPosition(), in->GetLength());
    EXPECT_EQ(in->GetError(), FILEERROR::NONE);
  }
}

TEST_F(FileTest, MotorolaOrderIsBigEndian) {
  {
    FilePtr out = OpenFile(Path("be.bin"), FILEOPEN::WRITE, BYTEORDER::V_MOTOROLA);
    // Big-endian stores the most significant byte first. 0x01020304 becomes 01 02 03 04, and 2.0,
    // whose IEEE 754 pattern is 0x4000000000000000, becomes 40 followed by seven zeros.
    out->WriteInt32(0x01020304);
    out->WriteFloat64(2.0);
  }
  // The unclosed writer was freed when its scope ended, so its buffered bytes must already be on
  // disk here.
  EXPECT_EQ(ReadRaw(Path("be.bin")), (Bytes{1, 2, 3, 4, 0x40, 0, 0, 0, 0, 0, 0, 0}));
  FilePtr in = OpenFile(Path("be.bin"), FILEOPEN::READ, BYTEORDER::V_MOTOROLA);
  Int32 i = 0;
  Float64 f = 0;
  EXPECT_TRUE(in->ReadInt32(&i) && in->ReadFloat64(&f));
  EXPECT_EQ(i, 0x01020304);
  EXPECT_EQ(f, 2.0);
}

// Reads of every size, small ones through the buffer and large ones past it, must give the
// file's bytes in order wherever the block boundaries fall.
TEST_F(FileTest, MixedReadAndWriteSizesKeepTheBytesInOrder) {
  Bytes data(1000);
  // Adding i / 256 stops the pattern repeating every 256 bytes. Byte 256 holds (1792 + 1) mod 256
  // = 1 while byte 0 holds 0, so a block read from the wrong place shows.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 256);
  // Sizes sit below, at and above the 16-byte block and well past it. One cycle is 441 bytes, so
  // the boundaries fall at different offsets on each pass.
  const std::vector<Int64> sizes = {1, 2, 15, 16, 17, 100, 3, 250, 4, 33};
  BaseFile::SetBufferSizeForTesting(16);
  {
    FilePtr out = OpenFile(Path("mixed.bin"), FILEOPEN::WRITE);
    for (size_t at = 0, k = 0; at < data.size(); ++k) {
      // The last write is cut to what remains. After two cycles (882 bytes) plus 1, 2, 15, 16 and
      // 17 the total is 933, so the 100 becomes 67.
      const Int64 n = std::min<Int64>(sizes[k % sizes.size()], static_cast<Int64>(data.size() - at));
      ASSERT_TRUE(out->WriteBytes(&data[at], n));
      at += static_cast<size_t>(n);
    }
    // Destruction without Close must not lose what is still buffered.
  }
  ASSERT_EQ(ReadRaw(Path("mixed.bin")), data);

  FilePtr in = OpenFile(Path("mixed.bin"), FILEOPEN::READ);
  Bytes got;
  // Reads are not cut to fit: the final request for 100 bytes at 933 gets 67. Requiring n > 0
  // keeps the loop from spinning at the end.
  for (size_t k = 0; got.size() < data.size(); ++k) {
    Bytes chunk(static_cast<size_t>(sizes[k % sizes.size()]));
    const Int64 n = in->ReadBytes(chunk.data(), static_cast<Int64>(chunk.size()));
    ASSERT_GT(n, 0);
    got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    ASSERT_EQ(in->GetPosition(), static_cast<Int64>(got.size()));
  }
  EXPECT_EQ(got, data);
}

TEST_F(FileTest, ReadPastTheEndFailsWithReadErrorAndTheFirstErrorStays) {
  // Six bytes hold an Int32 of 1 and then only two more. With 4-byte blocks the first read uses
  // exactly one whole block and the second cannot be filled.
  WriteRaw(Path("six.bin"), {1, 0, 0, 0, 9, 9});
  BaseFile::SetBufferSizeForTesting(4);
  FilePtr in = OpenFile(Path("six.bin"), FILEOPEN::READ);
  Int32 v = 0;
  EXPECT_TRUE(in->ReadInt32(&v));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(in->ReadInt32(&v));
  EXPECT_EQ(v, 1);  // untouched
  EXPECT_EQ(in->GetError(), FILEERROR::READ);
  // A later error does not replace the first one: READ stays after WRONG_VALUE is set.
  in->SetError(FILEERROR::WRONG_VALUE);
  EXPECT_EQ(in->GetError(), FILEERROR::READ);

  // A short ReadBytes answers the count and records nothing; reads go on after an error.
  FilePtr again = OpenFile(Path("six.bin"), FILEOPEN::READ);
  again->SetError(FILEERROR::WRONG_VALUE);
  unsigned char buf[10] = {};
  EXPECT_EQ(again->ReadBytes(buf, 10), 6);
  EXPECT_EQ(buf[4], 9);
  Bool b = false;
  // At the end ReadBool fails, yet the error stays WRONG_VALUE because the first error recorded is
  // kept.
  EXPECT_FALSE(again->ReadBool(&b));
  EXPECT_EQ(again->GetError(), FILEERROR::WRONG_VALUE);
}

TEST_F(FileTest, ReadBoolTakesAnyNonZeroByteAsTrue) {
  WriteRaw(Path("bools.bin"), {0, 1, 2, 0xFF});
  FilePtr in = OpenFile(Path("bools.bin"), FILEOPEN::READ);
  std::vector<Bool> got;
  // Reads until the first failure, which here is the end of the file after four bytes.
  for (Bool b = false; in->ReadBool(&b);) got.push_back(b);
  EXPECT_EQ(got, (std::vector<Bool>{false, true, true, true}));
}

TEST_F(FileTest, OpenFailuresRecordTheOpenError) {
  // A real folder, so opening a directory is tested as an open failure in both modes.
  fs::create_directory(Path("folder"));
  const struct {
    const char* what;
    fs::path path;
    FILEOPEN mode;
  } cases[] = {
      {"missing file", Path("missing.bin"), FILEOPEN::READ},
      {"folder", Path("folder"), FILEOPEN::READ},
      {"folder for writing", Path("folder"), FILEOPEN::WRITE},
      {"missing parent folder", Path("nowhere") / "x.bin", FILEOPEN::WRITE},
      {"empty name", fs::path(), FILEOPEN::READ},
  };
  // Each case gets a fresh file. After the failed Open, reads and Close must fail as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FilePtr f(BaseFile::Alloc());
    EXPECT_FALSE(f->Open(Filename(c.path.string().c_str()), c.mode));
    EXPECT_EQ(f->GetError(), FILEERROR::OPEN);
    Int32 v = 0;
    EXPECT_FALSE(f->ReadInt32(&v));
    EXPECT_FALSE(f->Close());
  }
  // A failed write open must not create the missing parent folder.
  EXPECT_FALSE(fs::exists(Path("nowhere")));
}

TEST_F(FileTest, WriteTruncatesAnExistingFile) {
  WriteRaw(Path("old.bin"), Bytes(100, 7));
  {
    FilePtr out = OpenFile(Path("old.bin"), FILEOPEN::WRITE);
    out->WriteUChar(1);
  }
  EXPECT_EQ(ReadRaw(Path("old.bin")), Bytes{1});
}

TEST_F(FileTest, SeekIsAbsoluteAndStaysWithinTheFile) {
  Bytes data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
  WriteRaw(Path("seek.bin"), data);
  BaseFile::SetBufferSizeForTesting(8);
  FilePtr in = OpenFile(Path("seek.bin"), FILEOPEN::READ);
  UChar b = 0;
  // Back inside the current block, forward past it, back before it, to the end.
  for (const Int64 pos : {5, 2, 30, 3, 39}) {
    SCOPED_TRACE(pos);
    ASSERT_TRUE(in->Seek(pos));
    ASSERT_TRUE(in->ReadUChar(&b));
    // Each byte holds its own offset, so the value read proves where the seek went.
    EXPECT_EQ(b, pos);
    EXPECT_EQ(in->GetPosition(), pos + 1);
  }
  // After reading byte 39 the position is 40, so a relative -10 lands on 30.
  EXPECT_TRUE(in->Seek(-10, FILESEEK::RELATIVE));
  EXPECT_TRUE(in->ReadUChar(&b));
  EXPECT_EQ(b, 30);
  EXPECT_TRUE(in->Seek(40));  // the end itself is a position
  EXPECT_FALSE(in->ReadUChar(&b));
  EXPECT_EQ(in->GetError(), FILEERROR::READ);

  FilePtr beyond = OpenFile(Path("seek.bin"), FILEOPEN::READ);
  // One past the length is refused with SEEK. A negative position is refused too, and the position
  // stays 0.
  EXPECT_FALSE(beyond->Seek(41));
  EXPECT_EQ(beyond->GetError(), FILEERROR::SEEK);
  EXPECT_FALSE(beyond->Seek(-1));
  EXPECT_EQ(beyond->GetPosition(), 0);
}

TEST_F(FileTest, SeekWhileWritingOverwritesInPlace) {
  {
    BaseFile::SetBufferSizeForTesting(4);
    FilePtr out = OpenFile(Path("patch.bin"), FILEOPEN::WRITE);
    out->WriteInt32(0);  // a count patched in once known
    out->WriteBytes("abcdef", 6);
    // Seeking back while writing overwrites the placeholder Int32 in place, so 6 replaces 0 and
    // the length stays 10.
    EXPECT_TRUE(out->Seek(0));
    out->WriteInt32(6);
    EXPECT_EQ(out->GetLength(), 10);
    // Seeking to the end and writing then appends, giving 11 bytes.
    EXPECT_TRUE(out->Seek(10));
    out->WriteUChar('!');
  }
  EXPECT_EQ(ReadRaw(Path("patch.bin")), (Bytes{6, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', '!'}));
}

TEST_F(FileTest, ReadingAWriteFileAndWritingAReadFileFail) {
  WriteRaw(Path("r.bin"), {1, 2, 3, 4});
  FilePtr in = OpenFile(Path("r.bin"), FILEOPEN::READ);
  // Writing to a file opened for reading fails with WRITE, and the last check shows the file
  // unchanged.
  EXPECT_FALSE(in->WriteInt32(5));
  EXPECT_EQ(in->GetError(), FILEERROR::WRITE);
  FilePtr out = OpenFile(Path("w.bin"), FILEOPEN::WRITE);
  Int32 v = 0;
  EXPECT_FALSE(out->ReadInt32(&v));
  EXPECT_EQ(out->GetError(), FILEERROR::READ);
  EXPECT_EQ(ReadRaw(Path("r.bin")), (Bytes{1, 2, 3, 4}));
}

TEST_F(FileTest, AllocAnswersNullWhenMemoryRunsOut) {
  // Set so that the Alloc below answers null instead of a file.
  host().FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  BaseFile* f = BaseFile::Alloc();
  EXPECT_EQ(f, nullptr);
  BaseFile::Free(f);  // null is fine
}

// ---- files and folders ----------------------------------------------------------------

TEST_F(FileTest, FileSystemCalls) {
  const Filename folder(Path("a").string().c_str());
  const Filename deep(Path("b/c/d").string().c_str());
  const Filename file(Path("a/f.txt").string().c_str());

  EXPECT_FALSE(GeFCreateDir(deep)) << "one level only";
  EXPECT_TRUE(GeFCreateDirRec(deep));
  EXPECT_TRUE(GeFCreateDir(folder));
  EXPECT_TRUE(GeFCreateDir(folder)) << "an existing folder is fine";
  WriteRaw(Path("a/f.txt"), {1});

  EXPECT_TRUE(GeFExist(file));
  // The second argument asks for a folder: the file is not found as one, the folder is found only
  // as one, and an empty name never exists.
  EXPECT_FALSE(GeFExist(file, true));
  EXPECT_TRUE(GeFExist(deep, true));
  EXPECT_FALSE(GeFExist(deep));
  EXPECT_FALSE(GeFExist(Filename()));

  EXPECT_FALSE(GeFKill(folder)) << "not empty";
  EXPECT_TRUE(GeFKill(file));
  EXPECT_FALSE(GeFExist(file));
  EXPECT_FALSE(GeFKill(file)) << "nothing left to delete";
  EXPECT_TRUE(GeFKill(folder));
}

TEST_F(FileTest, StandardFoldersLieUnderTheHomeAndExist) {
  const struct {
    Int32 kind;
    const char* folder;
  } cases[] = {{1, "prefs"}, {9, "documents"}, {4, "other4"}};
  for (const auto& c : cases) {
    const Filename got = GeGetC4DPath(c.kind);
    EXPECT_EQ(fs::path(got.ToUtf8()), home() / c.folder);
    EXPECT_TRUE(GeFExist(got, true));
  }
}

TEST(FileNoHome, StandardFoldersFallBackToAProcessTempFolder) {
  // A bare Host without the fixture's home, so the standard folders must use their fallback.
  headless::Host host;
  const std::string docs = GeGetC4DPath(9).ToUtf8();
  // rfind at position 0 tests whether the path starts with /tmp/. Kind 1 must then share the same
  // parent, one temporary root per process.
  EXPECT_EQ(docs.rfind("/tmp/", 0), 0u) << docs;
  EXPECT_TRUE(GeFExist(Filename(docs.c_str()), true));
  EXPECT_EQ(fs::path(GeGetC4DPath(1).ToUtf8()).parent_path(), fs::path(docs).parent_path());
}

TEST_F(FileTest, PluginPathIsTheCallingModulesFolder) {
  EXPECT_FALSE(GeGetPluginPath().IsPopulated());
  headless::Module module;
  module.folder = "/plugins/KOVEX_import_r25";
  {
    // For its lifetime the scope makes this module the caller in the host state. Once it ends, the
    // plugin path is empty again.
    headless::ModuleScope scope(host().state(), &module);
    EXPECT_EQ(GeGetPluginPath().ToUtf8(), module.folder);
  }
  EXPECT_FALSE(GeGetPluginPath().IsPopulated());
}

TEST_F(FileTest, FilesAndAddressesHandedToTheSystemAreRecorded) {
  // Both calls succeed and are recorded in the transcript in call order, each with its kind and
  // the exact text given.
  EXPECT_TRUE(GeExecuteFile(Filename("/plugins/KOVEX_import_r25/ArchiCAD-C4D_Manual.htm")));
  EXPECT_TRUE(OpenWebAddress(String("https://example.com/update")));
  const auto& entries = transcript().Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, headless::TranscriptEntry::Kind::ExecuteFile);
  EXPECT_EQ(entries[0].text, "/plugins/KOVEX_import_r25/ArchiCAD-C4D_Manual.htm");
  EXPECT_EQ(entries[1].kind, headless::TranscriptEntry::Kind::WebAddress);
  EXPECT_EQ(entries[1].text, "https://example.com/update");
}

}  // namespace
