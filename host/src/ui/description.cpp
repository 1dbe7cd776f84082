// Descriptions: loading a node type's description resource, and the attribute panel.
#include "host/description.h"

#include <algorithm>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/state.h"
#include "files/file_util.h"
#include "ui/dialog_internal.h"

namespace {

using headless::Token;
using Parameter = Description::Parameter;

// Maps a type word of a description file to its data type. "cycle" shares DTYPE_LONG, so it is
// told apart by the word while reading and by a DESC_CYCLE container when shown.
struct TypeName {
  const char* word;
  Int32 dtype;
};
constexpr TypeName kTypes[] = {
    {"bool", DTYPE_BOOL},         {"long", DTYPE_LONG},     {"real", DTYPE_REAL},
    {"vector", DTYPE_VECTOR},     {"string", DTYPE_STRING}, {"filename", DTYPE_FILENAME},
    {"statictext", DTYPE_STATICTEXT}, {"group", DTYPE_GROUP}, {"cycle", DTYPE_LONG},
    {"separator", DTYPE_SEPARATOR},
};

// Turns a value as written or shown into its stored form: degrees become radians, percent a
// fraction. Example: 90 degrees gives about 1.5708, 50 percent gives 0.5; other units pass
// unchanged.
Float ShownToStored(Int32 unit, Float shown) {
  switch (unit) {
    case DESC_UNIT_DEGREE: return shown * std::numbers::pi / 180.0;
    case DESC_UNIT_PERCENT: return shown / 100.0;
    default: return shown;
  }
}

// The inverse of ShownToStored, used when values are displayed.
Float StoredToShown(Int32 unit, Float value) {
  switch (unit) {
    case DESC_UNIT_DEGREE: return value * 180.0 / std::numbers::pi;
    case DESC_UNIT_PERCENT: return value * 100.0;
    default: return value;
  }
}

// One parameter line after its id; false with the problem in *error.
bool ReadParameter(const std::vector<Token>& tokens, const headless::Symbols& symbols, Int32 id, Parameter* p,
                   std::string* error) {
  // tokens[1] exists because ParseDescription refuses lines with fewer than two tokens. A quoted
  // word is refused even when its text names a type.
  const std::string& word = tokens[1].text;
  const auto type = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const TypeName& t) { return word == t.word; });
  if (tokens[1].quoted || type == std::end(kTypes)) {
    *error = "unknown type '" + word + "'";
    return false;
  }
  const Int32 dtype = type->dtype;
  const bool cycle = word == "cycle", number = dtype == DTYPE_LONG || dtype == DTYPE_REAL;
  p->id = DescID(DescLevel(id, dtype, 0));
  size_t i = 2;
  String name;
  // The quoted name is optional and becomes both the long and the short name; without it both are
  // empty.
  if (i < tokens.size() && tokens[i].quoted) name = String(std::string_view(tokens[i++].text));
  p->settings.SetString(DESC_NAME, name);
  p->settings.SetString(DESC_SHORT_NAME, name);
  BaseContainer entries;
  std::optional<Float> min, max, step;
  Int32 unit = DESC_UNIT_REAL;
  // Attributes come as key and value, so i steps by two; an entry also takes a text, which the ++i
  // below skips.
  for (; i < tokens.size(); i += 2) {
    const std::string& key = tokens[i].text;
    const size_t need = key == "entry" ? 2 : 1;
    // i + need at or past the end means a value is missing. Example: five tokens with "entry" at 3
    // gives 3 + 2 >= 5, an error.
    if (tokens[i].quoted || i + need >= tokens.size()) {
      *error = tokens[i].quoted ? "a text where an attribute was expected" : "'" + key + "' needs a value";
      return false;
    }
    const Token& v = tokens[i + 1];
    // min, max and step fit only long, real and cycle; unit only real; entry only cycle.
    const bool fits = ((key == "min" || key == "max" || key == "step") && number) ||
                      (key == "unit" && dtype == DTYPE_REAL) || (key == "entry" && cycle);
    if (!fits) {
      *error = "'" + key + "' does not fit a " + word;
      return false;
    }
    if (key == "unit") {
      if (v.text == "real") unit = DESC_UNIT_REAL;
      else if (v.text == "percent") unit = DESC_UNIT_PERCENT;
      else if (v.text == "degree") unit = DESC_UNIT_DEGREE;
      else if (v.text == "meter") unit = DESC_UNIT_METER;
      else {
        *error = "unknown unit '" + v.text + "' (real, percent, degree, meter)";
        return false;
      }
    } else if (key == "entry") {
      Int32 entry = 0;
      // tokens[i + 2] is in range because need was 2 for an entry.
      if (!headless::ParseId(v, symbols, &entry) || !tokens[i + 2].quoted) {
        *error = "an entry needs an id and a quoted text";
        return false;
      }
      entries.SetString(entry, String(std::string_view(tokens[i + 2].text)));
      ++i;
    } else {
      Float f = 0;
      if (!headless::ParseFloat(v.text, &f)) {
        *error = "'" + v.text + "' is no number";
        return false;
      }
      (key == "min" ? min : key == "max" ? max : step) = f;
    }
  }
  // Limits are written only after every attribute was read, so "unit" may stand before or after
  // min and max. Real limits are converted to stored form; integer limits are clamped into Int32
  // first. Example: max 3e9 on a long becomes 2147483647.
  const auto put = [&](Int32 setting, const std::optional<Float>& v) {
    if (!v) return;
    if (dtype == DTYPE_REAL) p->settings.SetFloat(setting, ShownToStored(unit, *v));
    else p->settings.SetInt32(setting, static_cast<Int32>(std::clamp(*v, -2147483648.0, 2147483647.0)));
  };
  put(DESC_MIN, min);
  put(DESC_MAX, max);
  put(DESC_STEP, step);
  if (dtype == DTYPE_REAL) p->settings.SetInt32(DESC_UNIT, unit);
  // A cycle always gets a DESC_CYCLE container, even with no entries.
  if (cycle) p->settings.SetContainer(DESC_CYCLE, entries);
  return true;
}

