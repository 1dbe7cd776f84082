/*
 * Checks the string helpers against a headless::Host that each test creates first. Splitting into
 * an array and into a ZenkitVector must give the same parts, and the other helpers must treat an
 * unset String like an empty one. Results are turned into UTF-8 std::strings so gtest compares and
 * prints them as plain text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Zenkit_String.h"
#include "Zenkit_Vector.h"
#include "host/headless.h"

namespace {

// Converts each part to UTF-8 in order, so a whole split result compares with a
// std::vector<std::string> in one EXPECT_EQ.
std::vector<std::string> Utf8Parts(const maxon::BaseArray<String>& parts) {
  std::vector<std::string> out;
  for (const String& part : parts) out.push_back(part.ToUtf8());
  return out;
}

struct SplitCase {
  const char* source;
  const char* separator;
  std::vector<std::string> parts;
};

TEST(ZenkitString, SplitKeepsEveryPartInOrder) {
  headless::Host host;
  const SplitCase cases[] = {
      {"1_2", "_", {"1", "2"}},
      {"_a__", "_", {"", "a", "", ""}},
      {"", "_", {""}},
      {"abc", "_", {"abc"}},
      {"12,x,,", ",", {"12", "x", "", ""}},
      // The separator is taken as one character: the rest starts one after its start.
      {"xabyab", "ab", {"x", "by", "b"}},
      {"a_b", "", {"a_b"}},
  };
  // Traced for "xabyab" with "ab": the match at index 1 gives "x" and the rest resumes at index 2
  // as "byab". The match there gives "by" and the rest resumes at index 5 as "b".
  for (const SplitCase& c : cases) {
    maxon::BaseArray<String> parts;
    StrSplitToArray(String(c.source), String(c.separator), parts);
    EXPECT_EQ(Utf8Parts(parts), c.parts) << "source '" << c.source << "'";

    ZenkitVector<String> vector = StrSplitToVector(String(c.source), String(c.separator));
    std::vector<std::string> fromVector;
    // The vector holds pointers to its Strings and a UInt32 count, so it is read by index.
    for (UInt32 i = 0; i < vector.count; ++i) fromVector.push_back(vector.items[i]->ToUtf8());
    EXPECT_EQ(fromVector, c.parts) << "vector of '" << c.source << "'";
  }
}

TEST(ZenkitString, SplitEmptiesTheArrayFirst) {
  headless::Host host;
  maxon::BaseArray<String> parts;
  parts.Append(String("old"));
  parts.Append(String("older"));
  // Parts from an earlier split must not survive: "old" and "older" are gone and only the two new
  // parts remain.
  StrSplitToArray(String("n_m"), String("_"), parts);
  EXPECT_EQ(Utf8Parts(parts), (std::vector<std::string>{"n", "m"}));
}

TEST(ZenkitString, SplitOfUnsetSourceGivesOneEmptyPart) {
  headless::Host host;
  ZenkitVector<String> parts = StrSplitToVector(String(), String(","));
  ASSERT_EQ(parts.count, 1u);
  ASSERT_NE(parts.items[0], nullptr);
  EXPECT_TRUE(parts.items[0]->IsEmpty());
}

TEST(ZenkitString, EqualityAndEmptinessTreatUnsetAsEmpty) {
  headless::Host host;
  const String unset;
  EXPECT_TRUE(StrEqual(unset, String("")));
  EXPECT_TRUE(StrEqual(String("Layer 2"), String("Layer 2")));
  EXPECT_FALSE(StrEqual(String("Layer 2"), String("Layer 02")));
  EXPECT_FALSE(StrEqual(String("abc"), String("ABC")));

  EXPECT_TRUE(StrIsEmpty(unset));
  EXPECT_TRUE(StrIsEmpty(String("")));
  EXPECT_FALSE(StrIsEmpty(String(" ")));
  EXPECT_TRUE(FilenameIsEmpty(Filename()));
  EXPECT_FALSE(FilenameIsEmpty(Filename("a.kovex")));
}

TEST(ZenkitString, RemoveWhitespaceKeepsOtherCharactersInOrder) {
  headless::Host host;
  EXPECT_EQ(StrRemoveWhitespace(String(" a b\tc\n")).ToUtf8(), "abc");
  EXPECT_EQ(StrRemoveWhitespace(String("\v\f\r1 2")).ToUtf8(), "12");
  // No-break space (160) and em space (8195) are not white space to isspace.
  EXPECT_EQ(StrRemoveWhitespace(String("x\xc2\xa0y\xe2\x80\x83z")).ToUtf8(), "x\xc2\xa0y\xe2\x80\x83z");
  EXPECT_TRUE(StrRemoveWhitespace(String()).IsEmpty());
}

TEST(ZenkitString, ContainsSearchesTheWholeText) {
  headless::Host host;
  EXPECT_TRUE(StrContains(String("C4D_VER_MAIN"), String("VER")));
  EXPECT_TRUE(StrContains(String("C4D_VER_MAIN"), String("C4D")));
  // Matching is case-sensitive and finds the needle at the start or in the middle; an unset source
  // contains nothing.
  EXPECT_FALSE(StrContains(String("C4D_VER_MAIN"), String("ver")));
  EXPECT_FALSE(StrContains(String(), String("a")));
}

TEST(ZenkitString, DecodesUtf8AndBit7Hex) {
  headless::Host host;
  // The source has six bytes but decodes to four characters, so GetLength counts characters, not
  // bytes.
  EXPECT_EQ(StrFromUtf8("Gr\xc3\xbc\xc3\x9f").GetLength(), 4);
  // Each backslash-u escape with four hex digits gives one character, and the result must equal
  // the UTF-8 decoding of the same text.
  EXPECT_EQ(StrFromBit7Hex("Gr\\u00fc\\u00df"), StrFromUtf8("Gr\xc3\xbc\xc3\x9f"));
  EXPECT_TRUE(StrFromUtf8(nullptr).IsEmpty());
  EXPECT_TRUE(StrFromBit7Hex(nullptr).IsEmpty());
}

}  // namespace
