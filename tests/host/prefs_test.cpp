/*
 * Tests world plug-in containers and the JSON form of BaseContainer values behind them. Containers
 * are kept per plug-in id and saved to prefs/world_containers.json under the host's home. A host
 * with a home loads that file when it is built. SetWorldPluginData writes the file at once, and
 * edits made through the returned pointer are written when the host goes. A corrupt file is
 * reported on stderr and moved aside under a .corrupt name at the next save. The JsonValues tests
 * round-trip every value type, including a custom type whose codec is registered during static
 * initialisation, and check that malformed input is refused with a reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "document/json_values.h"
#include "host/headless.h"
#include "host/prefs.h"
#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;
using kovex_test::TempDir;
using json = nlohmann::ordered_json;

constexpr Int32 kOptions = 1027288;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Setting a home is what makes containers persist; without one they last only as long as the host.
headless::Options WithHome(const TempDir& home) {
  headless::Options options;
  options.home = home.path().string();
  return options;
}

fs::path PrefsFile(const TempDir& home) { return home.path() / "prefs" / "world_containers.json"; }

// A preset container of the shape the options record stores.
BaseContainer PresetContainer() {
  // The values mix string, int, bool, float and a non-ASCII filename, so a trip through the file
  // checks each kind.
  BaseContainer preset(1002);
  preset.SetString(11401, String("Last import"));
  preset.SetInt32(11402, 1002);
  preset.SetBool(11403, true);
  preset.SetFloat(12405, 0.1);
  preset.SetFilename(12205, Filename("/tex/ü"));
  BaseContainer bc;
  bc.SetInt32(1006, 1);
  bc.SetContainer(1002, preset);
  return bc;
}

TEST(WorldContainers, PersistAcrossHostsWithTheSameHome) {
  TempDir home;
  {
    headless::Host host(WithHome(home));
    // A fresh home has no container for the id.
    EXPECT_EQ(GetWorldPluginData(kOptions), nullptr);
    EXPECT_TRUE(SetWorldPluginData(kOptions, PresetContainer()));
    EXPECT_TRUE(fs::exists(PrefsFile(home))) << "saved at once, not only at shutdown";
  }
  headless::Host host(WithHome(home));
  const BaseContainer* bc = GetWorldPluginData(kOptions);
  ASSERT_NE(bc, nullptr);
  // A second host with the same home reads back an equal container, and another id stays unknown.
  EXPECT_EQ(*bc, PresetContainer());
  EXPECT_EQ(GetWorldPluginData(1027287), nullptr);
}

TEST(WorldContainers, InPlaceEditsAreSavedAtShutdown) {
  TempDir home;
  {
    headless::Host host(WithHome(home));
    SetWorldPluginData(kOptions, PresetContainer());
    // The returned pointer edits the stored container directly; such edits reach the file only
    // when the host is destroyed.
    BaseContainer* bc = GetWorldPluginData(kOptions);
    bc->RemoveData(1002);
    bc->SetInt32(1006, 0);
  }
  headless::Host host(WithHome(home));
  const BaseContainer* bc = GetWorldPluginData(kOptions);
  ASSERT_NE(bc, nullptr);
  EXPECT_EQ(bc->GetInt32(1006, -1), 0);
  // A type of 0 shows that id 1002 is gone.
  EXPECT_EQ(bc->GetType(1002), 0);
}

TEST(WorldContainers, SetReplacesTheWholeContainerUnlessAdding) {
  TempDir home;
  headless::Host host(WithHome(home));
  BaseContainer first, more, other;
  first.SetInt32(1, 1);
  first.SetInt32(2, 2);
  more.SetInt32(2, 20);
  more.SetInt32(3, 3);
  other.SetInt32(4, 4);

  SetWorldPluginData(kOptions, first);
  // Adding merges: ids already present take the new value, so 2 becomes 20. New ids such as 3 are
  // added, and ids missing from more, such as 1, are kept.
  SetWorldPluginData(kOptions, more, true);
  BaseContainer merged;
  merged.SetInt32(1, 1);
  merged.SetInt32(2, 20);
  merged.SetInt32(3, 3);
  EXPECT_EQ(*GetWorldPluginData(kOptions), merged);
  // Merging the stored container into itself changes nothing.
  SetWorldPluginData(kOptions, *GetWorldPluginData(kOptions), true);  // onto itself
  EXPECT_EQ(*GetWorldPluginData(kOptions), merged);

  // Without adding, the container is replaced whole, dropping ids 1 to 3.
  SetWorldPluginData(kOptions, other);
  EXPECT_EQ(*GetWorldPluginData(kOptions), other);
}

TEST(WorldContainers, WithoutAHomeTheyLastOneRun) {
  {
    headless::Host host;
    SetWorldPluginData(kOptions, PresetContainer());
    EXPECT_NE(GetWorldPluginData(kOptions), nullptr);
  }
  headless::Host host;
  // A default Host has no home, so this second host starts empty.
  EXPECT_EQ(GetWorldPluginData(kOptions), nullptr);
}

// A corrupt file is reported once, gives empty containers, stays as it was while nothing
// is stored, and is set aside (never overwritten) when something is.
TEST(WorldContainers, CorruptFileStartsEmptyAndIsSetAside) {
  std::string saved;
  {
    TempDir home;
    headless::Host host(WithHome(home));
    // A valid file is saved first so that one case can cut it in half.
    SetWorldPluginData(kOptions, PresetContainer());
    saved = ReadText(PrefsFile(home));
  }
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"not JSON", "{ \"format\": "},
      {"cut short, as a partial write leaves it", saved.substr(0, saved.size() / 2)},
      {"other JSON", "[1, 2, 3]"},
      {"a malformed value", R"({"format": "headless-host world containers", "version": 1, "containers": [
          {"plugin": 1027288, "container": {"id": 0, "entries": [{"id": 1006, "int32": "seven"}]}}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    WriteText(PrefsFile(home), c.content);
    {
      testing::internal::CaptureStderr();
      // Loading prints exactly one stderr line, naming the corruption and the file's path, and
      // leaves no container.
      headless::Host host(WithHome(home));
      EXPECT_EQ(GetWorldPluginData(kOptions), nullptr);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_NE(err.find("corrupt"), std::string::npos) << err;
      EXPECT_NE(err.find(PrefsFile(home).string()), std::string::npos) << err;
    }
    EXPECT_EQ(ReadText(PrefsFile(home)), c.content) << "nothing stored: left as it was";

    testing::internal::CaptureStderr();
    {
      headless::Host host(WithHome(home));
      // Storing while the corrupt file is on disk moves it to world_containers.json.corrupt and
      // writes a fresh file.
      SetWorldPluginData(kOptions, PresetContainer());
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadText(home.path() / "prefs" / "world_containers.json.corrupt"), c.content);
    std::vector<std::string> files;
    // Only the fresh file and the set-aside copy may remain in the prefs folder.
    for (const auto& e : fs::directory_iterator(home.path() / "prefs")) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"world_containers.json", "world_containers.json.corrupt"}))
        << "no temp file left behind";
    // A third host loads the fresh file normally.
    headless::Host host(WithHome(home));
    ASSERT_NE(GetWorldPluginData(kOptions), nullptr);
    EXPECT_EQ(*GetWorldPluginData(kOptions), PresetContainer());
  }
}

// ---- values as JSON -------------------------------------------------------------------

constexpr Int32 kPairType = 990001;

// A custom value of two ints, used to check that a registered codec carries custom data through
// JSON.
struct PairData : CustomDataType {
  Int32 a = 0, b = 0;
  CustomDataType* Clone() const override { return new PairData(*this); }
  Bool Equals(const CustomDataType& other) const override {
    const auto* o = dynamic_cast<const PairData*>(&other);
    return o && o->a == a && o->b == b;
  }
};

// Registered during static initialisation, so the codec exists before any test runs; the bool lets
// a test assert that registration succeeded.
const bool kPairCodec = headless::RegisterCustomJsonCodec(
    kPairType, {[](const CustomDataType& data, headless::JsonWriter& out) {
                  const auto& p = static_cast<const PairData&>(data);
                  // Writes the pair as a two-element JSON array.
                  out.BeginArray();
                  out.Int(p.a);
                  out.Int(p.b);
                  out.EndArray();
                  return true;
                },
                [](headless::JsonValue in, GeData& out, int) {
                  headless::JsonArray list;
                  // get returns a non-zero error when the value is not an array, and the codec
                  // then refuses it.
                  if (in.get_array().get(list)) return false;
                  std::vector<Int32> numbers;
                  for (auto item : list) numbers.push_back(headless::Int32Of(headless::Take(std::move(item), nullptr)));
                  // Every item is converted first; then only exactly two numbers are accepted.
                  if (numbers.size() != 2) return false;
                  PairData p;
                  p.a = numbers[0];
                  p.b = numbers[1];
                  out.SetCustomDataType(kPairType, p);
                  return true;
                }});

// Writes the container as JSON text and reads it into a new one. A parse failure fails the test
// and shows the error and the text.
BaseContainer RoundTrip(const BaseContainer& bc) {
  const std::string text = headless::ContainerToJsonText(bc);
  BaseContainer back;
  std::string error;
  EXPECT_TRUE(headless::ContainerFromJsonText(text, back, &error)) << error << "\n" << text;
  return back;
}

TEST(JsonValues, EveryValueTypeRoundTripsKeepingOrderAndDuplicates) {
  ASSERT_TRUE(kPairCodec);
  BaseContainer inner(7);
  inner.InsData(5, GeData(Int32{1}));
  inner.InsData(5, GeData(String("second 5")));  // same id twice, order kept
  inner.InsData(1, GeData(Int32{0}));
  BaseContainer nested(3);
  nested.SetContainer(9, inner);

  BaseContainer bc(42);
  // The extreme values check that nothing is clamped or rounded. They include the minimum Int32
  // and Int64, an inexact float, a vector with huge and subnormal parts, and a string with quotes,
  // a backslash, control characters and characters outside the basic plane.
  GeData int64;
  int64.SetInt64(std::numeric_limits<Int64>::min());
  bc.InsData(10, GeData());
  bc.InsData(11, GeData(std::numeric_limits<Int32>::min()));
  bc.InsData(12, int64);
  bc.InsData(13, GeData(Float{0.1}));
  bc.InsData(14, GeData(Vector(-1.5, 1e300, 5e-324)));
  bc.InsData(15, GeData(String("Grüße \"x\" \\ \n\t 𝄞 日本")));
  bc.InsData(16, GeData(Filename("/home/ü/file.kovex")));
  bc.InsData(17, GeData(nested));
  bc.InsData(11, GeData(Int32{2}));  // a duplicate at the top level too
  PairData pair;
  pair.a = -3;
  pair.b = 4;
  bc.InsData(18, GeData(kPairType, pair));

  const BaseContainer back = RoundTrip(bc);
  EXPECT_EQ(back, bc);
  EXPECT_EQ(back.GetId(), 42);
  EXPECT_EQ(back.GetContainerInstance(17)->GetContainerInstance(9)->GetId(), 7);
  // Entry index 8 is the second 11, so a duplicate keeps its insertion position and is not merged
  // into the first.
  EXPECT_EQ(back.GetIndexId(8), 11);
}

TEST(JsonValues, FloatsRoundTripBitForBitAndSpecialValuesSurvive) {
  // The cases are values that careless decimal printing loses: inexact fractions, negative zero,
  // the smallest and largest subnormals, the largest finite value, both infinities and NaN.
  const Float cases[] = {0.1, 1.0 / 3.0, -0.0, 5e-324, 2.2250738585072009e-308, 1.7976931348623157e308,
                         -std::numeric_limits<Float>::infinity(), std::numeric_limits<Float>::infinity(),
                         std::numeric_limits<Float>::quiet_NaN()};
  for (const Float f : cases) {
    SCOPED_TRACE(f);
    BaseContainer bc;
    bc.SetFloat(1, f);
    bc.SetVector(2, Vector(f, -f, 0));
    const BaseContainer back = RoundTrip(bc);
    const Float got = back.GetFloat(1, 99.0);
    const Float gotInVector = back.GetVector(2).y;
    // NaN has no single bit pattern to compare, so only that it is NaN is checked. Every other
    // value must come back with the same bits, and memcmp, unlike ==, also tells -0.0 from 0.0.
    if (std::isnan(f)) {
      EXPECT_TRUE(std::isnan(got) && std::isnan(gotInVector));
    } else {
      EXPECT_EQ(std::memcmp(&got, &f, sizeof f), 0) << got;
      const Float negated = -f;
      EXPECT_EQ(std::memcmp(&gotInVector, &negated, sizeof f), 0) << gotInVector;
    }
  }
}

TEST(JsonValues, LinksDoNotPersistAndCustomTypesWithoutCodecAreSkipped) {
  struct Opaque : CustomDataType {
    CustomDataType* Clone() const override { return new Opaque; }
  };
  BaseContainer bc;
  bc.SetInt32(1, 1);
  bc.SetLink(2, nullptr);
  bc.InsData(3, GeData(990002, Opaque()));
  // Parsed with nlohmann to see the written shape: the custom value with no codec is left out, and
  // the null link is written as 0.
  const json j = json::parse(headless::ContainerToJsonText(bc));
  EXPECT_EQ(j["entries"].size(), 2u);
  EXPECT_EQ(j["entries"][1]["link"], 0);

  BaseContainer back;
  json withUnknown = j;
  // An entry of an unregistered custom type is skipped on reading, and reading still succeeds with
  // two entries; the link comes back as an empty alias link.
  withUnknown["entries"].push_back({{"id", 4}, {"custom", 990003}, {"data", {1, 2}}});
  ASSERT_TRUE(headless::ContainerFromJsonText(withUnknown.dump(), back));
  EXPECT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetType(2), DA_ALIASLINK);
  EXPECT_EQ(back.GetLink(2), nullptr);
}

TEST(JsonValues, MalformedJsonIsRefusedWithAReason) {
  json deep = {{"id", 0}, {"entries", json::array()}};
  // Nests 300 levels of containers, deep enough for the reader to refuse it.
  for (int i = 0; i < 300; ++i) deep = {{"id", 0}, {"entries", {{{"id", 1}, {"container", deep}}}}};
  const struct {
    const char* what;
    json j;
  } cases[] = {
      {"no entries", {{"id", 1}}},
      {"entry without id", {{"id", 1}, {"entries", {{{"int32", 1}}}}}},
      {"int32 out of range", {{"id", 1}, {"entries", {{{"id", 1}, {"int32", 4294967296LL}}}}}},
      {"vector of two", {{"id", 1}, {"entries", {{{"id", 1}, {"vector", {1, 2}}}}}}},
      {"float as text", {{"id", 1}, {"entries", {{{"id", 1}, {"float", "0.5"}}}}}},
      {"unknown type", {{"id", 1}, {"entries", {{{"id", 1}, {"colour", 3}}}}}},
      {"malformed custom data", {{"id", 1}, {"entries", {{{"id", 1}, {"custom", kPairType}, {"data", 5}}}}}},
      {"nested too deeply", deep},
  };
  // Text that is no JSON, or more than one value.
  const char* texts[] = {R"({"id": 1, "entries": [)", R"({"id": 1, "entries": []} })", R"({"id": 1, "entries": []} 5)",
                         R"({"id": 1, "entries": [{"id": 2, "float": 1e400}]})", "", "5"};
  // Each text is refused with an error: cut short, content after the value, a float beyond double
  // range, empty text, or a bare number.
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    BaseContainer bc;
    std::string error;
    EXPECT_FALSE(headless::ContainerFromJsonText(text, bc, &error));
    EXPECT_FALSE(error.empty());
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BaseContainer bc;
    bc.SetInt32(99, 99);
    std::string error;
    // Each case is well-formed JSON that breaks a rule of the container format: a missing field,
    // an out-of-range or mistyped value, a wrong vector length, an unknown type, bad custom data
    // or too deep nesting.
    EXPECT_FALSE(headless::ContainerFromJsonText(c.j.dump(), bc, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(bc.GetInt32(99), 99) << "the target is left as it was";
  }
}

}  // namespace
