#pragma once
// The noise model of a simulated task: its name and six rates. Python sees it as a record with
// read-write fields; nothing in the client builds, sends or reads one yet.

#include <string>

namespace QTarnisOS {

struct TarnisNoiseParams {
    std::string noise_model;
    double single_gate_param = 0.0;
    double double_gate_param = 0.0;
    double single_p2 = 0.0;
    double double_p2 = 0.0;
    double single_pgate = 0.0;
    double double_pgate = 0.0;
};

}  // namespace QTarnisOS
