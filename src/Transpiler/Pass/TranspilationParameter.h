#pragma once

#include <string>
#include <vector>

#include "Transpiler/Pass/TopologyGraph.h"

namespace Zelqor3 {

// The settings every pass receives, read only. The caller fills the topology completely (see TopologyGraph).
struct TranspilationParameter {
    // The chip's coupling graph: read by layout and routing.
    TopologyGraph topology;
    // Swap scoring of the routing: "decay", "lookahead", or any other text for the basic score.
    std::string routing_heuristic;
    // 0, 1 or 2, read by the optimisation pass.
    int optimization_level = 0;
    // GateType codes to translate into; empty means no translation.
    std::vector<int> basic_gates;
};

}  // namespace Zelqor3
