// Reading dialog layout resources: the line tokenizer and the layout format documented in
// host/dialog.h.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "ui/dialog_internal.h"

namespace headless {
namespace {

// Only used to pick the error message for an unresolved gadget id: a name such as IDC_NAME reads
// as an unknown symbol, while 12x or a lone - reads as a bad id.
bool IsIdentifier(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); });
}

// Succeeds only when the whole text is one integer: from_chars takes no leading '+' or space, and
// the ptr == end test rejects trailing characters, so "12px" fails.
bool ParseInt64(std::string_view text, Int64* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

// Linear search with exact, case-sensitive matching, so "Checkbox" gives no kind.
std::optional<GadgetKind> KindOf(std::string_view word) {
  static const std::pair<std::string_view, GadgetKind> kKinds[] = {
      {"checkbox", GadgetKind::CheckBox}, {"radio", GadgetKind::Radio},       {"number", GadgetKind::Number},
      {"text", GadgetKind::Text},         {"edit", GadgetKind::Edit},         {"filename", GadgetKind::Filename},
      {"combo", GadgetKind::ComboBox},    {"popup", GadgetKind::Popup},       {"button", GadgetKind::Button},
      {"userarea", GadgetKind::UserArea}, {"listview", GadgetKind::ListView}, {"treeview", GadgetKind::TreeView},
      {"hyperlink", GadgetKind::HyperLink}, {"group", GadgetKind::Group},     {"separator", GadgetKind::Separator},
  };
  for (const auto& [name, kind] : kKinds)
    if (name == word) return kind;
  return std::nullopt;
}

std::optional<FORMAT> FormatOf(std::string_view word) {
  if (word == "real") return FORMAT_FLOAT;
  if (word == "int") return FORMAT_INT;
  if (word == "percent") return FORMAT_PERCENT;
  if (word == "degree") return FORMAT_DEGREE;
  if (word == "meter") return FORMAT_METER;
  return std::nullopt;
}

// Only combos and popups take 'child' entries, and only user areas and tree views (below) take
// 'width' and 'height'.
bool HasChildren(GadgetKind k) { return k == GadgetKind::ComboBox || k == GadgetKind::Popup; }
bool HasSize(GadgetKind k) { return k == GadgetKind::UserArea || k == GadgetKind::TreeView; }

// Reads one gadget line (after its id); false with the problem in *error.
class GadgetReader {
 public:
  // Holds references to the caller's tokens, symbols and gadget, so it must not outlive them;
  // valueToken_ later points into tokens_.
  GadgetReader(const std::vector<Token>& tokens, const Symbols& symbols, Gadget& g)
      : tokens_(tokens), symbols_(symbols), g_(g) {}

  bool Read(std::string* error) {
    // Tokens 0 and 1 are the id and the kind, already checked by ParseDialogLayout; an optional
    // quoted label may follow directly after them.
    size_t i = 2;
    if (i < tokens_.size() && tokens_[i].quoted) g_.label = String(std::string_view(tokens_[i++].text));
    while (i < tokens_.size()) {
      const Token& key = tokens_[i];
      if (key.quoted) return Fail(error, "a text where an attribute was expected: \"" + key.text + "\"");
      if (key.text == "disabled") {
        g_.enabled = false;
        ++i;
        continue;
      }
      // 'child' takes two values (id and text), 'disabled' none, every other key one; e.g. 'child'
      // at i=4 needs tokens 5 and 6, so the size must be above 6.
      const size_t need = key.text == "child" ? 2 : 1;
      if (i + need >= tokens_.size()) return Fail(error, "'" + key.text + "' needs a value");
      // Attribute gets a pointer to the first value; 'child' also reads v[1], which the size check
      // above guarantees exists.
      if (!Attribute(key.text, &tokens_[i + 1], error)) return false;
      i += need + 1;
    }
    return Finish(error);
  }

 private:
  bool Fail(std::string* error, const std::string& problem) {
    *error = problem;
    return false;
  }

  bool Attribute(const std::string& key, const Token* v, std::string* error) {
    const GadgetKind k = g_.kind;
    // 'value' is only remembered here; Finish interprets it by kind, so it may stand before or
    // after min, max, unit or child. A repeated attribute overwrites the earlier one, except
    // 'child', which appends.
    if (key == "value") {
      valueToken_ = v;
      return true;
    }
    if (key == "min" || key == "max" || key == "step") {
      if (k != GadgetKind::Number) return Fail(error, "'" + key + "' only belongs to a number");
      Float f = 0;
      if (!ParseFloat(v->text, &f)) return Fail(error, "'" + v->text + "' is no number");
      (key == "min" ? g_.min : key == "max" ? g_.max : g_.step) = f;
      return true;
    }
    if (key == "unit") {
      const std::optional<FORMAT> format = FormatOf(v->text);
      if (k != GadgetKind::Number) return Fail(error, "'unit' only belongs to a number");
      if (!format) return Fail(error, "unknown unit '" + v->text + "' (real, int, percent, degree, meter)");
      g_.format = *format;
      return true;
    }
    // Children keep their order in the file; the first one becomes the default selection in
    // Finish.
    if (key == "child") {
      if (!HasChildren(k)) return Fail(error, "'child' only belongs to a combo or popup");
      GadgetChild child;
      if (!ParseId(v[0], symbols_, &child.id)) return Fail(error, "bad child id '" + v[0].text + "'");
      if (!v[1].quoted) return Fail(error, "a child needs a quoted text");
      child.text = String(std::string_view(v[1].text));
      g_.children.push_back(std::move(child));
      return true;
    }
    if (key == "link") {
      if (k != GadgetKind::HyperLink) return Fail(error, "'link' only belongs to a hyperlink");
      g_.link = String(std::string_view(v->text));
      return true;
    }
    if (key == "role") {
      if (k != GadgetKind::Button) return Fail(error, "'role' only belongs to a button");
      if (v->text == "ok") g_.role = Gadget::Role::Ok;
      else if (v->text == "cancel") g_.role = Gadget::Role::Cancel;
      else return Fail(error, "unknown role '" + v->text + "' (ok, cancel)");
      return true;
    }
    if (key == "width" || key == "height") {
      Int64 n = 0;
      if (!HasSize(k)) return Fail(error, "'" + key + "' only belongs to a user area or tree view");
      // Sizes must be whole numbers from 0 to 100000 inclusive, so the cast to Int32 cannot
      // overflow.
      if (!ParseInt64(v->text, &n) || n < 0 || n > 100000) return Fail(error, "bad size '" + v->text + "'");
      (key == "width" ? g_.width : g_.height) = static_cast<Int32>(n);
      return true;
    }
    return Fail(error, "unknown attribute '" + key + "'");
  }

  // Turns the remembered value token into the gadget's value once every attribute is known; kinds
  // that do not return inside the switch reject any 'value'.
  bool Finish(std::string* error) {
    switch (g_.kind) {
      case GadgetKind::CheckBox:
      case GadgetKind::Radio: {
        bool on = false;
        // Accepts the case-insensitive words of ParseOnOff; without a value the box starts off
        // (0).
        if (valueToken_ && !ParseOnOff(valueToken_->text, &on)) return Fail(error, "'" + valueToken_->text + "' is not on or off");
        g_.value = GeData(static_cast<Int32>(on ? 1 : 0));
        return true;
      }
      case GadgetKind::Number: return FinishNumber(error);
      case GadgetKind::ComboBox:
      case GadgetKind::Popup: {
        // The selection defaults to the first child's id, or 0 when there are none; an explicit
        // value may be any id or symbol and is not checked against the children.
        Int32 child = g_.children.empty() ? 0 : g_.children.front().id;
        if (valueToken_ && !ParseId(*valueToken_, symbols_, &child)) return Fail(error, "bad child id '" + valueToken_->text + "'");
        g_.value = GeData(child);
        return true;
      }
      case GadgetKind::Text:
      case GadgetKind::HyperLink:
        // Their label is the text they show.
        g_.value = valueToken_ ? GeData(String(std::string_view(valueToken_->text))) : GeData(g_.label);
        return true;
      case GadgetKind::Edit:
        // Without a value an edit field starts empty.
        g_.value = GeData(String(std::string_view(valueToken_ ? valueToken_->text : std::string())));
        return true;
      case GadgetKind::Filename:
        g_.value = GeData(Filename(String(std::string_view(valueToken_ ? valueToken_->text : std::string()))));
        return true;
      case GadgetKind::Button:
        // A button without 'role' takes one from its id, IDC_OK or IDC_CANCEL; it then reaches the
        // check below, so a button with 'value' fails.
        if (g_.role == Gadget::Role::None && g_.id == IDC_OK) g_.role = Gadget::Role::Ok;
        if (g_.role == Gadget::Role::None && g_.id == IDC_CANCEL) g_.role = Gadget::Role::Cancel;
        break;
      default: break;
    }
    if (valueToken_) return Fail(error, std::string("a ") + GadgetKindName(g_.kind) + " has no value");
    return true;
  }

  // Runs after every attribute, so 'unit' applies to min, max and step whatever their order on the
  // line.
  bool FinishNumber(std::string* error) {
    // The resource gives limits and value in the unit shown.
    g_.min = FromShown(g_, g_.min);
    g_.max = FromShown(g_, g_.max);
    g_.step = FromShown(g_, g_.step);
    // Compared after conversion, in the stored unit.
    if (g_.min > g_.max) return Fail(error, "min above max");
    Float shown = 0.0;
    // Without a value the shown value is 0, which is converted and passed to KeepInLimits like a
    // given one.
    if (valueToken_ && !ParseFloat(valueToken_->text, &shown)) return Fail(error, "'" + valueToken_->text + "' is no number");
    g_.value = GeData(KeepInLimits(g_, FromShown(g_, shown)));
    return true;
  }

  const std::vector<Token>& tokens_;
  const Symbols& symbols_;
  Gadget& g_;
  const Token* valueToken_ = nullptr;
};

}  // namespace

