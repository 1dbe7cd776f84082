// Feeds arbitrary bytes through the reader as the import driver does: IdentifyFile, ReadInfo,
// then LoadFile when the header and counts were read, and the library's copy of the C4D
// shader blocks when the body was.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "KOVEX_import_c4d_FileReader.h"
#include "KOVEX_import_c4d_LibraryBlocks.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "Zenkit_Util.h"
#include "host/file.h"
#include "host/headless.h"

namespace {

constexpr size_t kProbeSize = 64;

headless::Host& FuzzHost() {
  static headless::Host host;
  return host;
}

const std::string& InputPath() {
  static const std::string path = "/tmp/kovex-fuzz-" + std::to_string(::getpid()) + ".kovex";
  return path;
}

bool WriteInput(const uint8_t* data, size_t size) {
  const int fd = ::open(InputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  headless::Host& host = FuzzHost();
  host.transcript().Clear();  // the console lines of one input only
  if (!WriteInput(data, size)) return 0;

  // Small windows, chosen by the input, put the reader's refills inside records.
  cFileReader::SetWindowSizeForTesting(static_cast<Int64>(8 + size % 57));

  const Filename name(InputPath().c_str());
  cLoader::IdentifyFile(name, data, static_cast<Int>(std::min(size, kProbeSize)));

  cParameters options;
  options.fileName = name;
  BaseFile* file = BaseFile::Alloc();
  if (!file) return 0;
  if (FileOpenRead(file, name)) {
    cLoader loader(file, &options);
    // What the reader kept goes whole into the companion library's layout.
    if (loader.ReadInfo() == 0 && loader.LoadFile() == 0) cLibraryBlocks().Make(loader);
  }
  BaseFile::Free(file);
  return 0;
}
