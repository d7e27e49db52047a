#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumCircuit/QuantumRegister.h"

// Programs and their nodes. The framework's core module builds the programs that reach this
// system and shares these declarations by memory layout: every member, the reserved ones included,
// keeps its place and type. Reserved members are only carried along here.

namespace Zelqor3 {

// The kind of a program. Any value other than BRANCH and WHILE is treated as a plain sequence.
enum QProgKind : std::int32_t {
    BRANCH = 0,
    WHILE = 1,
    PLAIN = 3,
};

// The condition of one branch or of a loop: the classical bits it tests.
struct BranchExpr {
    std::vector<std::size_t> cbits;
    // A plain else branch, without a condition.
    bool is_else = false;
    std::int64_t reserved_word = 0;

    // "<prefix>[i],<prefix>[j],..."; empty for an else branch.
    std::string to_text(std::string prefix) const;
};

// The conditions of a branch program, one per branch, in branch order.
struct BranchData {
    std::vector<BranchExpr> expressions;
    std::optional<std::unordered_set<std::int64_t>> reserved_set;
};

// A Kraus noise node. Only carried along: the UlmoraIR text cannot express it.
struct Karus {
    std::vector<std::size_t> qubits;
    std::vector<std::vector<std::complex<double>>> operators;
};

// Measurement of one qubit into one classical bit.
class QMeasure : public QOperationBase {
public:
    std::size_t m_qubit = 0;
    std::int64_t m_reserved_word = 0;
    std::size_t m_cbit = 0;
    std::vector<std::vector<double>> m_reserved_rows;

    QMeasure() = default;
    QMeasure(std::size_t qubit, std::size_t cbit) : m_qubit(qubit), m_cbit(cbit) {}
    QMeasure(const QMeasure&) = default;
    QMeasure(QMeasure&&) noexcept = default;
    QMeasure& operator=(const QMeasure&) = default;
    QMeasure& operator=(QMeasure&&) noexcept = default;
    ~QMeasure() = default;

    // "MEASURE q[<qubit>],c[<cbit>]\n"; raises both counters.
    std::string to_text(std::size_t& max_qubit, std::size_t& max_cbit) const;
};

class QProg;

// One element of a program. The alternative's index is part of the shared layout.
using QProgNode = std::variant<QGate, QCircuit, Karus, QMeasure, QProg>;

class QProg {
public:
    QuantumRegister m_register;
    std::vector<std::size_t> m_reserved_list_1;
    std::vector<std::size_t> m_reserved_list_2;
    bool m_reserved_flag_1 = true;
    bool m_reserved_flag_2 = false;
    // BRANCH: node i is the body of branch i. WHILE: node 0 is the loop body.
    std::vector<QProgNode> m_nodes;
    std::string m_name;
    std::int64_t m_reserved_word = 0;
    std::int32_t m_kind = PLAIN;
    std::optional<BranchData> m_branch_data;
    std::optional<BranchExpr> m_while_condition;
    bool m_reserved_flag_3 = false;

    // An empty plain program with a new unique name and a new empty register.
    QProg();
    // Copies keep the name of their source. Copying, assigning and destroying walk nested
    // programs without recursion, so a program nested any number of levels deep is handled in
    // constant stack space (as are flattening and writing).
    QProg(const QProg& other);
    QProg(QProg&& other) noexcept;
    QProg& operator=(const QProg& other);
    QProg& operator=(QProg&& other) noexcept;
    ~QProg();

    // Appends a node at the end (the register's qubit list is no longer current).
    QProg& append_node(QProgNode node);

    // Plain program: circuits expanded into gates and nested plain programs into their nodes,
    // nested branch and while programs kept as they are. Other kinds: the nodes unchanged.
    std::vector<QProgNode> nodes() const;
    // As nodes(), but nested branch and while programs are flattened too.
    std::vector<QProgNode> flattened_nodes() const;
    // A plain program becomes a new plain program of gates, Kraus nodes, measurements and
    // flattened branch and while programs; a branch or while program keeps its structure and
    // name, each body flattened.
    QProg flatten() const;
    // The branch conditions; a program without branch data is refused with std::runtime_error.
    std::vector<BranchExpr> branch_exps() const;

    // The program as UlmoraIR text, parameters with `precision` digits after the point.
    std::string to_ulmorair(std::uint32_t precision) const;
    // The body of this program without the header; raises the two counters.
    std::string to_text(std::size_t& max_qubit, std::size_t& max_cbit, std::uint32_t precision) const;

private:
    struct Unreserved {};
    struct Shell {};
    // As the default constructor (the same name and register drawn), without the node room.
    explicit QProg(Unreserved);
    // Every member of `source` but its nodes; draws nothing.
    QProg(Shell, const QProg& source);
    // Assigns every member of `source` but the nodes, and empties the nodes.
    void assign_shell(const QProg& source);
    static QProg shell_of(const QProg& source) { return QProg(Shell{}, source); }
    // Fills `to` with deep copies of `from`.
    static void copy_nodes(const std::vector<QProgNode>& from, std::vector<QProgNode>& to);
    // Destroys the nodes, taking the node lists of nested programs out first so that no
    // destructor has to descend.
    static void release_nodes(std::vector<QProgNode>& nodes) noexcept;
    struct FlattenTask;
    // One step of flatten(): fills `target` from `source` and queues the nested structured
    // programs whose flattening is still to come.
    static void flatten_into(const QProg& source, QProg& target, std::vector<FlattenTask>& tasks);
};

// Appends the node to `out`: a circuit as its expanded gates, a nested plain program as its
// nodes(), anything else as a copy.
void append_node_shallow(const QProgNode& node, std::vector<QProgNode>& out);
// As append_node_shallow, but a nested plain program as its flattened_nodes() and a nested
// branch or while program as its flatten() result.
void append_node_deep(const QProgNode& node, std::vector<QProgNode>& out);

}  // namespace Zelqor3
