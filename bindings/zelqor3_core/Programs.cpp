#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "zelqor3_core/Bindings.h"

namespace py = pybind11;
using Zelqor3::QCircuit;
using Zelqor3::QGate;
using Zelqor3::QMeasure;
using Zelqor3::QProg;

namespace zelqor3_core {

namespace {

// The model reports its own refusals as runtime errors; to a Python caller they are bad values.
template <typename F>
auto refusing(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::runtime_error& error) {
        throw py::value_error(error.what());
    }
}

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

QProg while_program(const std::vector<std::size_t>& cbits, const QProg& body) {
    QProg prog;
    prog.m_kind = Zelqor3::WHILE;
    prog.m_while_condition = condition(cbits);
    prog.append_node(body);
    return prog;
}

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
            return "<QCircuit " + c.m_name + " items=" + std::to_string(c.m_items.size()) + ">";
        });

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
                else if (py::isinstance<QProg>(node))
                    p.append_node(node.cast<const QProg&>());
                else
                    throw py::type_error("a program holds gates, circuits, measurements and programs");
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
            "append", [](QProg& p, const QProg& inner) -> QProg& { return p.append_node(inner); }, py::arg("node"),
            py::return_value_policy::reference_internal);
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
                 return "<QProg " + p.m_name + " " + kind_name(p) + " nodes=" + std::to_string(p.m_nodes.size()) + ">";
             })
        .def_static("branch", &branch_program, py::arg("cases"),
                    "A branch program from [(cbits, program), ...]: the first case whose classical\n"
                    "bits are all 1 runs; the last case may be (None, program), the else case.")
        .def_static("while_loop", &while_program, py::arg("cbits"), py::arg("body"),
                    "A loop running body while the classical bits are all 1.");
}

}  // namespace zelqor3_core
