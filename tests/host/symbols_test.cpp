/*
 * These tests check how headless::ParseSymbols reads enumerator names and values from header text.
 * Each test feeds a header string and compares the result with the values a compiler would give. A
 * name is left out when its value is not a plain number, does not fit in 32 bits, or was already
 * defined. An implicit enumerator follows the last plain one; the count stops after a value that
 * cannot be read.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/symbols.h"

namespace {

// Copies the symbols into a std::map so that equality compares sorted names and values, whatever
// order ParseSymbols yields them in.
std::map<std::string, Int32> Parse(const char* header) {
  const headless::Symbols symbols = headless::ParseSymbols(header);
  return {symbols.begin(), symbols.end()};
}

using Values = std::map<std::string, Int32>;

TEST(SymbolsTest, ValuesAsTheCompilerDoesAndCountsOn) {
  // Each implicit value is the previous value plus one. Octal 010 gives 8, hex 0x20 gives 32, and
  // the count from -5 gives -4.
  EXPECT_EQ(Parse("enum {\n  A = 10,\n  B,\n  C = 0x20, D, E = 010, F = -5, G, H = +7, I,\n};\n"),
            (Values{{"A", 10}, {"B", 11}, {"C", 32}, {"D", 33}, {"E", 8}, {"F", -5}, {"G", -4}, {"H", 7}, {"I", 8}}));
}

TEST(SymbolsTest, AValueThatIsNoPlainNumberStopsTheCountUntilTheNextOne) {
  // B is an expression and C follows it, so neither has a value. D = 9 restarts the count, which
  // gives E = 10.
  EXPECT_EQ(Parse("enum {\n  A = 1,\n  B = A + 1,\n  C,\n  D = 9,\n  E\n};\n"), (Values{{"A", 1}, {"D", 9}, {"E", 10}}));
  EXPECT_EQ(Parse("enum {\n  A = 08,\n  B,\n  C = 0x,\n  D = 5 , E\n};\n"), (Values{{"D", 5}, {"E", 6}}));
  // The value "1 2" is not one number, so A is dropped, and B is dropped with it.
  EXPECT_EQ(Parse("enum {\n  A = 1 2,\n  B\n};\n"), Values{});
}

TEST(SymbolsTest, ReadsOnlyEnumsAndSkipsComments) {
  EXPECT_EQ(Parse("constexpr int X = 3;\nint my_enum; struct S {\n  Y = 3,\n};\n_enum { Z = 1 };\n"), Values{});
  EXPECT_EQ(Parse("enum { /* X = 4, */ A = 1, // B = 3\n  C };\n"), (Values{{"A", 1}, {"C", 2}}));
  EXPECT_EQ(Parse("enum class K : int {\n  X = 3,\n  Y\n};\n"), (Values{{"X", 3}, {"Y", 4}}));
}

TEST(SymbolsTest, EveryEnumOfTheHeaderCountsWhereverItsPartsStand) {
  EXPECT_EQ(Parse("enum { A = 1 }; enum { B = 2 };\n"), (Values{{"A", 1}, {"B", 2}}));
  EXPECT_EQ(Parse("enum\n{\n  A =\n  5,\n  B\n};\n"), (Values{{"A", 5}, {"B", 6}}));
}

TEST(SymbolsTest, KeepsTheFirstDefinitionAndOnlyThirtyTwoBitValues) {
  EXPECT_EQ(Parse("enum {\n  A = 1,\n  A = 2,\n};\n"), (Values{{"A", 1}}));
  // B would follow a value too wide for 64-bit counting, and C is INT32_MAX + 1. F follows
  // INT32_MAX, so it would overflow, and only D and E remain.
  EXPECT_EQ(Parse("enum {\n  A = 9223372036854775807,\n  B,\n  C = 2147483648,\n  D = -2147483648,\n"
                  "  E = 2147483647,\n  F\n};\n"),
            (Values{{"D", INT32_MIN}, {"E", INT32_MAX}}));
}

}  // namespace
