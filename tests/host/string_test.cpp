/*
 * Covers the host's value types: String with its encodings, search, comparison and number
 * formatting, Filename parts and suffixes, BaseContainer entries and sub-containers, GeData copies
 * and moves across every kind, and BaseArray growth and failed allocation. Tests that allocate
 * through the host or arm failures create a headless Host first; the rest run without one. Buffers
 * from GetCStringCopy are released with HostFree.
 */
#include <gtest/gtest.h>

#include "host/container.h"
#include "host/headless.h"
#include "host/memory.h"
#include "host/scene.h"

namespace {

TEST(String, UnsetCountsAsEmpty) {
  headless::Host host;
  String unset, empty("");
  // An unset String isn't IsSet yet equals an empty one, and both give nullptr from GetCStringCopy
  // rather than an empty buffer.
  EXPECT_FALSE(unset.IsSet());
  EXPECT_TRUE(empty.IsSet());
  EXPECT_EQ(unset, empty);
  EXPECT_EQ(unset.Compare(empty, STRINGCOMPARISON::UNICODE_NUMBERS), 0);
  EXPECT_EQ(unset.GetCStringCopy(STRINGENCODING::UTF8), nullptr);
  EXPECT_EQ(empty.GetCStringCopy(STRINGENCODING::XBIT), nullptr);
}

TEST(String, EncodingsRoundTrip) {
  headless::Host host;
  String s;
  s.SetCString("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac", -1, STRINGENCODING::UTF8);  // "Grüß €"
  // Length counts code points: six here for ten bytes.
  EXPECT_EQ(s.GetLength(), 6);
  EXPECT_EQ(s.GetChar(2), U'\u00fc');
  EXPECT_EQ(s.GetChar(5), U'\u20ac');

  char* utf8 = s.GetCStringCopy(STRINGENCODING::UTF8);
  EXPECT_STREQ(utf8, "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac");
  HostFree(utf8);
  char* xbit = s.GetCStringCopy(STRINGENCODING::XBIT);
  // XBIT keeps ü and ß as single bytes and writes the euro sign, which it can't hold, as a
  // question mark.
  EXPECT_STREQ(xbit, "Gr\xfc\xdf ?");
  HostFree(xbit);
  char* hex = s.GetCStringCopy(STRINGENCODING::BIT7HEX);
  EXPECT_STREQ(hex, "Gr\\u00fc\\u00df \\u20ac");
  String back;
  back.SetCString(hex, -1, STRINGENCODING::BIT7HEX);
  EXPECT_EQ(back, s);
  HostFree(hex);

  String partial;
  // A length of 3 reads only the first three bytes.
  partial.SetCString("abcdef", 3, STRINGENCODING::UTF8);
  EXPECT_EQ(partial, String("abc"));
  String bad;
  bad.SetCString("a\xff" "b", -1, STRINGENCODING::UTF8);
  // The invalid byte becomes one U+FFFD character, so the string is three characters long.
  EXPECT_EQ(bad.GetLength(), 3);
  EXPECT_EQ(bad.GetChar(1), U'\ufffd');
}

TEST(String, SearchCutAndInsert) {
  String s("a_b_c");
  // pos starts at a value FindFirst must overwrite.
  Int pos = -7;
  EXPECT_TRUE(s.FindFirst("_", &pos));
  EXPECT_EQ(pos, 1);
  // The third argument is where the search starts, so from 2 it finds the second underscore at 3.
  EXPECT_TRUE(s.FindFirst("_", &pos, 2));
  EXPECT_EQ(pos, 3);
  EXPECT_FALSE(s.FindFirst("x", &pos));
  // SubStr clamps a count past the end, and a start at the length gives an empty string.
  EXPECT_EQ(s.SubStr(2, 100), String("b_c"));
  EXPECT_EQ(s.SubStr(5, 1), String(""));
  String t("ab");
  t.Insert(t.GetLength(), "cd");
  EXPECT_EQ(t, String("abcd"));
  // ToUpper changes the two-byte character as well as the ASCII letters.
  EXPECT_EQ(String("abc\xc3\xa9").ToUpper(), String("ABC\xc3\x89"));
}

TEST(String, Comparisons) {
  struct Case { const char* a; const char* b; int numbers; };
  // UNICODE_NUMBERS compares digit runs by value, so Wall 2 sorts before Wall 10 and x10 after x9;
  // a prefix sorts first and c4d sorts after C4D.
  const Case cases[] = {
      {"Level", "Level 1", -1}, {"Wall 2", "Wall 10", -1}, {"c4d", "C4D", 1},
      {"same", "same", 0},      {"", "a", -1},             {"x10", "x9", 1},
  };
  for (const auto& c : cases) {
    const Int32 r = String(c.a).ComparePart(String(c.b), STRINGCOMPARISON::UNICODE_NUMBERS);
    // Only the sign of the result is checked.
    EXPECT_EQ((r > 0) - (r < 0), c.numbers) << c.a << " vs " << c.b;
  }
  EXPECT_LT(String("x10").Compare(String("x9")), 0);  // classic: code point order
  EXPECT_EQ(String("abc").Compare(String("abc")), 0);
}

TEST(String, Numbers) {
  EXPECT_EQ(String::IntToString(-42), String("-42"));
  // FloatToString rounds to three decimals by default; with a count of 3, trailing zeros go, so
  // 2.5 stays 2.5 and 0.0001 becomes 0, and a width of 4 pads 3 with spaces on the left.
  EXPECT_EQ(String::FloatToString(1.23456), String("1.235"));
  EXPECT_EQ(String::FloatToString(2.5, -1, 3), String("2.5"));
  EXPECT_EQ(String::FloatToString(0.0001, -1, 3), String("0"));
  EXPECT_EQ(String::FloatToString(3.0, 4, 5), String("   3"));
  // Surrounding spaces are accepted, but trailing letters fail: the result is 0 and err is set.
  EXPECT_DOUBLE_EQ(String(" 2.61 ").ParseToFloat(), 2.61);
  Bool err = false;
  EXPECT_EQ(String("2.6x").ParseToFloat(&err), 0.0);
  EXPECT_TRUE(err);
}

TEST(Filename, PartsAndSuffixes) {
  Filename f("/data/scenes/house.kovex");
  // The suffix is the text after the last dot of the file part; CheckSuffix ignores case, and a
  // dot in a directory or a leading dot doesn't count.
  EXPECT_EQ(f.GetFileString(), String("house.kovex"));
  EXPECT_EQ(f.GetDirectory().GetString(), String("/data/scenes"));
  EXPECT_EQ(f.GetSuffix(), String("kovex"));
  EXPECT_TRUE(f.CheckSuffix("KOVEX"));
  f.ClearSuffix();
  EXPECT_EQ(f.GetString(), String("/data/scenes/house"));
  f.SetSuffix("c4d");
  EXPECT_EQ(f.GetFileString(), String("house.c4d"));
  // Joining adds one separator whether or not the left side already ends in a slash.
  EXPECT_EQ((Filename("/a/b") + Filename("c.tif")).GetString(), String("/a/b/c.tif"));
  EXPECT_EQ((Filename("/a/b/") + "c").GetString(), String("/a/b/c"));
  EXPECT_FALSE(Filename("/a.b/noext").CheckSuffix("B"));
  EXPECT_EQ(Filename(".hidden").GetSuffix(), String(""));
}

TEST(BaseContainer, EntriesKeepOrderAndShareIds) {
  headless::Host host;
  BaseContainer bc;
  bc.SetInt32(5, 1);
  bc.InsData(7, GeData(String("x")));
  // Ids may repeat; entries keep insertion order, and reading an id gives its first entry.
  bc.InsData(5, GeData(2));  // a second entry of id 5
  EXPECT_EQ(bc.GetInt32(5), 1);
  EXPECT_EQ(bc.GetCount(), 3);
  const GeData* first = bc.GetDataPointer(5);
  // InsDataAfter places id 9 right after the first id-5 entry, giving 5, 9, 7, 5, so index 1 reads
  // 9 and index 4 is past the end.
  bc.InsDataAfter(9, GeData(Float(1.5)), first);
  EXPECT_EQ(bc.GetIndexId(1), 9);
  EXPECT_EQ(bc.GetIndexId(4), -1);
  std::vector<Int32> ids;
  BrowseContainer browse(&bc);
  Int32 id;
  GeData* data;
  while (browse.GetNext(&id, &data)) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<Int32>{5, 9, 7, 5}));
  // RemoveData drops only the first entry of id 5, which exposes the second one's value 2.
  EXPECT_TRUE(bc.RemoveData(5));
  EXPECT_EQ(bc.GetInt32(5), 2);
  // A missing id gives the default passed in.
  EXPECT_EQ(bc.GetInt32(99, -3), -3);
  EXPECT_EQ(bc.GetString(7), String("x"));
  EXPECT_EQ(bc.GetString(9, "def"), String("def"));  // another type gives the default
}

