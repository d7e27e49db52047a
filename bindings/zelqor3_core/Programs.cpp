/*
 * Gives Python circuits, Kraus noise nodes, measurements and programs, and checks their input so
 * that bad values raise ValueError. Circuits and programs grow in place: append and << return the
 * same object under reference_internal, so calls chain and the returned reference keeps its owner
 * alive. Branch and while programs are fresh QProgs whose kind and conditions are set here and
 * whose case bodies are appended as child nodes. Model refusals thrown as runtime_error, including
 * those raised while writing UlmoraIR text, pass through refusing.
 */
#include <complex>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/complex.h>
#include <pybind11/eigen.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "zelqor3_core/Bindings.h"

namespace py = pybind11;
using Zelqor3::Karus;
using Zelqor3::QCircuit;
using Zelqor3::QGate;
using Zelqor3::QMeasure;
using Zelqor3::QProg;

namespace zelqor3_core {

namespace {

// The model reports its own refusals as runtime errors; to a Python caller they are bad values.
template <typename F>
auto refusing(F&& f) -> decltype(f()) {
    // decltype(f()) keeps a reference return type, so a lambda that returns QCircuit& gets back
    // the same circuit, not a copy.
    try {
        return f();
    } catch (const std::runtime_error& error) {
        throw py::value_error(error.what());
    }
}

// A bit list makes a condition; std::nullopt, which is None from Python, makes the else
// expression. An empty list is refused because there would be no bit to test.
Zelqor3::BranchExpr condition(const std::optional<std::vector<std::size_t>>& cbits) {
    Zelqor3::BranchExpr expr;
    if (cbits) {
        if (cbits->empty()) throw py::value_error("a condition needs at least one classical bit");
        expr.cbits = *cbits;
    } else {
        expr.is_else = true;
    }
    return expr;
}

// Each case adds one expression and one child node in the same order, so expression i belongs to
// body i. None may stand only last, and never as the only case: with [(c0, p0), (None, p1)], index
// 1 is last and passes, while a lone (None, p0) fails at i == 0.
QProg branch_program(const std::vector<std::pair<std::optional<std::vector<std::size_t>>, QProg>>& cases) {
    if (cases.empty()) throw py::value_error("a branch program needs at least one case");
    QProg prog;
    prog.m_kind = Zelqor3::BRANCH;
    Zelqor3::BranchData data;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [cbits, body] = cases[i];
        if (!cbits && (i == 0 || i + 1 != cases.size())) {
            throw py::value_error("only the last case of a branch program can be the else case (None)");
        }
        data.expressions.push_back(condition(cbits));
        prog.append_node(body);
    }
    prog.m_branch_data = std::move(data);
    return prog;
}

// The body is appended as the loop's child node. cbits is always a list here, so condition never
// produces an else expression and refuses an empty list.
QProg while_program(const std::vector<std::size_t>& cbits, const QProg& body) {
    QProg prog;
    prog.m_kind = Zelqor3::WHILE;
    prog.m_while_condition = condition(cbits);
    prog.append_node(body);
    return prog;
}

// How far the sum of K^dagger K may stray from the identity, entry by entry: the operators must
// preserve the trace of the state.
constexpr double kCompletenessTolerance = 1e-8;

// A Kraus noise node on distinct qubits: each operator a 2^n by 2^n matrix of finite numbers,
// stored row by row; together they are complete.
Karus make_kraus(const std::vector<std::size_t>& qubits, const std::vector<py::object>& operators) {
    if (qubits.empty()) throw py::value_error("kraus: needs at least one qubit");
    check_qubits_distinct("kraus", qubits, {});
    // The 10-qubit cap bounds dim at 2^10 = 1024, so one operator holds at most 1024 * 1024
    // entries.
    if (qubits.size() > 10) throw py::value_error("kraus: at most 10 qubits");
    if (operators.empty()) throw py::value_error("kraus: needs at least one operator");
    // dim = 2^n: 1 qubit gives 2 by 2 operators, 3 qubits give 8 by 8.
    const Eigen::Index dim = Eigen::Index{1} << qubits.size();
    const py::object asarray = py::module_::import("numpy").attr("asarray");
    Karus node;
    node.qubits = qubits;
    // Accumulates K^dagger K over all operators; completeness is judged only after every operator
    // has been read.
    Eigen::MatrixXcd sum = Eigen::MatrixXcd::Zero(dim, dim);
    for (const py::object& op : operators) {
        const py::array array = asarray(op);
        const char kind = array.dtype().kind();
        if (kind != 'i' && kind != 'u' && kind != 'f' && kind != 'c') {
            throw py::value_error("kraus: an operator must hold numbers (numpy dtype kind '" + std::string(1, kind) +
                                  "')");
        }
        // Each shape is checked against dim before the cast, so a wrong-sized operator is refused
        // with the size it should have.
        if (array.ndim() != 2 || array.shape(0) != dim || array.shape(1) != dim) {
            throw py::value_error("kraus: each operator must be a " + std::to_string(dim) + " by " +
                                  std::to_string(dim) + " matrix for " + std::to_string(qubits.size()) + " qubit(s)");
        }
        const auto matrix = array.cast<Eigen::MatrixXcd>();
        if (!matrix.allFinite()) throw py::value_error("kraus: operators must be finite (no NaN or infinity)");
        sum += matrix.adjoint() * matrix;
        // Stored row by row, so entry (r, c) lands at index r * dim + c; for dim 2 the order is
        // (0,0), (0,1), (1,0), (1,1).
        std::vector<std::complex<double>> flat;
        flat.reserve(static_cast<std::size_t>(dim * dim));
        for (Eigen::Index r = 0; r < dim; ++r) {
            for (Eigen::Index c = 0; c < dim; ++c) flat.push_back(matrix(r, c));
        }
        node.operators.push_back(std::move(flat));
    }
    if ((sum - Eigen::MatrixXcd::Identity(dim, dim)).cwiseAbs().maxCoeff() > kCompletenessTolerance) {
        throw py::value_error(
            "kraus: the operators are not complete (the sum of K^dagger K differs from I by more "
            "than 1e-8)");
    }
    return node;
}

// Any kind other than BRANCH and WHILE is reported as plain.
const char* kind_name(const QProg& prog) {
    switch (prog.m_kind) {
        case Zelqor3::BRANCH:
            return "branch";
        case Zelqor3::WHILE:
            return "while";
        default:
            return "plain";
    }
}

}  // namespace

