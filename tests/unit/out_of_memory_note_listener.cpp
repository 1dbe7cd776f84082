// Every test starts without a failed allocation noted by the one before it: the note is the
// module's process-wide state, and tests of single units never run the import driver that
// clears it.
#include <gtest/gtest.h>

#include "Zenkit_OutOfMemory.h"

namespace {

class ClearOutOfMemoryNote : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ClearOutOfMemory(); }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ClearOutOfMemoryNote);
  return true;
}();

}  // namespace
