#include "host_fixture.h"

namespace kovex_test {

HostFixture::HostFixture() {
  headless::Options options;
  options.home = home_.path().string();
  host_ = std::make_unique<headless::Host>(std::move(options));
}

// The host goes first: shutting down writes the preferences into the home folder.
HostFixture::~HostFixture() { host_.reset(); }

}  // namespace kovex_test
