// The in-process KOVEX module: kept apart from the module host so that tests which never
// start the module do not need its code linked in.
#include <system_error>

#include "host/c4d_main.h"
#include "module_host.h"

namespace kovex_test {
namespace fs = std::filesystem;

namespace {
// The repository's resources. Not by __FILE__: a compiler cache may make that relative.
fs::path RepositoryResources() { return fs::path(KOVEX_TEST_SUPPORT_DIR).parent_path().parent_path() / "res"; }
}  // namespace

void ModuleHost::AddKovexModule() {
  std::error_code ec;
  fs::create_directory_symlink(RepositoryResources(), moduleDir_.path() / "res", ec);
  fs::create_directory(moduleDir_.path() / "melange", ec);
  host_->AddInProcessModule(kModuleName, moduleDir_.path().string(), &ModuleMainDispatch);
}

bool ModuleHost::LoadKovexModule() {
  AddKovexModule();
  Int32 priority = 0;
  host_->MessageModuleForTesting(kModuleName, 0, &priority);
  const bool loaded = host_->MessageModuleForTesting(kModuleName, 1, nullptr) != 0;
  host_->SetCallingModuleForTesting(kModuleName);
  return loaded;
}

bool ModuleHost::StartKovexModule(std::vector<std::string>* errors) {
  AddKovexModule();
  const bool started = host_->StartModules(errors);
  host_->SetCallingModuleForTesting(kModuleName);
  return started;
}

}  // namespace kovex_test