// Splits a line into words and quoted texts; a '#' at the start of a token ends the line, but
// inside a word (a#b) or a text it is kept. Each call clears *tokens first.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
  tokens->clear();
  size_t i = 0;
  while (true) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i == line.size() || line[i] == '#') return true;
    Token t;
    if (line[i] != '"') {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '"') t.text += line[i++];
      tokens->push_back(std::move(t));
      continue;
    }
    t.quoted = true;
    for (++i;; ++i) {
      if (i == line.size()) {
        *error = "a text without its closing quote";
        return false;
      }
      if (line[i] == '"') break;
      if (line[i] != '\\') {
        t.text += line[i];
        continue;
      }
      // A backslash at the very end of the line gives '\0', which falls to the unknown-escape
      // error.
      const char c = ++i < line.size() ? line[i] : '\0';
      switch (c) {
        case '"': t.text += '"'; break;
        case '\\': t.text += '\\'; break;
        case 'n': t.text += '\n'; break;
        case 't': t.text += '\t'; break;
        default:
          *error = "unknown escape in a text";
          return false;
      }
    }
    // Skips the closing quote; anything right after it starts a new token.
    ++i;
    tokens->push_back(std::move(t));
  }
}

TokenLines::TokenLines(std::string_view text) : rest_(text) {
  // Drops this three-byte prefix when the text starts with it, so it does not become part of the
  // first token.
  if (rest_.starts_with("\xEF\xBB\xBF")) rest_.remove_prefix(3);
}

