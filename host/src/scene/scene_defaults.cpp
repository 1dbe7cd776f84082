// Values of parameters an element answers before anything was written to them, by element kind.
#include <vector>

#include "core/state.h"

namespace headless {

namespace {
struct ParameterDefault {
  Int32 elementType;
  Int32 parameterId;
  GeData value;
};

const std::vector<ParameterDefault>& Defaults() {
  static const std::vector<ParameterDefault> table = {
      {Olight, 90002, GeData(Int32{0})},  // light type: omni
      {Olight, 90042, GeData(Int32{0})},  // photometric (IES) data off
      {Ocamera, 500, GeData(Float{36.0})},  // focal length in mm
  };
  return table;
}
}  // namespace

const GeData* FindParameterDefault(Int32 elementType, Int32 parameterId) {
  for (const ParameterDefault& d : Defaults())
    if (d.elementType == elementType && d.parameterId == parameterId) return &d.value;
  return nullptr;
}

}  // namespace headless
