#pragma once
// The two halves of the zelqor3_core module: gates, then circuits, measurements and programs.

#include <pybind11/pybind11.h>

namespace zelqor3_core {

void bind_gates(pybind11::module_& m);
void bind_programs(pybind11::module_& m);

}  // namespace zelqor3_core
