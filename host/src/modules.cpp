/*
 * Loads no modules (returning 0) and marks the host shut down only on the first call.
 */
#include "state.h"

namespace headless {

int Host::LoadModules(std::vector<std::string>* errors) { return 0; }

void Host::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
}

}  // namespace headless
