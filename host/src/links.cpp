/*
 * Translates between elements and their link ids through the current host's state; both directions
 * answer 0 or null when no host runs, the input is null or 0, or it is unknown.
 */
#include "state.h"

UInt64 HostLinkIdOf(const BaseList2D* element) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host || !element) return 0;
  auto& ids = host->state().linkIds;
  const auto it = ids.find(element);
  return it == ids.end() ? 0 : it->second;
}

BaseList2D* HostResolveLink(UInt64 linkId) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host || linkId == 0) return nullptr;
  auto& live = host->state().liveElements;
  const auto it = live.find(linkId);
  return it == live.end() ? nullptr : it->second;
}
