// The clean-up and sort commands through the runner, on a saved document with objects
// selected by name, as a script would run them.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "process.h"
#include "temp_dir.h"

namespace {

using kovex_test::ProcessResult;
using nlohmann::json;

constexpr int kNull = 5140;
constexpr int kLight = 5102;

// Builds one saved object; children default to empty, so Shape prints a bare name for it.
json Object(const char* name, int type, std::vector<json> children = {}) {
  return json{{"type", type}, {"name", name}, {"children", children}};
}

// "A(B,C),D" from the saved objects.
std::string Shape(const json& objects) {
  std::string out;
  for (const json& op : objects) {
    if (!out.empty()) out += ",";
    out += op["name"].get<std::string>();
    // Recursion follows the tree, and parentheses appear only for a non-empty children array. For
    // example, Group holding Lamp, followed by Other, gives "Group(Lamp),Other".
    if (op.contains("children") && !op["children"].empty()) out += "(" + Shape(op["children"]) + ")";
  }
  return out;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SceneCommandsTest : public ::testing::Test {
 protected:
  std::string WriteDoc(const std::vector<json>& objects) {
    const std::string path = (dir_.path() / "in.json").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is returned. Each call overwrites in.json.
    std::ofstream(path) << json{{"format", "headless-host document"}, {"version", 1}, {"name", "in"},
                                {"objects", objects}}.dump();
    return path;
  }
  ProcessResult Run(std::vector<std::string> args) {
    // Taken by value so the caller's vector is untouched. Every run gets the temp home and the
    // plugins dir ahead of its own arguments.
    args.insert(args.begin(), {KOVEX_RUNNER, "--home", (dir_.path() / "home").string(), "--plugins", KOVEX_PLUGINS_DIR});
    return kovex_test::RunProcess(args);
  }
  std::string SavedShape() {
    std::ifstream in(out_);
    // Reads whatever --save last wrote to out_. Parsing throws if the file is missing or not JSON.
    return Shape(json::parse(in)["objects"]);
  }
  kovex_test::TempDir dir_;
  // Initialised after dir_ only because it is declared after it; swapping the two members would
  // use dir_ before it exists.
  std::string out_ = (dir_.path() / "out.json").string();
};

TEST_F(SceneCommandsTest, CleanUpCommandRemovesEmptyNullsBelowAndIncludingTheSelection) {
  const std::string in = WriteDoc({Object("Group", kNull, {Object("Sub", kNull, {Object("Deeper", kNull)}),
                                                           Object("Lamp", kLight)}),
                                   Object("Empty", kNull), Object("Other", kNull)});
  const ProcessResult r =
      Run({"command", "1027292", "--doc", in, "--select-object", "Group", "--select-object", "Empty", "--save", out_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Three removals: Deeper, then Sub once it has no children left, then Empty. Group keeps Lamp,
  // so it stays, and Other is not selected.
  EXPECT_TRUE(Contains(r.out, "\nRemoved empty Null Objects:   3\n")) << r.out;
  EXPECT_EQ(SavedShape(), "Group(Lamp),Other");
}

TEST_F(SceneCommandsTest, SortCommandSortsSiblingsAndWarnsAboutDifferentParents) {
  const std::string in = WriteDoc({Object("P", kNull, {Object("T", kNull, {Object("b", kNull), Object("a", kNull)}),
                                                       Object("x", kNull), Object("S", kNull)}),
                                   Object("Q", kNull, {Object("R", kNull)})});
  ProcessResult r = Run({"command", "1027293", "--doc", in, "--select-object", "T", "--select-object", "S", "--save", out_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Expected result: T's children b,a become a,b. The selected siblings S and T end up after the
  // unselected x.
  EXPECT_EQ(SavedShape(), "P(x,S,T(a,b)),Q(R)");

  // Under different parents: the subtree is still sorted, nothing moves, the warning fails the run.
  r = Run({"command", "1027293", "--doc", in, "--select-object", "T", "--select-object", "R", "--save", out_});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "do not share one parent")) << r.err;
  // Reads the save of the failing second run: T's children are sorted, but P's children keep their
  // order.
  EXPECT_EQ(SavedShape(), "P(T(a,b),x,S),Q(R)");
}

TEST_F(SceneCommandsTest, BadDocumentOrSelectionFailsWithAReason) {
  const std::string in = WriteDoc({Object("Group", kNull)});
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  } cases[] = {
      {{"command", "1027292", "--doc", in, "--select-object", "Nope"}, 1, "no object named 'Nope'"},
      {{"command", "1027292", "--doc", (dir_.path() / "missing.json").string()}, 1, "cannot open the file"},
      {{"command", "1027292", "--doc"}, 2, "--doc needs a value"},
      {{"open", in, "--select-object", "Group"}, 2, "'--select-object'"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Run(c.args);
    // Usage errors expect exit code 2; a bad document or a bad selection expects 1.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.says;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
  }
}

TEST_F(SceneCommandsTest, HelpDocumentsTheDocumentAndSelectionFlags) {
  // Only stdout is checked here, not the exit code.
  const ProcessResult r = Run({"--help"});
  EXPECT_TRUE(Contains(r.out, "--doc FILE")) << r.out;
  EXPECT_TRUE(Contains(r.out, "--select-object NAME")) << r.out;
}

}  // namespace