// Returns the tokens of the next line that has any, skipping blank and comment-only lines; number_
// counts every consumed line, so Number() is the line of the returned tokens. After a tokenizing
// error this and every later call return false, and failed_ tells that apart from the end of the
// text.
bool TokenLines::Next(std::vector<Token>* tokens, std::string* error) {
  tokens->clear();
  while (!failed_ && !rest_.empty()) {
    ++number_;
    const size_t end = rest_.find('\n');
    const std::string_view line = rest_.substr(0, end);
    // A last line without a newline is still read; a trailing newline leaves rest_ empty, so no
    // extra empty line is counted.
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    std::string problem;
    if (!Tokenize(line, tokens, &problem)) {
      failed_ = true;
      return FailAtLine(number_, problem, error);
    }
    if (!tokens->empty()) return true;
  }
  return false;
}

bool FailAtLine(int number, const std::string& what, std::string* error) {
  *error = "line " + std::to_string(number) + ": " + what;
  return false;
}

// Numbers are tried first, so a symbol spelled like a number is never looked up; values outside
// the Int32 range fail rather than wrap, and quoted tokens never name an id.
bool ParseId(const Token& token, const Symbols& symbols, Int32* id) {
  if (token.quoted) return false;
  Int64 n = 0;
  if (ParseInt64(token.text, &n)) {
    if (n < INT32_MIN || n > INT32_MAX) return false;
    *id = static_cast<Int32>(n);
    return true;
  }
  const auto it = symbols.find(token.text);
  if (it == symbols.end()) return false;
  *id = it->second;
  return true;
}

