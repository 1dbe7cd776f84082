// Shared by the loader tests: a fresh host, an exchange file written into its home folder, and
// a loader on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_FileReader.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "Zenkit_Util.h"
#include "host/file.h"
#include "host/headless.h"
#include "host_fixture.h"
#include "kovex_writer.h"

namespace kovex_test {

class LoaderTest : public HostFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadKovexModule()); }
  ~LoaderTest() override { Close(); }

  // Writes the bytes into the home folder under `name` and makes a loader on the open file.
  cLoader& Open(const std::vector<uint8_t>& bytes, const std::string& name = "scene.kovex") {
    Close();
    const std::string path = (home() / name).string();
    EXPECT_TRUE(WriteFile(path, bytes));
    options.fileName = Filename(path.c_str());
    file = BaseFile::Alloc();
    EXPECT_TRUE(FileOpenRead(file, options.fileName));
    loader = std::make_unique<cLoader>(file, &options);
    return *loader;
  }

  // ReadInfo, then LoadFile when it succeeded: the first non-zero code.
  Int32 Load(const std::vector<uint8_t>& bytes) {
    Open(bytes);
    const Int32 info = loader->ReadInfo();
    return info != 0 ? info : loader->LoadFile();
  }

  void Close() {
    loader.reset();
    BaseFile::Free(file);
  }

  std::vector<std::string> ConsoleLines() { return transcript().ConsoleLines(); }

  std::vector<std::string> ErrorLines() {
    std::vector<std::string> lines;
    for (const std::string& line : ConsoleLines()) {
      if (line.rfind("Error: ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  cParameters options;

  cImportRun run;
  BaseFile* file = nullptr;
  std::unique_ptr<cLoader> loader;
};

// Makes the reader's window and the file's buffer tiny for the life of the object, so that
// every refill falls inside a record.
class TinyBuffers {
 public:
  TinyBuffers(Int64 window, Int64 fileBuffer) {
    cFileReader::SetWindowSizeForTesting(window);
    BaseFile::SetBufferSizeForTesting(fileBuffer);
  }
  ~TinyBuffers() {
    cFileReader::SetWindowSizeForTesting(0);
    BaseFile::SetBufferSizeForTesting(0);
  }
  TinyBuffers(const TinyBuffers&) = delete;
  TinyBuffers& operator=(const TinyBuffers&) = delete;
};

// A value as the file holds it: single precision files keep Reals as floats.
inline double Stored(double value, bool doublePrecision) {
  return doublePrecision ? value : static_cast<double>(static_cast<float>(value));
}

inline std::string Text(const String& s) { return s.ToUtf8(); }

}  // namespace kovex_test