// Each line is either "end", closing the innermost open group, or an id, a type, an optional name
// and attributes. A parameter joins the innermost open group; a group is pushed only after that,
// so it belongs to its enclosing group. out is written only on success.
bool ParseDescription(std::string_view text, const headless::Symbols& symbols, std::vector<Parameter>* out,
                      std::string* error) {
  std::vector<Parameter> parameters;
  std::vector<std::pair<Int32, int>> groups;  // open groups: id, line
  std::unordered_set<Int32> ids;
  std::vector<Token> tokens;
  std::string problem;
  headless::TokenLines lines(text);
  auto fail = [&](const std::string& what) { return headless::FailAtLine(lines.Number(), what, error); };
  while (lines.Next(&tokens, error)) {
    if (!tokens[0].quoted && tokens[0].text == "end") {
      if (tokens.size() != 1 || groups.empty()) return fail(groups.empty() ? "'end' without a group" : "'end' stands alone");
      groups.pop_back();
      continue;
    }
    Int32 id = 0;
    if (!headless::ParseId(tokens[0], symbols, &id)) return fail("unknown id '" + tokens[0].text + "'");
    if (tokens.size() < 2) return fail("a parameter needs a type");
    Parameter p;
    if (!ReadParameter(tokens, symbols, id, &p, &problem)) return fail(problem);
    // A nonzero id given twice fails; id 0 may repeat.
    if (id != 0 && !ids.insert(id).second) return fail("parameter " + std::to_string(id) + " given twice");
    if (!groups.empty()) p.group = DescID(DescLevel(groups.back().first, DTYPE_GROUP, 0));
    if (p.id[0].dtype == DTYPE_GROUP) groups.emplace_back(id, lines.Number());
    parameters.push_back(std::move(p));
  }
  // Next stops both at the end and on a bad line; Failed tells them apart, and error is already
  // set.
  if (lines.Failed()) return false;
  // An unclosed group is reported at the line that opened it.
  if (!groups.empty()) return headless::FailAtLine(groups.back().second, "group without 'end'", error);
  *out = std::move(parameters);
  return true;
}

