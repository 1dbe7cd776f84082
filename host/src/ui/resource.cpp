/*
 * Loads a module's resource strings from its res folder and serves them by numeric id. Init reads
 * the symbols header to map names to ids, then parses strings.txt line by line into the calling
 * module's string table. It keeps only well-formed `IDENT "text"` lines whose name is a known
 * symbol. Bad lines, unknown names and repeated names go to stderr through Report and never make
 * the load fail. GeLoadString and the id-taking MessageDialog look up the table of whichever
 * module the current host names as calling; any missing piece yields an empty String.
 */
#include "host/resource.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/state.h"
#include "files/file_util.h"
#include "host/ui.h"
#include "ui/symbols.h"

GeResource g_resource;

namespace {

using headless::Symbols;

void Report(const std::string& file, int line, const std::string& problem) {
  std::fprintf(stderr, "headless-host: %s:%d: %s\n", file.c_str(), line, problem.c_str());
}

// Cuts blanks, tabs and line breaks from both ends, so "  a b \n" becomes "a b"; an all-blank view
// gives an empty one.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// `IDENT "text"`; false when the line is not of that form or the text is no valid UTF-8.
bool ParseStringLine(std::string_view line, std::string& ident, std::string& text) {
  size_t i = 0;
  while (i < line.size() && (line[i] == '_' || std::isalnum(static_cast<unsigned char>(line[i])))) ++i;
  ident.assign(line.substr(0, i));
  // An identifier must exist and must not start with a digit, so "1ABC" is refused.
  if (ident.empty() || std::isdigit(static_cast<unsigned char>(ident[0]))) return false;
  const size_t quote = line.find_first_not_of(" \t", i);
  // quote == i means no blank between name and quote: `NAME"x"` is refused while `NAME "x"` is
  // taken.
  if (quote == i || quote == std::string_view::npos || line[quote] != '"') return false;
  text.clear();
  for (i = quote + 1; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      text += line[i];
      continue;
    }
    // A backslash as the line's last character has nothing to escape.
    if (++i == line.size()) return false;
    switch (line[i]) {
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      default: return false;
    }
  }
  // Reaching the end means the closing quote is missing; anything but blanks after it also refuses
  // the line.
  if (i == line.size() || !Trim(line.substr(i + 1)).empty()) return false;
  // The text passes through String and back; a line whose bytes do not come back unchanged is
  // refused.
  return String(std::string_view(text)).ToUtf8() == text;
}

void ReadStrings(const std::string& content, const std::string& file, const Symbols& symbols,
                 std::unordered_map<Int32, String>& strings) {
  // The line each id was last given on, used only to name the earlier line in the duplicate
  // message.
  std::unordered_map<Int32, int> definedAt;
  std::string_view rest(content);
  // A leading UTF-8 byte order mark is dropped so it does not become part of the first identifier.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  std::string ident, text;
  // Counts every physical line from 1, blank and comment lines included, so reported numbers match
  // an editor.
  for (int number = 1; !rest.empty(); ++number) {
    const size_t end = rest.find('\n');
    const std::string_view line = Trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line[0] == '#') continue;
    if (!ParseStringLine(line, ident, text)) {
      Report(file, number, "malformed line, skipped (expected IDENT \"text\")");
      continue;
    }
    const auto symbol = symbols.find(ident);
    if (symbol == symbols.end()) {
      Report(file, number, "unknown symbol " + ident + ", skipped");
      continue;
    }
    const auto [earlier, first] = definedAt.emplace(symbol->second, number);
    if (!first) {
      Report(file, number, ident + " already given on line " + std::to_string(earlier->second) +
                               "; the later text is used");
      // The stored line moves on, so a third definition names the second one's line, not the
      // first's.
      earlier->second = number;
    }
    if (text.empty()) strings.erase(symbol->second);  // an empty text counts as missing
    else strings[symbol->second] = String(std::string_view(text));
  }
}

headless::Module* CallingModule() {
  headless::Host* host = headless::Host::CurrentOrNull();
  return host ? host->state().callingModule : nullptr;
}

}  // namespace

// The table and flag are reset first, so a failed read leaves the module with no strings and
// resourcesLoaded false. Parse problems never make Init fail.
Bool GeResource::Init() {
  headless::Module* module = CallingModule();
  if (!module) return false;
  module->strings.clear();
  module->resourcesLoaded = false;
  const std::string res = module->folder + "/res/";
  std::string symbolsText, stringsText;
  if (!headless::ReadWholeFile(res + "c4d_symbols.h", symbolsText) ||
      !headless::ReadWholeFile(res + "strings.txt", stringsText))
    return false;
  ReadStrings(stringsText, res + "strings.txt", headless::ParseSymbols(symbolsText), module->strings);
  module->resourcesLoaded = true;
  return true;
}

// An empty String stands for no host, no calling module or no text for this id alike.
String GeLoadString(Int32 id) {
  const headless::Module* module = CallingModule();
  if (!module) return String();
  const auto it = module->strings.find(id);
  return it == module->strings.end() ? String() : it->second;
}

void MessageDialog(Int32 stringId) { MessageDialog(GeLoadString(stringId)); }
