// A fresh headless host with a temp home folder, removed afterwards, and the module linked into
// this program as the in-process module "KOVEX_import_r25". The tests' host fixture and the
// whole-import fuzz target both stand on it; it needs no test framework.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/headless.h"
#include "temp_dir.h"

namespace kovex_test {

inline constexpr const char* kModuleName = "KOVEX_import_r25";

class ModuleHost {
 public:
  ModuleHost();
  ~ModuleHost();
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  headless::Host& host() { return *host_; }
  headless::Transcript& transcript() { return host_->transcript(); }
  headless::UserScript& script() { return host_->script(); }
  const std::filesystem::path& home() const { return home_.path(); }
  // The in-process module's folder: a symlink res/ to the repository's resources, melange/.
  const std::filesystem::path& moduleFolder() const { return moduleDir_.path(); }

  // Adds the module and loads its resources (messages 0 and 1) without PluginStart; test code
  // that calls module functions directly then acts for the module. False when resources failed.
  bool LoadKovexModule();
  // The host's whole start of the module: messages 0 and 1, PluginStart, then 1001188.
  // Answers whether PluginStart succeeded; problems go to `errors`.
  bool StartKovexModule(std::vector<std::string>* errors = nullptr);

 private:
  void AddKovexModule();

  TempDir home_;
  TempDir moduleDir_;
  std::unique_ptr<headless::Host> host_;
};

}  // namespace kovex_test
