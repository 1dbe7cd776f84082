// The module's symbols header: the ids its resource texts, dialogs and descriptions name.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/types.h"

namespace headless {

using Symbols = std::unordered_map<std::string, Int32>;

// The enumerators of every enum of a C++ header (`IDENT = NUMBER,`), valued as the compiler values
// them as far as their values are plain numbers (decimal, hex or octal): one without a value counts
// on from the one before. After a value that is no plain number, nothing of that enum is counted
// until the next plain value. The first definition of a name wins.
Symbols ParseSymbols(std::string_view header);
// Those of the header file at `path`. Missing file: none.
Symbols ReadSymbolsFile(const std::string& path);

}  // namespace headless
