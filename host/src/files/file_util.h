// File helpers the host's own readers share.
#pragma once
#include <string>

namespace headless {

// The whole content of a regular file; false when it is missing, no regular file or
// unreadable.
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace headless
