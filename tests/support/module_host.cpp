#include "module_host.h"

namespace kovex_test {

ModuleHost::ModuleHost() {
  headless::Options options;
  options.home = home_.path().string();
  host_ = std::make_unique<headless::Host>(std::move(options));
}

// The host goes first: shutting down writes the preferences into the home folder.
ModuleHost::~ModuleHost() { host_.reset(); }

}  // namespace kovex_test
