#include "Core/QuantumCircuit/QProg.h"

#include <stdexcept>
#include <utility>

#include "Core/QuantumCircuit/ObjectNames.h"

namespace Zelqor3 {

namespace {

constexpr std::size_t initial_node_room = 2000;

}  // namespace

QProg::QProg() : m_register(0, std::string(), {}), m_name(make_unique_name("QProg")) {
    m_nodes.reserve(initial_node_room);
}

QProg::QProg(const QProg& other) = default;
QProg::QProg(QProg&& other) noexcept = default;
QProg& QProg::operator=(const QProg& other) = default;
QProg& QProg::operator=(QProg&& other) noexcept = default;
QProg::~QProg() = default;

QProg& QProg::append_node(QProgNode node) {
    m_nodes.push_back(std::move(node));
    m_register.m_qubits_valid = false;
    m_reserved_flag_2 = false;
    return *this;
}

namespace {

// The shallow and the deep walk part only at a nested program.
enum class Depth {
    shallow,
    deep
};

void append_node_expanded(const QProgNode& node, Depth depth, std::vector<QProgNode>& out) {
    switch (node.index()) {
        case 1:
            for (QGate& gate : std::get<1>(node).expanded_gates(false)) {
                out.emplace_back(std::in_place_index<0>, std::move(gate));
            }
            return;
        case 4: {
            const QProg& prog = std::get<4>(node);
            if (prog.m_kind != PLAIN) {
                if (depth == Depth::deep) {
                    out.emplace_back(std::in_place_index<4>, prog.flatten());
                } else {
                    out.push_back(node);
                }
                return;
            }
            for (QProgNode& inner : depth == Depth::deep ? prog.flattened_nodes() : prog.nodes()) {
                out.push_back(std::move(inner));
            }
            return;
        }
        case std::variant_npos:
            throw std::bad_variant_access();
        default:
            out.push_back(node);
    }
}

}  // namespace

void append_node_shallow(const QProgNode& node, std::vector<QProgNode>& out) {
    append_node_expanded(node, Depth::shallow, out);
}

void append_node_deep(const QProgNode& node, std::vector<QProgNode>& out) {
    append_node_expanded(node, Depth::deep, out);
}

std::vector<QProgNode> QProg::nodes() const {
    if (m_kind != PLAIN) {
        return m_nodes;
    }
    std::vector<QProgNode> out;
    out.reserve(m_nodes.size());
    for (const QProgNode& node : m_nodes) {
        append_node_shallow(node, out);
    }
    return out;
}

std::vector<QProgNode> QProg::flattened_nodes() const {
    std::vector<QProgNode> out;
    out.reserve(m_nodes.size());
    for (const QProgNode& node : m_nodes) {
        append_node_deep(node, out);
    }
    return out;
}

QProg QProg::flatten() const {
    QProg result;
    if (m_kind == PLAIN) {
        std::vector<QProgNode> expanded = flattened_nodes();
        result.m_nodes.reserve(expanded.size());
        for (QProgNode& node : expanded) {
            result.m_nodes.push_back(std::move(node));
        }
        if (!expanded.empty()) {
            result.m_register.m_qubits_valid = false;
            result.m_reserved_flag_2 = false;
        }
        return result;
    }
    result = *this;
    result.m_nodes.clear();
    for (const QProgNode& node : m_nodes) {
        result.m_nodes.emplace_back(std::in_place_index<4>, std::get<4>(node).flatten());
    }
    return result;
}

std::vector<BranchExpr> QProg::branch_exps() const {
    if (!m_branch_data) {
        throw std::runtime_error("The prog is not branch qprog. Shouldn't use branch_exps()");
    }
    return m_branch_data->expressions;
}

}  // namespace Zelqor3
