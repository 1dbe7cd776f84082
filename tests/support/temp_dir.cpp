/*
 * Makes a uniquely named folder under the system temp folder with mkdtemp, throwing when that
 * fails, and removes it with everything in it on destruction, ignoring any error.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kovex_test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kovex-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so the string must stay writable and keep those
  // six characters at its end.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temp folder in " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace kovex_test
