#pragma once
// The two halves of the zelqor3_core module: gates, then circuits, measurements and programs.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zelqor3_core {

void bind_gates(pybind11::module_& m);
void bind_programs(pybind11::module_& m);

// The one check of every qubit list the module builds from: no qubit twice among the targets
// and controls (ValueError naming the qubit).
void check_qubits_distinct(const std::string& name, const std::vector<std::size_t>& targets,
                           const std::vector<std::size_t>& controls);

}  // namespace zelqor3_core
