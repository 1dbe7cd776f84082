// A module's resources: its string table, loaded from its "res" folder.
//
// Two files, both beside the module in "res/":
//  - "c4d_symbols.h": the C++ header of string ids the module's code includes. The host
//    reads the enumerators of its enums, `IDENT = NUMBER,` (an enumerator without a value
//    counts on from the one before; comments are allowed; other lines are ignored).
//  - "strings.txt": UTF-8 lines `IDENT "text"`, with the escapes \" \\ \n \t. Blank lines
//    and lines starting with '#' are ignored. IDENT is looked up in the symbols header.
// A malformed line, an IDENT the header does not know or a text given twice is reported
// with one line on stderr naming file and line; the line is skipped (its string is then
// missing, or keeps the later text).
#pragma once
#include "host/string.h"

class GeResource {
 public:
  // Loads the calling module's resources; false when either file is missing or unreadable
  // (the module then has no strings) or no module is calling.
  Bool Init();
};
// The resource object modules initialise from their start-up message.
extern GeResource g_resource;

// The calling module's string of that id; empty when missing (an empty text counts as
// missing).
String GeLoadString(Int32 id);
