/*
 * Holds a program as a list of nodes: gates, circuits and nested programs. It expands that list in
 * two ways: nested plain programs are inlined, circuits become their gates, and structured nested
 * programs are either kept as they are or flattened in turn. Copy, move and destruction go through
 * nested_lists for the nested-program alternative, and a move takes over its source before the old
 * nodes are released. flatten works without recursion: flatten_into fills one target and queues
 * placeholders for its structured children, and flatten then pops those tasks until none remain.
 */
#include "Core/QuantumCircuit/QProg.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Core/QuantumCircuit/ObjectNames.h"
#include "NestedLists.h"

namespace Zelqor3 {

namespace {

// Node room reserved by the default constructor; flatten's plain tasks use the Unreserved
// constructor, which reserves nothing.
constexpr std::size_t initial_node_room = 2000;

// Calls `leaf` with every node of `nodes` and of the plain programs nested in them, in order;
// nested plain programs are entered where they stand, on a stack of our own rather than the
// machine's, so that no depth of nesting can overflow it.
template <typename Leaf>
void walk_plain(const std::vector<QProgNode>& nodes, Leaf&& leaf) {
    struct Frame {
        const std::vector<QProgNode>* nodes;
        std::size_t next;
    };
    std::vector<Frame> stack{{&nodes, 0}};
    while (!stack.empty()) {
        // Taken afresh on each pass, because the push_back below can reallocate the stack and
        // leave an older reference dangling; `next` is advanced before that push for the same
        // reason.
        Frame& top = stack.back();
        if (top.next == top.nodes->size()) {
            stack.pop_back();
            continue;
        }
        const QProgNode& node = (*top.nodes)[top.next++];
        const QProg* inner = std::get_if<4>(&node);
        if (inner != nullptr && inner->m_kind == PLAIN) {
            stack.push_back({&inner->m_nodes, 0});
        } else {
            leaf(node);
        }
    }
}

// A node that is not a nested plain program, as both expansions append it, except for nested
// structured programs, which the caller handles.
void append_leaf(const QProgNode& node, std::vector<QProgNode>& out) {
    // Alternative 1 is replaced by its gates with every modifier applied, each as its own gate
    // node. A valueless node is refused. Every other node, nested structured programs included, is
    // copied as it stands.
    switch (node.index()) {
        case 1:
            for (QGate& gate : std::get<1>(node).expanded_gates(false)) {
                out.emplace_back(std::in_place_index<0>, std::move(gate));
            }
            return;
        case std::variant_npos:
            throw std::bad_variant_access();
        default:
            out.push_back(node);
    }
}

bool is_structured(const QProgNode& node) {
    const QProg* inner = std::get_if<4>(&node);
    return inner != nullptr && inner->m_kind != PLAIN;
}

std::vector<QProgNode> expand_shallow(const std::vector<QProgNode>& nodes) {
    std::vector<QProgNode> out;
    // Only a first guess: inlining can make the result longer than `nodes`.
    out.reserve(nodes.size());
    walk_plain(nodes, [&out](const QProgNode& node) { append_leaf(node, out); });
    return out;
}

std::vector<QProgNode> expand_deep(const std::vector<QProgNode>& nodes) {
    std::vector<QProgNode> out;
    out.reserve(nodes.size());
    walk_plain(nodes, [&out](const QProgNode& node) {
        if (is_structured(node)) {
            // Each nested structured program is replaced by the result of flatten, whose own
            // nesting is handled on flatten's task stack.
            out.emplace_back(std::in_place_index<4>, std::get<4>(node).flatten());
        } else {
            append_leaf(node, out);
        }
    });
    return out;
}

}  // namespace

// One pending step of flatten: `target` is a placeholder node inside an already filled program, to
// be filled from `source`. The pointer stays valid because a program's node list is not resized
// again once flatten_into has filled it.
struct QProg::FlattenTask {
    const QProg* source;
    QProg* target;
};

// Gives the program an empty register and a fresh name, which draws one number from each counter,
// and reserves no node room.
QProg::QProg(Unreserved) : m_register(0, std::string(), {}), m_name(make_unique_name("QProg")) {}

QProg::QProg() : QProg(Unreserved{}) { m_nodes.reserve(initial_node_room); }

// Copies every field except the nodes; copy construction and flatten's placeholders start from
// this.
QProg::QProg(Shell, const QProg& source)
    : m_register(source.m_register),
      m_reserved_list_1(source.m_reserved_list_1),
      m_reserved_list_2(source.m_reserved_list_2),
      m_reserved_flag_1(source.m_reserved_flag_1),
      m_reserved_flag_2(source.m_reserved_flag_2),
      m_name(source.m_name),
      m_reserved_word(source.m_reserved_word),
      m_kind(source.m_kind),
      m_branch_data(source.m_branch_data),
      m_while_condition(source.m_while_condition),
      m_reserved_flag_3(source.m_reserved_flag_3) {}

// The assignment form of the Shell constructor; it also drops any nodes the target held.
void QProg::assign_shell(const QProg& source) {
    m_register = source.m_register;
    m_reserved_list_1 = source.m_reserved_list_1;
    m_reserved_list_2 = source.m_reserved_list_2;
    m_reserved_flag_1 = source.m_reserved_flag_1;
    m_reserved_flag_2 = source.m_reserved_flag_2;
    m_nodes.clear();
    m_name = source.m_name;
    m_reserved_word = source.m_reserved_word;
    m_kind = source.m_kind;
    m_branch_data = source.m_branch_data;
    m_while_condition = source.m_while_condition;
    m_reserved_flag_3 = source.m_reserved_flag_3;
}

void QProg::copy_nodes(const std::vector<QProgNode>& from, std::vector<QProgNode>& to) {
    // Index 4 is the nested-program alternative, as in walk_plain, and shell_of supplies the
    // node-free start of each nested copy.
    nested_lists::copy<4>(from, to, &QProg::m_nodes, &QProg::shell_of);
}

void QProg::release_nodes(std::vector<QProgNode>& nodes) noexcept { nested_lists::release<4>(nodes, &QProg::m_nodes); }

QProg::QProg(const QProg& other) : QProg(Shell{}, other) { copy_nodes(other.m_nodes, m_nodes); }

QProg::QProg(QProg&& other) noexcept = default;

QProg& QProg::operator=(const QProg& other) {
    if (this != &other) {
        // Copying into a temporary first means that a copy which throws leaves this program
        // unchanged.
        QProg copy(other);
        *this = std::move(copy);
    }
    return *this;
}

QProg& QProg::operator=(QProg&& other) noexcept {
    if (this != &other) {
        // `other` may be one of our own nested programs: take it over before our nodes go.
        QProg incoming(std::move(other));
        release_nodes(m_nodes);
        m_register = std::move(incoming.m_register);
        m_reserved_list_1 = std::move(incoming.m_reserved_list_1);
        m_reserved_list_2 = std::move(incoming.m_reserved_list_2);
        m_reserved_flag_1 = incoming.m_reserved_flag_1;
        m_reserved_flag_2 = incoming.m_reserved_flag_2;
        m_nodes = std::move(incoming.m_nodes);
        m_name = std::move(incoming.m_name);
        m_reserved_word = incoming.m_reserved_word;
        m_kind = incoming.m_kind;
        m_branch_data = std::move(incoming.m_branch_data);
        m_while_condition = std::move(incoming.m_while_condition);
        m_reserved_flag_3 = incoming.m_reserved_flag_3;
    }
    return *this;
}

QProg::~QProg() { release_nodes(m_nodes); }

QProg& QProg::append_node(QProgNode node) {
    m_nodes.push_back(std::move(node));
    // A new node invalidates the cached qubit list; flatten_into resets the same two fields
    // whenever it adds nodes.
    m_register.m_qubits_valid = false;
    m_reserved_flag_2 = false;
    return *this;
}

// Appends one node as nodes() would show it: a nested plain program is inlined, a circuit becomes
// its gates, and a structured program is copied without being flattened.
void append_node_shallow(const QProgNode& node, std::vector<QProgNode>& out) {
    const QProg* inner = std::get_if<4>(&node);
    if (inner != nullptr && inner->m_kind == PLAIN) {
        for (QProgNode& expanded : expand_shallow(inner->m_nodes)) {
            out.push_back(std::move(expanded));
        }
    } else {
        append_leaf(node, out);
    }
}

// Works like append_node_shallow, except that a structured program is appended in its flattened
// form.
void append_node_deep(const QProgNode& node, std::vector<QProgNode>& out) {
    const QProg* inner = std::get_if<4>(&node);
    if (inner != nullptr && inner->m_kind == PLAIN) {
        for (QProgNode& expanded : expand_deep(inner->m_nodes)) {
            out.push_back(std::move(expanded));
        }
    } else if (inner != nullptr) {
        out.emplace_back(std::in_place_index<4>, inner->flatten());
    } else {
        append_leaf(node, out);
    }
}

std::vector<QProgNode> QProg::nodes() const {
    // A structured program's nodes come back unexpanded. A plain one's are expanded one level:
    // nested plain programs are inlined, circuits become gates, and structured children stay as
    // they are.
    if (m_kind != PLAIN) {
        return m_nodes;
    }
    return expand_shallow(m_nodes);
}

std::vector<QProgNode> QProg::flattened_nodes() const { return expand_deep(m_nodes); }

void QProg::flatten_into(const QProg& source, QProg& target, std::vector<FlattenTask>& tasks) {
    // The nested structured programs met here are left as placeholders (shells of their source)
    // and flattened later, from `tasks`, in the order a recursive flattening would take them.
    std::vector<std::pair<const QProg*, std::size_t>> deferred;
    // A plain source appends to whatever the target already holds, while a structured source first
    // overwrites the target with its own fields.
    if (source.m_kind == PLAIN) {
        std::vector<QProgNode> expanded;
        expanded.reserve(source.m_nodes.size());
        walk_plain(source.m_nodes, [&](const QProgNode& node) {
            if (is_structured(node)) {
                deferred.emplace_back(&std::get<4>(node), expanded.size());
                expanded.emplace_back(std::in_place_index<4>, shell_of(std::get<4>(node)));
            } else {
                append_leaf(node, expanded);
            }
        });
        // A target with enough reserved room, such as the default-constructed result, keeps its
        // buffer; otherwise the expanded list is moved in whole.
        if (target.m_nodes.capacity() >= expanded.size()) {
            for (QProgNode& node : expanded) {
                target.m_nodes.push_back(std::move(node));
            }
        } else {
            target.m_nodes = std::move(expanded);
        }
        if (!target.m_nodes.empty()) {
            target.m_register.m_qubits_valid = false;
            target.m_reserved_flag_2 = false;
        }
    } else {
        target.assign_shell(source);
        target.m_nodes.reserve(source.m_nodes.size());
        for (const QProgNode& node : source.m_nodes) {
            // Every node of a structured program is taken to be a nested program; std::get throws
            // bad_variant_access for any other kind of node.
            const QProg& inner = std::get<4>(node);
            deferred.emplace_back(&inner, target.m_nodes.size());
            target.m_nodes.emplace_back(std::in_place_index<4>, shell_of(inner));
        }
    }
    // Queued in reverse so that the stack pops the first placeholder first. For example, children
    // A, B and C are pushed as C, B, A, so A and everything it queues are done before B.
    for (auto it = deferred.rbegin(); it != deferred.rend(); ++it) {
        tasks.push_back({it->first, &std::get<4>(target.m_nodes[it->second])});
    }
}

QProg QProg::flatten() const {
    QProg result;
    std::vector<FlattenTask> tasks;
    flatten_into(*this, result, tasks);
    while (!tasks.empty()) {
        const FlattenTask task = tasks.back();
        tasks.pop_back();
        // A plain child's placeholder is replaced by an empty program before it is filled, so it
        // starts with no nodes and a fresh name. A structured child's placeholder is overwritten
        // by assign_shell inside flatten_into.
        if (task.source->m_kind == PLAIN) {
            // A plain body comes back as a new program, with its own name and register.
            *task.target = QProg(Unreserved{});
        } else {
            // The structured program keeps its source's name; the name drawn for it stays used.
            QuantumRegister drawn(0, std::string(), {});
            // Together with the unnamed register above, this draws from both counters what
            // QProg(Unreserved{}) would, so names handed out later match those of the plain case.
            make_unique_name("QProg");
        }
        flatten_into(*task.source, *task.target, tasks);
    }
    return result;
}

std::vector<BranchExpr> QProg::branch_exps() const {
    // Only programs that carry branch data have expressions; the list is returned as a copy.
    if (!m_branch_data) {
        throw std::runtime_error("The prog is not branch qprog. Shouldn't use branch_exps()");
    }
    return m_branch_data->expressions;
}

}  // namespace Zelqor3
