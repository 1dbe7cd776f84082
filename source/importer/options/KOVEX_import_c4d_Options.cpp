/*
 * Checks the options table at build time and gives the three operations each caller applies row by
 * row: writing a row's default, storing its field in a container, and reading it back. Each
 * operation dispatches on the row's kind through OptionVisitor. SetDefaults, the preset save and
 * load, and the product tag loop over kOptions and call these for every row. Key and base come
 * from the caller, so one row can be kept under its preset id (base 0) or under its tag parameter
 * and drop-down base. A row that breaks the checks stops the build through a static_assert.
 */
#include "KOVEX_import_c4d_Options.h"

#include "KOVEX_import_c4d_Presets.h"

namespace {

// ---- build-time checks of the table --------------------------------------------------------

constexpr Bool IdsAreUnique() {
  // Compares every pair of rows. A tag id of 0 means the tag does not keep the option, so many
  // rows may share 0. Only nonzero tag ids must differ.
  for (const OptionSpec& a : kOptions)
    for (const OptionSpec& b : kOptions)
      if (&a != &b && (a.id == b.id || (a.tag.id != 0 && a.tag.id == b.tag.id))) return false;
  return true;
}
static_assert(IdsAreUnique(), "two options share an id or a product tag parameter");

// Each default is one of the option's values and a drop-down has entries. Only an option the
// tag keeps has a place on a new tag, and only a drop-down has a base there (which it needs).
constexpr Bool RowIsSound(const OptionSpec& o) {
  // A row the tag does not keep must not claim a place among a new tag's parameters.
  if (o.tag.id == 0 && o.tag.newTagPlace != NOT_ON_NEW_TAG) return false;
  if (std::holds_alternative<ChoiceOption>(o.kind)) {
    const ChoiceOption& c = std::get<ChoiceOption>(o.kind);
    // For example, the projection row has count 9 and default 6, so it passes. A drop-down the tag
    // keeps also needs a nonzero base, since the tag holds base + entry.
    return c.field && c.count > 0 && c.def >= 0 && c.def < c.count && (o.tag.id == 0 || o.tag.base != 0);
  }
  // A base only has meaning for a drop-down, so every other kind must leave it at 0.
  if (o.tag.base != 0) return false;
  return std::visit(OptionVisitor{[](const NumberOption& n) {
                                    // For example, the phong angle default of 30 * DEGREE (about
                                    // 0.5236) lies within its range of 0 to pi, so the row passes.
                                    return n.field && n.range.min <= n.range.max && n.range.Holds(n.def);
                                  },
                                  [](const auto& k) -> Bool { return k.field; }},
                    o.kind);
}
constexpr Bool RowsAreSound() {
  for (const OptionSpec& o : kOptions)
    if (!RowIsSound(o)) return false;
  return true;
}
static_assert(RowsAreSound(), "an option's default, entries, limits or product tag entry do not fit together");

}  // namespace

void SetOptionDefault(const OptionSpec& o, cParameters& to) {
  // Text and path defaults are held as const char*, so they are turned into String or Filename
  // here. Flag, choice and number defaults are assigned as they are.
  std::visit(OptionVisitor{[&](const TextOption& k) { to.*k.field = String(k.def); },
                           [&](const PathOption& k) { to.*k.field = Filename(k.def); },
                           [&](const auto& k) { to.*k.field = k.def; }},
             o.kind);
}

void StoreOption(const OptionSpec& o, const cParameters& from, BaseContainer& bc, Int32 key, Int32 base) {
  std::visit(OptionVisitor{[&](const FlagOption& k) { bc.SetBool(key, from.*k.field); },
                           [&](const ChoiceOption& k) { bc.SetInt32(key, base + from.*k.field); },
                           [&](const NumberOption& k) { bc.SetFloat(key, from.*k.field); },
                           [&](const TextOption& k) { bc.SetString(key, from.*k.field); },
                           [&](const PathOption& k) { bc.SetFilename(key, from.*k.field); }},
             o.kind);
}

void LoadOption(const OptionSpec& o, const BaseContainer& bc, Int32 key, cParameters& to, Int32 base) {
  std::visit(OptionVisitor{[&](const FlagOption& k) { to.*k.field = ReadStoredBool(bc, key, k.def); },
                           [&](const ChoiceOption& k) {
                             // ReadStoredChoice subtracts the base again. An entry outside 0 to
                             // count - 1 falls back to the row's default.
                             to.*k.field = ReadStoredChoice(bc, key, k.count, k.def, base);
                           },
                           [&](const NumberOption& k) { to.*k.field = ReadStoredFloat(bc, key, k.def, k.range); },
                           [&](const TextOption& k) { to.*k.field = ReadStoredString(bc, key, String(k.def)); },
                           [&](const PathOption& k) { to.*k.field = ReadStoredFilename(bc, key, Filename(k.def)); }},
             o.kind);
}
