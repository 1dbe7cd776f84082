/*
 * Holds the metres of each custom unit and builds the record's defaults from the options table,
 * with the two derived scales outside that table.
 */
#include "KOVEX_import_c4d_Parameters.h"

#include "KOVEX_import_c4d_Options.h"

namespace {

constexpr Float64 kUnitMetres[CUSTOM_UNIT_COUNT] = {
    1000.0,       // kilometre
    1.0,          // metre
    0.01,         // centimetre
    0.001,        // millimetre
    0.000001,     // micrometre
    0.000000001,  // nanometre
    1609.344,     // mile
    0.9144,       // yard
    0.3048,       // foot
    0.0254,       // inch
};

}  // namespace

Float64 CustomUnitMetres(Int32 unit) {
  // For a unit outside the table this gives 0.0, which CustomUnitLength turns into a length of 1.
  return unit >= 0 && unit < CUSTOM_UNIT_COUNT ? kUnitMetres[unit] : 0.0;
}

cParameters::cParameters() {
  SetDefaults();
}

Float64 cParameters::CustomUnitLength() const {
  const Float64 metres = CustomUnitMetres(customUnit);
  // For example, customUnitValue 2.5 with unit 2 (centimetre) gives 2.5 * 0.01 = 0.025.
  return metres > 0.0 ? customUnitValue * metres : 1.0;
}

void cParameters::SetDefaults() {
  for (const OptionSpec& o : kOptions) SetOptionDefault(o, *this);
  // These two scales have no rows in the options table, so they are reset here.
  effectiveScale = 1.0;
  unitScale = 1.0;
}