bool ParseFloat(std::string_view text, Float* value) {
  // from_chars rejects a leading '+', so one is stripped: "+1.5" parses, "++1" does not. isfinite
  // rejects "inf" and "nan", which from_chars accepts.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end && std::isfinite(*value);
}

bool ParseOnOff(std::string_view text, bool* on) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The text is lower-cased first, so "ON", "Yes" and "TRUE" are accepted too.
  if (lower == "1" || lower == "on" || lower == "true" || lower == "yes") return *on = true, true;
  if (lower == "0" || lower == "off" || lower == "false" || lower == "no") return *on = false, true;
  return false;
}

// Builds into a local layout and moves it into *layout only on success, so on any failure *layout
// is left untouched and *error holds "line N: ...".
bool ParseDialogLayout(std::string_view text, const Symbols& symbols, DialogLayout* layout, std::string* error) {
  DialogLayout out;
  // Stack of open groups; the innermost one is the parent of each gadget read until its 'end'.
  std::vector<std::pair<Int, int>> groups;  // open groups: gadget index, line
  std::unordered_set<Int32> ids;
  std::vector<Token> tokens;
  std::string problem;
  TokenLines lines(text);
  auto fail = [&](const std::string& what) { return FailAtLine(lines.Number(), what, error); };
  while (lines.Next(&tokens, error)) {
    const Token& first = tokens[0];
    // 'title' and 'end' are keywords only when unquoted and first, so a symbol with either name
    // cannot serve as a gadget id.
    if (!first.quoted && first.text == "title") {
      if (tokens.size() != 2 || !tokens[1].quoted) return fail("title needs one quoted text");
      out.title = String(std::string_view(tokens[1].text));
      continue;
    }
    if (!first.quoted && first.text == "end") {
      if (tokens.size() != 1) return fail("'end' stands alone");
      if (groups.empty()) return fail("'end' without a group");
      groups.pop_back();
      continue;
    }
    Gadget g;
    if (!ParseId(first, symbols, &g.id))
      return fail(IsIdentifier(first.text) && !first.quoted ? "unknown symbol " + first.text : "bad gadget id '" + first.text + "'");
    const std::optional<GadgetKind> kind = tokens.size() > 1 && !tokens[1].quoted ? KindOf(tokens[1].text) : std::nullopt;
    if (!kind) return fail(tokens.size() > 1 ? "unknown gadget kind '" + tokens[1].text + "'" : "a gadget needs a kind");
    g.kind = *kind;
    // The parent is the index in out.gadgets of the innermost open group, -1 at top level; a group
    // gets its parent before it is pushed, so nested groups point to their enclosing group.
    g.parent = groups.empty() ? -1 : groups.back().first;
    if (!GadgetReader(tokens, symbols, g).Read(&problem)) return fail(problem);
    // Id 0 may repeat; any other id may occur only once. This runs after Read, so attribute errors
    // on the same line are reported first.
    if (g.id != 0 && !ids.insert(g.id).second) return fail("gadget " + std::to_string(g.id) + " given twice");
    // The index it records is the position the gadget takes when pushed on the next line.
    if (g.kind == GadgetKind::Group) groups.emplace_back(static_cast<Int>(out.gadgets.size()), lines.Number());
    out.gadgets.push_back(std::move(g));
  }
  // Next returned false either at the end of the text or after a tokenizing error, which already
  // wrote *error.
  if (lines.Failed()) return false;
  // An unclosed group is reported at the line of the innermost one still open.
  if (!groups.empty()) return FailAtLine(groups.back().second, "group without 'end'", error);
  *layout = std::move(out);
  return true;
}

}  // namespace headless
