// The module's symbols header: the ids its resource texts, dialogs and descriptions name.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/types.h"

namespace headless {

using Symbols = std::unordered_map<std::string, Int32>;

// The enumerators of every enum of a C++ header (`IDENT = NUMBER,`), with the values the
// compiler gives them: a plain number (decimal, hex or octal), or for one without a value, the
// one before plus 1. A value that is no plain number cannot be computed, so that enumerator and
// the ones after it are left out until the next plain value. The first definition of a name
// wins.
Symbols ParseSymbols(std::string_view header);
// Those of the header file at `path`. Missing file: none.
Symbols ReadSymbolsFile(const std::string& path);

}  // namespace headless
