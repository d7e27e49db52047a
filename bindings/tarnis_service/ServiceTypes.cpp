#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "QTarnisOS/QTarnisTypes.h"
#include "QTarnisOS/TarnisNoiseParams.h"
#include "tarnis_service/Bindings.h"

namespace py = pybind11;
using QTarnisOS::ErrorCode;
using QTarnisOS::TarnisNoiseParams;

namespace tarnis_binding {

namespace {

// The record has no constructor, so an object of it made in Python (by __new__) holds raw,
// unconstructed memory: its fields are neither read nor written then.
TarnisNoiseParams& record(py::handle self) {
    if (!py::isinstance<TarnisNoiseParams>(self)) throw py::type_error("not a TarnisNoiseParams object");
    if (!constructed(self, typeid(TarnisNoiseParams))) {
        throw std::runtime_error("the TarnisNoiseParams object was never constructed (the record has no constructor)");
    }
    return self.cast<TarnisNoiseParams&>();
}

template <typename T>
void field(py::class_<TarnisNoiseParams>& cls, const char* name, T TarnisNoiseParams::*member) {
    cls.def_property(
        name, [member](py::handle self) -> T { return record(self).*member; },
        [member](py::handle self, const T& value) { record(self).*member = value; });
}

}  // namespace

void bind_service_types(py::module_& m) {
    // No constructor on purpose: the record only describes what a noise-model task would carry.
    py::class_<TarnisNoiseParams> params(m, "TarnisNoiseParams", "tranis noise simulate params");
    field(params, "noise_model", &TarnisNoiseParams::noise_model);
    field(params, "single_gate_param", &TarnisNoiseParams::single_gate_param);
    field(params, "double_gate_param", &TarnisNoiseParams::double_gate_param);
    field(params, "single_p2", &TarnisNoiseParams::single_p2);
    field(params, "double_p2", &TarnisNoiseParams::double_p2);
    field(params, "single_pgate", &TarnisNoiseParams::single_pgate);
    field(params, "double_pgate", &TarnisNoiseParams::double_pgate);

    // A scoped enum: pybind11 makes it neither arithmetic nor comparable with plain ints, and
    // accepts any 32-bit value, named or not (the service may send codes we do not know).
    py::enum_<ErrorCode> codes(m, "ErrorCode", "tranis error code");
    for (const auto& [name, code] : QTarnisOS::error_code_names()) codes.value(name, code);
    codes.export_values();
}

}  // namespace tarnis_binding
