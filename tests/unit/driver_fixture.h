// Shared by the driver tests: a started module on a fresh host and exchange files in its home.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless.h"
#include "host/scene.h"
#include "host/ui.h"
#include "host_fixture.h"
#include "kovex_writer.h"

namespace kovex_test {

class DriverTest : public HostFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(StartKovexModule()); transcript().Clear(); }

  std::string WriteScene(const Scene& scene, const std::string& name = "house.kovex") {
    const std::string path = (home() / name).string();
    EXPECT_TRUE(WriteFile(path, Write(scene)));
    return path;
  }

  static int CountObjects(const BaseDocument* doc) {
    int n = 0;
    for (const BaseObject* op = doc ? doc->GetFirstObject() : nullptr; op; op = op->GetNext()) ++n;
    return n;
  }

  static int CountDocuments() {
    int n = 0;
    for (BaseDocument* d = GetFirstDocument(); d; d = d->GetNext()) ++n;
    return n;
  }

  // Texts of the message boxes shown so far.
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto* e : transcript().OfKind(headless::TranscriptEntry::Kind::MessageBox)) texts.push_back(e->text);
    return texts;
  }

  bool HasLine(const std::string& line) {
    for (const std::string& l : transcript().ConsoleLines())
      if (l == line) return true;
    return false;
  }
};

}  // namespace kovex_test
