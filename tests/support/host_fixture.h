// A fresh headless host per test (see module_host.h): a temp home folder removed afterwards,
// and the module linked into the test executable as the in-process module "KOVEX_import_r25".
#pragma once
#include <gtest/gtest.h>

#include "module_host.h"

namespace kovex_test {

class HostFixture : public ::testing::Test, public ModuleHost {};

}  // namespace kovex_test
