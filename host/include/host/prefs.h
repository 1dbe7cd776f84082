// World plug-in containers: one container per plug-in id, kept by the host between runs in
// its preferences ("<home>/prefs/world_containers.json"; without a home they last one run).
#pragma once
#include "host/container.h"

// The stored container, or null when none was ever stored. It stays host-owned and may be
// edited in place: the host saves it at shutdown and with every SetWorldPluginData.
BaseContainer* GetWorldPluginData(Int32 id);
// add false: the whole container is replaced by a copy of bc. add true: each entry of bc is
// set into the stored container (replacing the first entry of its id, else appended).
// Saves the preferences. False only when no host runs.
Bool SetWorldPluginData(Int32 id, const BaseContainer& bc, Bool add = false);