TEST(BaseContainer, SubContainersAreDeepCopies) {
  BaseContainer inner;
  inner.SetString(11401, "Preset");
  BaseContainer outer;
  outer.SetContainer(1001, inner);
  EXPECT_EQ(outer.GetType(1001), DA_CONTAINER);
  // Copying a container copies its sub-containers too, so editing one through the copy leaves the
  // original as it was.
  BaseContainer copy = outer;
  copy.GetContainerInstance(1001)->SetString(11401, "Renamed");
  EXPECT_EQ(outer.GetContainer(1001).GetString(11401), String("Preset"));
  EXPECT_EQ(copy.GetContainer(1001).GetString(11401), String("Renamed"));
  // A missing sub-container gives nullptr as an instance and an empty container by value.
  EXPECT_EQ(outer.GetContainerInstance(1002), nullptr);
  EXPECT_TRUE(outer.GetContainer(1002).GetCount() == 0);
}

// Every kind of value survives copies, moves, assignments over a value of another kind and onto
// itself, and a value taken from inside its own container (freed by the assignment).
TEST(GeData, EveryKindSurvivesCopiesMovesAndAssignments) {
  headless::Host host;
  // Note's Clone and Equals are what let GeData copy and compare a custom value.
  struct Note : CustomDataType {
    String text;
    explicit Note(const char* t) : text(t) {}
    CustomDataType* Clone() const override { return new Note(*this); }
    Bool Equals(const CustomDataType& o) const override { return text == static_cast<const Note&>(o).text; }
  };
  BaseObject* op = BaseObject::Alloc(Onull);
  BaseContainer inner;
  inner.SetString(1, "inner");
  GeData link, wide;
  link.SetBaseList2D(op);
  wide.SetInt64(Int64{1} << 40);
  const std::vector<GeData> values = {
      GeData(),          GeData(Int32(-7)),       wide,
      GeData(Float(2.5)), GeData(Vector(1, 2, 3)), GeData(String("a text long enough to live on the heap")),
      GeData(Filename("dir/file.tif")), GeData(inner), link,
      GeData(CUSTOMDATATYPE_GRADIENT, Note("custom"))};
  for (const GeData& v : values) {
    SCOPED_TRACE(v.GetType());
    GeData copy(v);
    EXPECT_EQ(copy, v);
    GeData moved(std::move(copy));
    EXPECT_EQ(moved, v);
    // A moved-from GeData is left empty.
    EXPECT_TRUE(copy.IsEmpty());
    // Self-assignment through an alias, by copy and by move, must keep the value.
    GeData& alias = moved;
    moved = alias;
    EXPECT_EQ(moved, v);
    moved = std::move(alias);
    EXPECT_EQ(moved, v);
    // Every pair of kinds is tried, so replacing any old kind with any new one is covered.
    for (const GeData& other : values) {
      GeData target(other);
      target = v;
      EXPECT_EQ(target, v);
      GeData source(v), moveTarget(other);
      moveTarget = std::move(source);
      EXPECT_EQ(moveTarget, v);
      EXPECT_TRUE(source.IsEmpty());
    }
  }
  EXPECT_EQ(GeData(String("t")).GetString(), String("t"));
  EXPECT_EQ(GeData(Filename("f.png")).GetFilename(), Filename("f.png"));
  EXPECT_EQ(link.GetLink(), op);

  GeData nested(inner);
  // The source lives inside the container this assignment replaces, so its value must be taken
  // before the old container is freed.
  nested = *nested.GetContainer()->GetDataPointer(1);
  EXPECT_EQ(nested.GetString(), String("inner"));
  GeData movedOut(inner);
  movedOut = std::move(*movedOut.GetContainer()->GetDataPointer(1));
  EXPECT_EQ(movedOut.GetString(), String("inner"));
  BaseContainer outer;
  outer.SetContainer(2, inner);
  // SetData on id 2 replaces the sub-container that holds its own source.
  outer.SetData(2, *outer.GetContainerInstance(2)->GetDataPointer(1));
  EXPECT_EQ(outer.GetString(2), String("inner"));
  BaseObject::Free(op);
}

TEST(BaseArray, AppendEraseAndGrowth) {
  headless::Host host;
  maxon::BaseArray<String> a;
  ASSERT_NE(a.Append(String("x")), nullptr);
  // The first Append allocates room for 16 entries.
  EXPECT_EQ(a.GetCapacityCount(), 16);
  for (int i = 0; i < 16; ++i) a.Append(String::IntToString(i));
  EXPECT_EQ(a.GetCapacityCount(), 32);  // (16 + 1) * 3 / 2 = 25, rounded up to 32
  // Erasing index 0 shifts the rest down, so index 0 now holds 0; an index past the end returns
  // false.
  EXPECT_TRUE(a.Erase(0));
  EXPECT_EQ(a[0], String("0"));
  EXPECT_FALSE(a.Erase(99));
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  a.Flush();
  maxon::BaseArray<String> b;
  // b's first Append must allocate, meets the armed failure and returns nullptr.
  EXPECT_EQ(b.Append(String("y")), nullptr);
}

}  // namespace
