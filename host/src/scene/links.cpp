#include "core/state.h"

UInt64 HostLinkIdOf(const BaseList2D* element) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host || !element) return 0;
  // An element made outside this host has no id here.
  return element->HostState() == &host->state() ? element->HostLinkId() : 0;
}

BaseList2D* HostResolveLink(UInt64 linkId) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host || linkId == 0) return nullptr;
  BaseList2D** element = host->state().liveElements.Find(linkId);
  return element ? *element : nullptr;
}
