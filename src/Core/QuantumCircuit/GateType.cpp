#include "Core/QuantumCircuit/GateType.h"

#include <stdexcept>

namespace Zelqor3 {

const std::string& gate_type_name(int gate_type) {
    auto row = gate_type_to_name.find(gate_type);
    if (row == gate_type_to_name.end()) {
        // Callers and tests match on the text of the checked map lookup the framework was built with.
        throw std::out_of_range("invalid map<K, T> key");
    }
    return row->second;
}

}  // namespace Zelqor3