// A description name that stays inside the description folder.
bool IsPlainFileName(const std::string& name) {
  // The three-character string constructor keeps the NUL in the set of refused characters; a plain
  // literal would end before it.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

// The file is res/description/<name>.res in the module's folder, with ids from res/c4d_symbols.h.
// Every failure returns false and leaves parameters_ unchanged; an empty name fails without a
// note.
Bool Description::LoadDescription(Int32 type) {
  headless::Host* host = headless::Host::CurrentOrNull();
  headless::PluginRecord* record = host ? headless::FindPluginRecord(host->state(), type, PLUGINTYPE::ANY) : nullptr;
  if (!record || !record->module) return false;
  const std::string name = record->description.ToUtf8();
  if (!IsPlainFileName(name)) {
    if (!name.empty()) headless::Note("description of " + std::to_string(type) + ": '" + name + "' is no file name");
    return false;
  }
  const std::string res = record->module->folder + "/res/";
  const std::string path = res + "description/" + name + ".res";
  std::string text, error;
  if (!headless::ReadWholeFile(path, text)) {
    headless::Note("description of " + std::to_string(type) + ": no file " + path);
    return false;
  }
  std::vector<Parameter> parameters;
  if (!ParseDescription(text, headless::ReadSymbolsFile(res + "c4d_symbols.h"), &parameters, &error)) {
    headless::Note(path + ": " + error);
    return false;
  }
  parameters_ = std::move(parameters);
  return true;
}

// An existing id gets new settings and group in place; an unknown one is appended. An id without
// levels is refused.
Bool Description::SetParameter(const DescID& id, const BaseContainer& settings, const DescID& groupId) {
  if (id.GetDepth() == 0) return false;
  const auto it = std::find_if(parameters_.begin(), parameters_.end(), [&](const Parameter& p) { return p.id == id; });
  if (it != parameters_.end()) {
    it->settings = settings;
    it->group = groupId;
  } else {
    parameters_.push_back({id, settings, groupId});
  }
  return true;
}

const Description::Parameter* Description::FindParameter(Int32 id) const {
  // Only the first level's id is compared; the first match wins.
  for (const Parameter& p : parameters_)
    if (p.id[0].id == id) return &p;
  return nullptr;
}

BaseContainer GetCustomDataTypeDefault(Int32 type) {
  BaseContainer settings(type);
  settings.SetString(DESC_NAME, String(""));
  settings.SetString(DESC_SHORT_NAME, String(""));
  return settings;
}

namespace headless {
namespace {

// Groups before what they hold; a parameter whose group is no group here goes to the top.
void PlaceInTree(const std::vector<Parameter>& params, std::vector<std::pair<const Parameter*, Int32>>* order) {
  // groupIndex keeps the first group of each id. A parameter naming itself as its group goes to
  // the top.
  std::unordered_map<Int32, size_t> groupIndex;
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].id[0].dtype == DTYPE_GROUP) groupIndex.emplace(params[i].id[0].id, i);
  std::unordered_map<Int32, std::vector<size_t>> members;  // by group id; 0 = top
  std::vector<size_t> top;
  for (size_t i = 0; i < params.size(); ++i) {
    const DescID& g = params[i].group;
    const bool inGroup = g.GetDepth() > 0 && g[0].id != params[i].id[0].id && groupIndex.count(g[0].id);
    (inGroup ? members[g[0].id] : top).push_back(i);
  }
  std::vector<bool> placed(params.size(), false);
  const auto walk = [&](auto&& self, const std::vector<size_t>& items, Int32 depth) -> void {
    for (size_t i : items) {
      // placed stops a parameter from being shown twice and ends walks through groups that hold
      // each other.
      if (placed[i]) continue;
      placed[i] = true;
      order->emplace_back(&params[i], depth);
      if (params[i].id[0].dtype == DTYPE_GROUP)
        if (const auto m = members.find(params[i].id[0].id); m != members.end()) self(self, m->second, depth + 1);
    }
  };
  walk(walk, top, 0);
  // Groups that hold each other in a ring are reached from nowhere; show them at the top.
  for (size_t i = 0; i < params.size(); ++i)
    if (!placed[i]) walk(walk, {i}, 0);
}

bool Wanted(const DescID& id, const DescID* single) {
  // Without single everything is wanted; otherwise an id is kept when either it or single is part
  // of the other.
  return !single || id.IsPartOf(*single, nullptr) || single->IsPartOf(id, nullptr);
}

std::string TypeWord(const PanelParameter& p) {
  // A cycle is stored as DTYPE_LONG, so only its DESC_CYCLE container marks it; a type not in
  // kTypes is shown by number.
  if (p.dtype == DTYPE_LONG && p.settings.GetType(DESC_CYCLE) == DA_CONTAINER) return "cycle";
  for (const TypeName& t : kTypes)
    if (t.dtype == p.dtype) return t.word;
  return "type " + std::to_string(p.dtype);
}

std::string ValueText(const PanelParameter& p) {
  const GeData& v = p.value;
  // An empty value gives no text, so the panel line gets no " = ".
  if (v.IsEmpty()) return std::string();
  switch (p.dtype) {
    case DTYPE_BOOL: return v.GetInt32() ? "on" : "off";
    case DTYPE_LONG: {
      std::string text = std::to_string(v.GetInt32());
      // A cycle adds its entry's quoted text when the value names an entry.
      if (const BaseContainer* entries = p.settings.GetContainerInstance(DESC_CYCLE))
        if (entries->GetDataPointer(v.GetInt32())) text += " \"" + entries->GetString(v.GetInt32()).ToUtf8() + "\"";
      return text;
    }
    case DTYPE_REAL: {
      const Int32 unit = p.settings.GetInt32(DESC_UNIT, DESC_UNIT_REAL);
      // Reals are converted back to their shown unit with its sign. Example: a stored 1.5708 with
      // unit degree shows about 90°.
      return FormatShown(StoredToShown(unit, v.GetFloat())) +
             (unit == DESC_UNIT_DEGREE ? "\u00b0" : unit == DESC_UNIT_PERCENT ? "%" : "");
    }
    case DTYPE_VECTOR: {
      const Vector& c = v.GetVector();
      return "(" + FormatShown(c.x) + ", " + FormatShown(c.y) + ", " + FormatShown(c.z) + ")";
    }
    case DTYPE_STRING: return "\"" + v.GetString().ToUtf8() + "\"";
    case DTYPE_FILENAME: return "\"" + v.GetFilename().GetString().ToUtf8() + "\"";
    default: return std::string();
  }
}

// Groups, separators and static text hold no value, so nothing is read from the node for them.
bool HasValue(Int32 dtype) { return dtype != DTYPE_GROUP && dtype != DTYPE_SEPARATOR && dtype != DTYPE_STATICTEXT; }

}  // namespace

