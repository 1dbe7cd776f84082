// The host's preferences on disk: the world plug-in containers.
#pragma once
#include "core/state.h"

namespace headless {

// Loads the world containers from "<home>/prefs/world_containers.json" once; later calls do
// nothing. The home is that of the host owning `state`, which must be the current host; the
// world-container calls also load on first use. A missing file gives no containers; a
// corrupt one gives none either and says so with one line on stderr.
void LoadPreferences(State& state);
// Writes the world containers atomically (temp file in the same folder, fsync, rename).
// A corrupt file found at load is first renamed to "world_containers.json.corrupt". Without
// a home, or with nothing loaded, nothing is written. False (said on stderr) when writing
// failed; the previous file then stays as it was.
bool SavePreferences(State& state);

}  // namespace headless
