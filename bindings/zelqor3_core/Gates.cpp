#include <algorithm>
#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/complex.h>
#include <pybind11/eigen.h>
#include <pybind11/stl.h>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "zelqor3_core/Bindings.h"

namespace py = pybind11;
using Zelqor3::QGate;

namespace zelqor3_core {

namespace {

int gate_type_of(const std::string& name) {
    const auto found = Zelqor3::gate_name_to_type.find(name);
    if (found == Zelqor3::gate_name_to_type.end() || found->second == Zelqor3::ORACLE ||
        found->second >= Zelqor3::BARRIER || found->second <= Zelqor3::GATE_UNDEFINED) {
        throw py::value_error("unknown gate '" + name + "' (use oracle() for a matrix gate)");
    }
    return found->second;
}

// The gate table knows each type's matrix; a gate whose qubits or angles do not fit it would
// only fail later, on the service, so it is refused here.
void check_shape(const QGate& gate) {
    Eigen::MatrixXcd matrix;
    try {
        matrix = gate.matrix_not_expanded();
    } catch (const std::exception& error) {
        throw py::value_error(gate.m_name + ": wrong number of angles (" + error.what() + ")");
    }
    const auto targets = gate.m_target_qubits.size();
    if (targets >= 16 || matrix.rows() != (Eigen::Index{1} << targets)) {
        throw py::value_error(gate.m_name + ": wrong number of target qubits (" + std::to_string(targets) + ")");
    }
}

QGate make_gate(const std::string& name, std::vector<std::size_t> targets, const std::vector<double>& angles,
                std::vector<std::size_t> controls, bool dagger) {
    std::vector<std::size_t> all = targets;
    all.insert(all.end(), controls.begin(), controls.end());
    std::sort(all.begin(), all.end());
    if (std::adjacent_find(all.begin(), all.end()) != all.end()) {
        throw py::value_error(name + ": a qubit appears twice among the targets and controls");
    }
    QGate gate =
        Zelqor3::QGateImplementation::implement(gate_type_of(name), std::move(targets), std::move(controls), angles);
    check_shape(gate);
    gate.set_dagger(dagger);
    return gate;
}

std::string list_text(const std::vector<std::size_t>& values) {
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < values.size(); ++i) out << (i ? ", " : "") << values[i];
    out << ']';
    return out.str();
}

std::string gate_repr(const QGate& gate) {
    std::ostringstream out;
    out << "<QGate " << gate.m_name << " targets=" << list_text(gate.m_target_qubits);
    if (!gate.m_control_qubits.empty()) out << " controls=" << list_text(gate.m_control_qubits);
    if (!gate.m_parameters.empty()) {
        out << " angles=[";
        for (std::size_t i = 0; i < gate.m_parameters.size(); ++i) {
            out << (i ? ", " : "") << gate.m_parameters[i];
        }
        out << ']';
    }
    if (gate.m_dagger) out << " dagger";
    out << '>';
    return out.str();
}

}  // namespace

void bind_gates(py::module_& m) {
    py::class_<QGate>(m, "QGate", "One quantum gate: a value; dagger() and control() return new gates.")
        .def_property_readonly("name", [](const QGate& g) { return g.m_name; })
        .def_property_readonly("gate_type", &QGate::gate_type)
        .def_property_readonly("targets", &QGate::target_qubits)
        .def_property_readonly("controls", &QGate::control_qubits)
        .def_property_readonly("angles", &QGate::parameters)
        .def_property_readonly("is_dagger", &QGate::is_dagger)
        .def("dagger", &QGate::dagger, "The inverse gate, as a new gate.")
        .def("control", py::overload_cast<const std::vector<std::size_t>&>(&QGate::control, py::const_),
             py::arg("controls"), "A new gate with these control qubits.")
        .def("matrix", &QGate::matrix, py::arg("expanded") = true,
             "The unitary; expanded: with controls and dagger, lowest qubit least significant.")
        .def("__repr__", &gate_repr);

    m.def("gate", &make_gate, py::arg("name"), py::arg("targets"), py::arg("angles") = std::vector<double>{},
          py::arg("controls") = std::vector<std::size_t>{}, py::arg("dagger") = false,
          "A gate of the gate table by name (\"H\", \"CNOT\", \"RX\", ...) on the target qubits\n"
          "(a list; two-qubit gates list both), with its angles, control qubits and dagger.");
    m.def(
        "gate",
        [](const std::string& name, std::size_t target, const std::vector<double>& angles,
           std::vector<std::size_t> controls,
           bool dagger) { return make_gate(name, {target}, angles, std::move(controls), dagger); },
        py::arg("name"), py::arg("target"), py::arg("angles") = std::vector<double>{},
        py::arg("controls") = std::vector<std::size_t>{}, py::arg("dagger") = false,
        "A one-qubit gate of the gate table on one target qubit.");
    m.def(
        "oracle",
        [](const Eigen::MatrixXcd& matrix, const std::vector<std::size_t>& qubits) {
            try {
                return Zelqor3::make_gate_oracle(qubits, matrix);
            } catch (const std::runtime_error& error) {
                throw py::value_error(error.what());
            }
        },
        py::arg("matrix"), py::arg("qubits"), "An ORACLE gate: a 2^n by 2^n unitary (a numpy array) on n qubits.");
    m.attr("GATE_NAMES") = [] {
        py::list names;
        for (const auto& [type, name] : Zelqor3::gate_type_to_name) {
            if (type > Zelqor3::GATE_UNDEFINED && type != Zelqor3::ORACLE && type < Zelqor3::BARRIER) {
                names.append(name);
            }
        }
        return names;
    }();
}

}  // namespace zelqor3_core