// The append and << overloads are tried in registration order, so a QGate reaches the gate form
// and a QCircuit the circuit form. Each returns the circuit itself, so c << g1 << g2 appends both
// gates to c.
void bind_programs(py::module_& m) {
    py::class_<QCircuit>(m, "QCircuit",
                         "An ordered list of gates and nested circuits; controls and dagger apply to "
                         "the items present when they are set.")
        .def(py::init<>())
        .def_property_readonly("name", [](const QCircuit& c) { return c.m_name; })
        .def(
            "append", [](QCircuit& c, const QGate& g) -> QCircuit& { return c.append_gate(g); }, py::arg("gate"),
            py::return_value_policy::reference_internal)
        .def(
            "append", [](QCircuit& c, const QCircuit& inner) -> QCircuit& { return c.append_circuit(inner); },
            py::arg("circuit"), py::return_value_policy::reference_internal)
        .def(
            "__lshift__", [](QCircuit& c, const QGate& g) -> QCircuit& { return c.append_gate(g); },
            py::return_value_policy::reference_internal)
        .def(
            "__lshift__", [](QCircuit& c, const QCircuit& inner) -> QCircuit& { return c.append_circuit(inner); },
            py::return_value_policy::reference_internal)
        .def(
            "control",
            [](QCircuit& c, const std::vector<std::size_t>& controls) -> QCircuit& {
                // The targets list is empty because only the new controls are compared with each
                // other here.
                check_qubits_distinct("control", {}, controls);
                // The lambda's QCircuit& return type makes refusing pass back c itself, which
                // reference_internal then ties to the circuit.
                return refusing([&]() -> QCircuit& { return c.add_controls(controls); });
            },
            py::arg("controls"), py::return_value_policy::reference_internal,
            "Controls every item present now by these qubits (in place; returns the circuit).")
        .def("dagger", &QCircuit::dagger, "The inverse circuit, as a new circuit.")
        .def(
            "gates", [](const QCircuit& c) { return c.expanded_gates(false); },
            "The gates with controls and daggers applied.")
        .def("__len__", [](const QCircuit& c) { return c.m_items.size(); })
        .def("__repr__", [](const QCircuit& c) {
            // Counts top-level items, not expanded gates: a nested circuit counts as one item.
            return "<QCircuit " + c.m_name + " items=" + std::to_string(c.m_items.size()) + ">";
        });

    // Both fields are read-only from Python, so a node stays as make_kraus checked it.
    py::class_<Karus>(m, "Karus",
                      "A Kraus noise node: its qubits and operators (each a flat list, row by row). The\n"
                      "UlmoraIR text cannot express it: it is written as a comment line, with a warning.")
        .def_readonly("qubits", &Karus::qubits)
        .def_readonly("operators", &Karus::operators)
        .def("__repr__", [](const Karus& k) {
            return "<Karus qubits=" + std::to_string(k.qubits.size()) +
                   " operators=" + std::to_string(k.operators.size()) + ">";
        });
    m.def("kraus", &make_kraus, py::arg("qubits"), py::arg("operators"),
          "A Kraus noise node on distinct qubits: operators are 2^n by 2^n matrices of finite numbers\n"
          "whose sum of K^dagger K equals I within 1e-8 per entry.");

    py::class_<QMeasure>(m, "QMeasure", "Measurement of one qubit into one classical bit.")
        .def(py::init<std::size_t, std::size_t>(), py::arg("qubit"), py::arg("cbit"))
        .def_readonly("qubit", &QMeasure::m_qubit)
        .def_readonly("cbit", &QMeasure::m_cbit)
        .def("__repr__", [](const QMeasure& q) {
            return "<QMeasure q[" + std::to_string(q.m_qubit) + "] -> c[" + std::to_string(q.m_cbit) + "]>";
        });
    m.def(
        "measure", [](std::size_t qubit, std::size_t cbit) { return QMeasure(qubit, cbit); }, py::arg("qubit"),
        py::arg("cbit"), "Measure qubit into classical bit cbit.");

    py::class_<QProg> prog(m, "QProg",
                           "A quantum program: gates, circuits, measurements and nested programs in "
                           "order. str() gives its UlmoraIR text.");
    prog.def(py::init<>())
        .def(py::init([](const py::args& nodes) {
            QProg p;
            for (const auto& node : nodes) {
                if (py::isinstance<QGate>(node))
                    p.append_node(node.cast<const QGate&>());
                else if (py::isinstance<QCircuit>(node))
                    p.append_node(node.cast<const QCircuit&>());
                else if (py::isinstance<QMeasure>(node))
                    p.append_node(node.cast<const QMeasure&>());
                else if (py::isinstance<Karus>(node))
                    p.append_node(node.cast<const Karus&>());
                else if (py::isinstance<QProg>(node))
                    p.append_node(node.cast<const QProg&>());
                else
                    throw py::type_error("a program holds gates, circuits, Kraus nodes, measurements and programs");
            }
            return p;
        }))
        .def_property_readonly("name", [](const QProg& p) { return p.m_name; })
        .def_property_readonly("kind", &kind_name)
        .def(
            "append", [](QProg& p, const QGate& g) -> QProg& { return p.append_node(g); }, py::arg("node"),
            py::return_value_policy::reference_internal)
        .def(
            "append", [](QProg& p, const QCircuit& c) -> QProg& { return p.append_node(c); }, py::arg("node"),
            py::return_value_policy::reference_internal)
        .def(
            "append", [](QProg& p, const QMeasure& q) -> QProg& { return p.append_node(q); }, py::arg("node"),
            py::return_value_policy::reference_internal)
        .def(
            "append", [](QProg& p, const Karus& k) -> QProg& { return p.append_node(k); }, py::arg("node"),
            py::return_value_policy::reference_internal)
        .def(
            "append", [](QProg& p, const QProg& inner) -> QProg& { return p.append_node(inner); }, py::arg("node"),
            py::return_value_policy::reference_internal);
    // The << forms mirror append for all five node types and return the same program, so p << g <<
    // m chains.
    prog.def(
            "__lshift__", [](QProg& p, const QGate& g) -> QProg& { return p.append_node(g); },
            py::return_value_policy::reference_internal)
        .def(
            "__lshift__", [](QProg& p, const QCircuit& c) -> QProg& { return p.append_node(c); },
            py::return_value_policy::reference_internal)
        .def(
            "__lshift__", [](QProg& p, const QMeasure& q) -> QProg& { return p.append_node(q); },
            py::return_value_policy::reference_internal)
        .def(
            "__lshift__", [](QProg& p, const Karus& k) -> QProg& { return p.append_node(k); },
            py::return_value_policy::reference_internal)
        .def(
            "__lshift__", [](QProg& p, const QProg& inner) -> QProg& { return p.append_node(inner); },
            py::return_value_policy::reference_internal)
        .def("__len__", [](const QProg& p) { return p.m_nodes.size(); })
        .def(
            "to_ulmorair",
            [](const QProg& p, std::uint32_t precision) { return refusing([&] { return p.to_ulmorair(precision); }); },
            py::arg("precision") = 8, "The program as UlmoraIR text.")
        .def("__str__", [](const QProg& p) { return refusing([&] { return p.to_ulmorair(8); }); })
        .def("__repr__",
             [](const QProg& p) {
                 // Reads the kind through kind_name, so any program that is neither branch nor
                 // while shows as plain.
                 return "<QProg " + p.m_name + " " + kind_name(p) + " nodes=" + std::to_string(p.m_nodes.size()) + ">";
             })
        .def_static("branch", &branch_program, py::arg("cases"),
                    "A branch program from [(cbits, program), ...]: the first case whose classical\n"
                    "bits are all 1 runs; the last case may be (None, program), the else case.")
        .def_static("while_loop", &while_program, py::arg("cbits"), py::arg("body"),
                    "A loop running body while the classical bits are all 1.");
}

}  // namespace zelqor3_core
