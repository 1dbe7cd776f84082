// The entry compiled into every module: the host finds `c4d_main` with dlsym and drives the
// module through it (actions in host/c4d_main.h).
#include "host/c4d_main.h"

#define MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {

// The host framework's globals every module carries; the headless host needs neither.
MODULE_EXPORT void* g_maxon = nullptr;
MODULE_EXPORT void* g_CpuYieldDelegate = nullptr;

MODULE_EXPORT Int32 c4d_main(Int32 action, void* p1, void* p2, void* p3) {
  return ModuleMainDispatch(action, p1, p2, p3);
}

}  // extern "C"
