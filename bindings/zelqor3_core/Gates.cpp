/*
 * Turns a gate name or a numpy matrix into a checked QGate for Python. A named gate is looked up
 * in the gate table, its qubits and angles are checked, the model builds it, and its matrix size
 * is compared with its target count before dagger is set. An oracle must hold numbers, be finite
 * and be unitary within a tolerance. Each refusal is raised as a Python ValueError that names the
 * gate, so a bad gate fails when it is built.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/complex.h>
#include <pybind11/eigen.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "Core/QuantumCircuit/GateType.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "zelqor3_core/Bindings.h"

namespace py = pybind11;
using Zelqor3::QGate;
using Qubits = std::vector<std::size_t>;

namespace zelqor3_core {

namespace {

// Gate types from BARRIER up carry no matrix: a program holds them as markers for the chip.
bool is_marker(int gate_type) { return gate_type >= Zelqor3::BARRIER; }

// Refuses names absent from the table, ORACLE (only oracle() can supply its matrix) and any type
// at or below GATE_UNDEFINED; the message points the caller to oracle().
int gate_type_of(const std::string& name) {
    const auto found = Zelqor3::gate_name_to_type.find(name);
    if (found == Zelqor3::gate_name_to_type.end() || found->second == Zelqor3::ORACLE ||
        found->second <= Zelqor3::GATE_UNDEFINED) {
        throw py::value_error("unknown gate '" + name + "' (use oracle() for a matrix gate)");
    }
    return found->second;
}

// The gate table knows each type's matrix and the angles its formula reads; a gate whose qubits
// or angles do not fit would only fail later, on the service, so it is refused here.
void check_shape(const QGate& gate) {
    const std::size_t targets = gate.m_target_qubits.size();
    // Markers have no matrix to compare with, so only their target count is checked.
    if (is_marker(gate.m_gate_type)) {
        // A barrier spans any qubits; the other markers stand on one qubit.
        const bool fits = gate.m_gate_type == Zelqor3::BARRIER ? targets >= 1 : targets == 1;
        if (!fits) {
            throw py::value_error(gate.m_name + ": wrong number of target qubits (" + std::to_string(targets) + ")");
        }
        return;
    }
    Eigen::MatrixXcd matrix;
    // matrix_not_expanded builds the bare unitary from the angles, without controls or dagger; any
    // std::exception thrown here is reported as an angle mismatch.
    try {
        matrix = gate.matrix_not_expanded();
    } catch (const std::exception& error) {
        throw py::value_error(gate.m_name + ": wrong number of angles (" + error.what() + ")");
    }
    // n targets need a matrix with 2^n rows: a 4 by 4 matrix fits exactly 2 targets, and 3 targets
    // would need 8 rows. The targets >= 16 test comes first, so the shift is only evaluated for
    // fewer than 16 targets.
    if (targets >= 16 || matrix.rows() != (Eigen::Index{1} << targets)) {
        throw py::value_error(gate.m_name + ": wrong number of target qubits (" + std::to_string(targets) + ")");
    }
}

}  // namespace

// Joining and sorting both lists puts a repeated qubit next to its twin, and adjacent_find reports
// the smallest one: targets [2, 0] and controls [2] sort to [0, 2, 2], so qubit 2 is named. Empty
// lists pass. The callers' lists are copied, so their order is kept.
void check_qubits_distinct(const std::string& name, const Qubits& targets, const Qubits& controls) {
    Qubits all = targets;
    all.insert(all.end(), controls.begin(), controls.end());
    std::sort(all.begin(), all.end());
    const auto twice = std::adjacent_find(all.begin(), all.end());
    if (twice != all.end()) {
        throw py::value_error(name + ": qubit " + std::to_string(*twice) +
                              " appears twice among the targets and controls");
    }
}

namespace {

// Markers take no angles, and every other type takes exactly gate_angle_count of them; two angles
// for a type that takes one fail with "takes 1, 2 given". NaN and infinity are refused even when
// the count is right.
void check_angles(const std::string& name, int gate_type, const std::vector<double>& angles) {
    const std::size_t takes = is_marker(gate_type) ? 0 : Zelqor3::gate_angle_count(gate_type);
    if (angles.size() != takes) {
        throw py::value_error(name + ": wrong number of angles (takes " + std::to_string(takes) + ", " +
                              std::to_string(angles.size()) + " given)");
    }
    for (double angle : angles) {
        if (!std::isfinite(angle)) throw py::value_error(name + ": angles must be finite numbers");
    }
}

// Name, qubits, angles and marker controls are checked before anything is built; check_shape needs
// the built gate, so it comes after implement. dagger is set only after the plain matrix has
// passed.
QGate make_gate(const std::string& name, Qubits targets, const std::vector<double>& angles, Qubits controls,
                bool dagger) {
    const int type = gate_type_of(name);
    check_qubits_distinct(name, targets, controls);
    check_angles(name, type, angles);
    if (!controls.empty() && is_marker(type)) {
        throw py::value_error("Gate " + name + " not support control.");
    }
    QGate gate = Zelqor3::QGateImplementation::implement(type, std::move(targets), std::move(controls), angles);
    check_shape(gate);
    gate.set_dagger(dagger);
    return gate;
}

// The controls must differ from each other and from the targets; a runtime_error from the model
// reaches Python as ValueError.
QGate control_gate(const QGate& gate, const Qubits& controls) {
    check_qubits_distinct(gate.m_name, gate.m_target_qubits, controls);
    try {
        return gate.control(controls);
    } catch (const std::runtime_error& error) {
        throw py::value_error(error.what());
    }
}

// How far U^dagger U may stray from the identity, entry by entry, for U to count as unitary:
// well above the rounding of a matrix computed in double precision, far below any real error.
constexpr double kUnitaryTolerance = 1e-8;

// numpy.asarray lets lists, tuples and arrays arrive as one array. dtype kinds i, u, f and c admit
// signed, unsigned, float and complex numbers, so bool, object and string arrays are refused
// before the cast to a complex matrix.
QGate make_oracle(const py::object& matrix_like, const Qubits& qubits) {
    if (qubits.empty()) throw py::value_error("oracle: needs at least one qubit");
    check_qubits_distinct("oracle", qubits, {});
    const py::array array = py::module_::import("numpy").attr("asarray")(matrix_like);
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u' && kind != 'f' && kind != 'c') {
        throw py::value_error("oracle: the matrix must hold numbers (numpy dtype kind '" + std::string(1, kind) + "')");
    }
    if (array.ndim() != 2) throw py::value_error("oracle: the matrix must be two-dimensional");
    const auto matrix = array.cast<Eigen::MatrixXcd>();
    QGate gate = [&] {
        try {
            return Zelqor3::make_gate_oracle(qubits, matrix);
        } catch (const std::runtime_error& error) {
            throw py::value_error(error.what());
        }
    }();
    if (!matrix.allFinite()) throw py::value_error("oracle: the matrix must be finite (no NaN or infinity)");
    const Eigen::MatrixXcd product = matrix.adjoint() * matrix;
    const Eigen::MatrixXcd identity = Eigen::MatrixXcd::Identity(matrix.rows(), matrix.cols());
    if ((product - identity).cwiseAbs().maxCoeff() > kUnitaryTolerance) {
        throw py::value_error("oracle: the matrix is not unitary (U^dagger U differs from I by more than 1e-8)");
    }
    return gate;
}

// Prints a Python-style list such as [0, 2]; an empty list prints [].
std::string list_text(const Qubits& values) {
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < values.size(); ++i) out << (i ? ", " : "") << values[i];
    out << ']';
    return out.str();
}

// Controls and angles appear only when present and dagger only when set, e.g. <QGate RX
// targets=[0] angles=[0.5] dagger>.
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
        .def("control", &control_gate, py::arg("controls"),
             "A new gate with these control qubits (distinct, none of them a target).")
        .def("matrix", &QGate::matrix, py::arg("expanded") = true,
             "The unitary; expanded: with controls and dagger, lowest qubit least significant.")
        .def("__repr__", &gate_repr);

    m.def("gate", &make_gate, py::arg("name"), py::arg("targets"), py::arg("angles") = std::vector<double>{},
          py::arg("controls") = Qubits{}, py::arg("dagger") = false,
          "A gate of the gate table by name (\"H\", \"CNOT\", \"RX\", ..., \"BARRIER\") on the target\n"
          "qubits (a list; two-qubit gates list both), with exactly the angles its type takes, its\n"
          "control qubits and dagger. BARRIER spans any qubits; Measure, ECHO and IDLE take one; none\n"
          "of these four takes angles or controls.");
    // pybind11 tries the gate overloads in the order they are registered, so a list of targets
    // reaches the first one and a bare integer reaches this one, which wraps it in a one-element
    // list.
    m.def(
        "gate",
        [](const std::string& name, std::size_t target, const std::vector<double>& angles, Qubits controls,
           bool dagger) { return make_gate(name, {target}, angles, std::move(controls), dagger); },
        py::arg("name"), py::arg("target"), py::arg("angles") = std::vector<double>{}, py::arg("controls") = Qubits{},
        py::arg("dagger") = false, "A one-qubit gate of the gate table on one target qubit.");
    m.def("oracle", &make_oracle, py::arg("matrix"), py::arg("qubits"),
          "An ORACLE gate: a 2^n by 2^n unitary (a numpy array of numbers, finite, with U^dagger U\n"
          "equal to I within 1e-8 per entry) on n distinct qubits.");
    // Built once at import, leaving out the same types that gate_type_of refuses: ORACLE and
    // anything at or below GATE_UNDEFINED.
    m.attr("GATE_NAMES") = [] {
        py::list names;
        for (const auto& [type, name] : Zelqor3::gate_type_to_name) {
            if (type > Zelqor3::GATE_UNDEFINED && type != Zelqor3::ORACLE) {
                names.append(name);
            }
        }
        return names;
    }();
}

}  // namespace zelqor3_core
