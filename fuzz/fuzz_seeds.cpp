// Writes the seed corpus of the reader's fuzz target into the folder given: small scenes of
// every version of the version table in both Real widths, and a few broken ones (bytes
// before the trailer, Reals that are not numbers, a cut file).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kovex_writer.h"

using namespace kovex_test;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  int written = 0;
  bool ok = true;
  auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    ok = WriteFile(folder + "/" + name + ".kovex", bytes) && ok;
    ++written;
  };

  for (const int32_t version : kAcceptedVersions) {
    for (const bool doublePrecision : {true, false}) {
      const std::string tag = std::to_string(version) + (doublePrecision ? "-double" : "-single");
      save("every-block-" + tag, Write(MakeEveryBlockScene(version, doublePrecision)));
      save("box-" + tag, Write(MakeBoxScene(version, doublePrecision)));
    }
  }
  for (const int32_t version : kTooOldVersions) {
    save("too-old-" + std::to_string(version), Write(MakeBoxScene(version)));
  }
  Scene unknown = MakeBoxScene(kV250);
  unknown.header.version = 20002;
  unknown.header.layoutVersion = kV250;
  save("unknown-version", Write(unknown));

  Scene plainTexts = MakeEveryBlockScene(kV250);
  plainTexts.header.utf8 = false;
  save("plain-texts", Write(plainTexts));

  Scene unterminated = MakeEveryBlockScene(kV220, false);
  unterminated.terminateTexts = false;
  save("unterminated-texts", Write(unterminated));

  save("grid", Write(MakeGridScene(3, 5, kV250, false)));

  Scene gap = MakeEveryBlockScene(kV250);
  gap.gap = std::vector<uint8_t>(24, 0);
  save("gap-before-trailer", Write(gap));

  FieldMap fields;
  std::vector<uint8_t> notANumber = Write(MakeEveryBlockScene(kV250), &fields);
  OverwriteReal(notANumber, FieldAt(fields, "lights[0].params.entries[0].cells[1]"), std::nan(""));
  OverwriteReal(notANumber, FieldAt(fields, "cameras[1].roll"), std::nan(""));
  save("not-a-number", notANumber);

  std::vector<uint8_t> cut = Write(MakeEveryBlockScene(kV213));
  Truncate(cut, cut.size() / 2);
  save("cut", cut);

  if (!ok) {
    std::fprintf(stderr, "could not write the seeds into %s\n", folder.c_str());
    return 1;
  }
  std::printf("%d seeds in %s\n", written, folder.c_str());
  return 0;
}