bool BuildAttributePanel(BaseList2D* node, std::vector<PanelParameter>* panel, const DescID* single) {
  panel->clear();
  Host* host = Host::CurrentOrNull();
  if (!node || !host) return false;
  State& s = host->state();
  PluginRecord* record = FindPluginRecord(s, node->GetType(), PLUGINTYPE::ANY);
  NodeData* data = node->GetNodeData();
  // The scope makes the node's module the calling module during GetDDescription and GetDEnabling;
  // without a plug-in record the current calling module stays.
  ModuleScope scope(s, record ? record->module : s.callingModule);

  Description description;
  if (single) description.SetSingleDescID(*single);
  DESCFLAGS_DESC flags = DESCFLAGS_DESC::NONE;
  // A failing GetDDescription leaves the panel empty and returns false; a node without node data
  // goes straight to the resource file.
  if (data && !data->GetDDescription(node, &description, flags)) return false;
  // A failed load is not an error here; the panel then holds only what GetDDescription added.
  if ((flags & DESCFLAGS_DESC::LOADED) == DESCFLAGS_DESC::NONE) description.LoadDescription(node->GetType());

  std::vector<std::pair<const Parameter*, Int32>> order;
  PlaceInTree(description.GetParameters(), &order);
  for (const auto& [p, depth] : order) {
    if (!Wanted(p->id, single)) continue;
    PanelParameter shown;
    shown.id = p->id[0].id;
    shown.dtype = p->id[0].dtype;
    shown.depth = depth;
    shown.name = p->settings.GetString(DESC_NAME);
    shown.settings = p->settings;
    if (HasValue(shown.dtype)) node->GetParameter(DescID(shown.id), shown.value);
    // Without node data every parameter is enabled.
    shown.enabled = !data || data->GetDEnabling(node, p->id, shown.value, 0, &p->settings);
    panel->push_back(std::move(shown));
  }
  return true;
}

std::string DescribeAttributePanel(const std::vector<PanelParameter>& panel) {
  std::string out;
  for (const PanelParameter& p : panel) {
    // Each line is indented two spaces per depth, then id, type word and quoted name, an optional
    // " = value" and " disabled". Example: a disabled bool at depth 1 that is on gives  12 bool
    // "Shadow" = on disabled.
    std::string line(static_cast<size_t>(p.depth) * 2, ' ');
    line += std::to_string(p.id) + " " + TypeWord(p) + " \"" + p.name.ToUtf8() + "\"";
    if (const std::string value = ValueText(p); !value.empty()) line += " = " + value;
    if (!p.enabled) line += " disabled";
    out += line + "\n";
  }
  return out;
}

}  // namespace headless
