#include <cstdint>

#include "QTarnisOS/QTarnisTypes.h"
#include "QTarnisOS/TarnisNoiseParams.h"
#include "Unconstructed.h"
#include "tarnis_service/Bindings.h"

namespace py = pybind11;
using QTarnisOS::ErrorCode;
using QTarnisOS::TarnisNoiseParams;

namespace tarnis_binding {

void bind_service_types(py::module_& m) {
    // No constructor on purpose: the record only describes what a noise-model task would carry.
    py::class_<TarnisNoiseParams> params(m, "TarnisNoiseParams", "tranis noise simulate params");
    params.def_readwrite("noise_model", &TarnisNoiseParams::noise_model)
        .def_readwrite("single_gate_param", &TarnisNoiseParams::single_gate_param)
        .def_readwrite("double_gate_param", &TarnisNoiseParams::double_gate_param)
        .def_readwrite("single_p2", &TarnisNoiseParams::single_p2)
        .def_readwrite("double_p2", &TarnisNoiseParams::double_p2)
        .def_readwrite("single_pgate", &TarnisNoiseParams::single_pgate)
        .def_readwrite("double_pgate", &TarnisNoiseParams::double_pgate);
    // So the only objects of it that Python can make come from __new__ and hold raw memory: their
    // fields are neither read nor written.
    binding_guard::guard_class(params);

    // A scoped enum: pybind11 makes it neither arithmetic nor comparable with plain ints, and
    // accepts any 32-bit value, named or not (the service may send codes we do not know).
    py::enum_<ErrorCode> codes(m, "ErrorCode", "tranis error code");
    for (const auto& [name, code] : QTarnisOS::error_code_names()) codes.value(name, code);
    codes.export_values();
}

}  // namespace tarnis_binding
