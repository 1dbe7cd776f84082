// The host the in-process benchmarks run the module on.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "host/c4d_main.h"
#include "host/headless.h"

namespace bench {

// A fresh host with its home under `work` and the module started in process, from a module
// folder that borrows the repository's resources; the program ends when the module fails.
inline std::unique_ptr<headless::Host> StartModuleHost(const std::filesystem::path& work) {
  namespace fs = std::filesystem;
  const fs::path home = work / "home", module = work / "module";
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home, ec);
  fs::create_directories(module / "melange", ec);
  fs::create_directory_symlink(fs::path(KOVEX_SOURCE_DIR) / "res", module / "res", ec);

  headless::Options options;
  options.home = home.string();
  auto host = std::make_unique<headless::Host>(options);
  host->AddInProcessModule("KOVEX_import_r25", module.string(), &ModuleMainDispatch);
  if (!host->StartModules()) {
    std::fprintf(stderr, "the module did not start\n");
    std::exit(1);
  }
  host->SetCallingModuleForTesting("KOVEX_import_r25");
  return host;
}

}  // namespace bench
