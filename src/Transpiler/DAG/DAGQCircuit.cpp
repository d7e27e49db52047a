/*
 * Keeps a circuit's gates as DAGVertex nodes in a std::list, whose nodes never move, and reaches
 * them by id through vertex_index (pointers) and positions_ (list iterators), both grown together
 * with next_id. Gates enter without edges through from_circuit(), append_gates(), append_gate()
 * and insert(). build() then walks the list once and, with a per-qubit table of the last vertex
 * seen, links each one- or two-qubit gate to the previous gate on each of its qubits.
 * remove_vertex() rewires neighbours so edges stay current, while insert() and the unlinked
 * removals set edges_stale_, which require_current_edges() checks before anything follows edges.
 * Each operation that adds or removes vertices sets circuit_dirty_, so get_circuit() rebuilds its
 * cached circuit only then.
 */
#include "Transpiler/DAG/DAGQCircuit.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "Core/QuantumCircuit/GateType.h"

namespace Zelqor3 {

namespace {

// Index capacity reserved by the default constructor; reserve_index() never shrinks a capacity
// once reserved.
constexpr std::size_t kDefaultIndexRoom = 5000;
// Reserved by from_circuit() before any gate is counted, so the flat path's reserve for its item
// count only takes effect when that count is larger.
constexpr std::size_t kCircuitIndexRoom = 5000000;
// Starting width of the per-qubit table in build(); cover() grows it when a gate names a higher
// qubit.
constexpr std::size_t kInitialQubitTable = 100;

// Marks (barrier, measurement, echo, idle) carry no unitary and never take part in edges.
bool is_marker(const QGate& gate) { return gate.m_gate_type >= BARRIER; }

// Qubit numbers index a table; one that does not fit in int would index far outside it.
std::int32_t table_qubit(std::size_t qubit) {
    // A qubit above INT32_MAX throws here instead of turning into a negative table index.
    if (qubit > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::runtime_error("DAGQCircuit::build: qubit " + std::to_string(qubit) + " out of range");
    return static_cast<std::int32_t>(qubit);
}

void cover(std::vector<std::int32_t>& table, std::int32_t qubit) {
    // Example: qubit 120 on a 100-entry table resizes it to 121 entries, the new entries 100 to
    // 120 set to -1 (no earlier gate).
    if (static_cast<std::size_t>(qubit) >= table.size()) table.resize(static_cast<std::size_t>(qubit) + 1, -1);
}

void erase_all(std::vector<DAGVertex*>& list, const DAGVertex* vertex) {
    // Removes every occurrence, so a repeated edge left by add_edge() goes as well.
    list.erase(std::remove(list.begin(), list.end(), vertex), list.end());
}

}  // namespace

DAGQCircuit::DAGQCircuit() {
    vertex_index.reserve(kDefaultIndexRoom);
    positions_.reserve(kDefaultIndexRoom);
}

DAGQCircuit::DAGQCircuit(const QCircuit& circuit) { from_circuit(circuit, false); }

DAGQCircuit::DAGQCircuit(const DAGQCircuit& other)
    : next_id(other.next_id),
      qubit_mapping(other.qubit_mapping),
      circuit_(other.circuit_),
      circuit_dirty_(other.circuit_dirty_),
      edges_stale_(other.edges_stale_) {
    // Sized to next_id and filled with null first, so ids of vertices already removed from the
    // source stay null here and the index size still equals next_id.
    vertex_index.assign(next_id, nullptr);
    positions_.resize(next_id);
    // The first pass creates every vertex, so each edge target already has its copy in
    // vertex_index when the second pass maps source pointers to copies by id.
    for (const DAGVertex& source : other.vertices) {
        auto it = vertices.emplace(vertices.end(), source.id, source.gate);
        vertex_index[source.id] = &*it;
        positions_[source.id] = it;
    }
    // Stale edges may lead to freed vertices, whose ids cannot be read.
    if (edges_stale_) return;
    // Walks the copy's list in step with the source's; both hold the same vertices in the same
    // order.
    auto copy = vertices.begin();
    for (const DAGVertex& source : other.vertices) {
        copy->predecessors.reserve(source.predecessors.size());
        for (const DAGVertex* p : source.predecessors) copy->predecessors.push_back(vertex_index[p->id]);
        copy->successors.reserve(source.successors.size());
        for (const DAGVertex* s : source.successors) copy->successors.push_back(vertex_index[s->id]);
        ++copy;
    }
}

DAGQCircuit::DAGQCircuit(DAGQCircuit&& other) noexcept
    : vertices(std::move(other.vertices)),
      vertex_index(std::move(other.vertex_index)),
      next_id(other.next_id),
      qubit_mapping(std::move(other.qubit_mapping)),
      has_layout(other.has_layout),
      positions_(std::move(other.positions_)),
      circuit_(std::move(other.circuit_)),
      circuit_dirty_(other.circuit_dirty_),
      edges_stale_(other.edges_stale_) {
    // Empties the source's lists and sets its next_id to 0, so the moved-from DAG again has an
    // index of next_id entries.
    other.reset_vertices();
}

DAGQCircuit& DAGQCircuit::operator=(const DAGQCircuit& other) {
    // Builds a full copy, then installs it by move assignment, which leaves the target's
    // has_layout untouched.
    if (this != &other) *this = DAGQCircuit(other);
    return *this;
}

DAGQCircuit& DAGQCircuit::operator=(DAGQCircuit&& other) noexcept {
    if (this == &other) return *this;
    vertices = std::move(other.vertices);
    vertex_index = std::move(other.vertex_index);
    positions_ = std::move(other.positions_);
    qubit_mapping = std::move(other.qubit_mapping);
    next_id = other.next_id;
    // circuit_ is copied rather than moved; the source's view is marked dirty by reset_vertices()
    // below either way.
    circuit_ = other.circuit_;
    circuit_dirty_ = other.circuit_dirty_;
    edges_stale_ = other.edges_stale_;
    other.reset_vertices();
    return *this;
}

// Leaves a moved-from DAG empty and consistent (index size equals next_id).
void DAGQCircuit::reset_vertices() {
    vertices.clear();
    vertex_index.clear();
    positions_.clear();
    next_id = 0;
    // Dirty so the next get_circuit() rebuilds from the now empty list instead of returning the
    // old view.
    circuit_dirty_ = true;
    edges_stale_ = false;
}

void DAGQCircuit::index_vertex(std::list<DAGVertex>::iterator it) {
    // The new vertex was given id next_id, so pushing at the back puts it at index next_id before
    // the increment.
    vertex_index.push_back(&*it);
    positions_.push_back(it);
    ++next_id;
}

DAGVertex& DAGQCircuit::push_vertex(std::list<DAGVertex>::iterator before, const QGate& gate) {
    // Inserting into a std::list invalidates no other iterator, so the ones stored in positions_
    // stay usable.
    auto it = vertices.emplace(before, next_id, gate);
    index_vertex(it);
    return *it;
}

DAGVertex& DAGQCircuit::push_vertex(std::list<DAGVertex>::iterator before, QGate&& gate) {
    auto it = vertices.emplace(before, next_id, std::move(gate));
    index_vertex(it);
    return *it;
}

void DAGQCircuit::from_circuit(const QCircuit& circuit, bool two_qubit_only) {
    vertex_index.clear();
    positions_.clear();
    vertices.clear();
    circuit_dirty_ = true;
    edges_stale_ = false;
    next_id = 0;
    reserve_index(kCircuitIndexRoom);
    // A flat circuit without dagger runs or control scopes is its own flattened list: its gates are copied
    // straight into the vertices. Otherwise the flattened list is a temporary whose gates move in.
    const bool flat = circuit.m_dagger_segments.empty() && circuit.m_control_scopes.empty() &&
                      std::all_of(circuit.m_items.begin(), circuit.m_items.end(),
                                  [](const QCircuitItem& item) { return item.index() == 0; });
    // Every item was checked above to hold alternative 0, so get_if below finds a gate in each.
    if (flat) {
        reserve_index(circuit.m_items.size());
        for (const QCircuitItem& item : circuit.m_items) {
            const QGate& gate = *std::get_if<QGate>(&item);
            // With two_qubit_only, a gate whose qubits_num() is not 2 is left out, just as markers
            // are.
            if (is_marker(gate) || (two_qubit_only && gate.qubits_num() != 2)) continue;
            push_vertex(vertices.end(), gate);
        }
        return;
    }
    // The temporary from expanded_gates() binds to the rvalue overload, so its gates move into the
    // vertices.
    append_gates(circuit.expanded_gates(two_qubit_only), true);
}

void DAGQCircuit::append_gates(const std::vector<QGate>& gates, bool drop_markers) {
    // Counts the markers that will be skipped as well, so it may reserve slightly more than is
    // used.
    reserve_index(vertex_index.size() + gates.size());
    for (const QGate& gate : gates) {
        if (drop_markers && is_marker(gate)) continue;
        push_vertex(vertices.end(), gate);
    }
    circuit_dirty_ = true;
}

void DAGQCircuit::append_gates(std::vector<QGate>&& gates, bool drop_markers) {
    reserve_index(vertex_index.size() + gates.size());
    for (QGate& gate : gates) {
        if (drop_markers && is_marker(gate)) continue;
        push_vertex(vertices.end(), std::move(gate));
    }
    circuit_dirty_ = true;
}

DAGQCircuit& DAGQCircuit::append_gate(const QGate& gate) {
    push_vertex(vertices.end(), gate);
    circuit_dirty_ = true;
    return *this;
}

DAGQCircuit& DAGQCircuit::append_gate(QGate&& gate) {
    push_vertex(vertices.end(), std::move(gate));
    circuit_dirty_ = true;
    return *this;
}

void DAGQCircuit::reserve_index(std::size_t count) {
    if (vertex_index.capacity() < count) vertex_index.reserve(count);
    if (positions_.capacity() < count) positions_.reserve(count);
}

void DAGQCircuit::add_edge(DAGVertex& from, DAGVertex& to) {
    // Most gates have at most two neighbours each way: one allocation instead of two.
    if (from.successors.capacity() == 0) from.successors.reserve(2);
    if (to.predecessors.capacity() == 0) to.predecessors.reserve(2);
    from.successors.push_back(&to);
    to.predecessors.push_back(&from);
}

void DAGQCircuit::build() {
    // The last vertex id per qubit; -1 for none.
    std::vector<std::int32_t> last(kInitialQubitTable, -1);
    auto it = vertices.begin();
    // The iterator lives outside the loop so the handler knows where the pass stopped.
    try {
        for (; it != vertices.end(); ++it) {
            link_vertex(*it, last);
        }
    } catch (...) {
        // Edges are thrown away in the same pass that makes them; the vertices not reached yet lose theirs too.
        for (; it != vertices.end(); ++it) {
            it->successors.clear();
            it->predecessors.clear();
        }
        // Cleared rather than set: reached vertices only link to other reached vertices and the
        // rest hold no edges, so no edge points at a removed vertex.
        edges_stale_ = false;
        throw;
    }
    edges_stale_ = false;
}

// New edges only run from a vertex the pass already reached to the current one, so each vertex's old edges
// can be dropped when the pass reaches it: one walk over the list instead of two.
void DAGQCircuit::link_vertex(DAGVertex& v, std::vector<std::int32_t>& last) {
    v.successors.clear();
    v.predecessors.clear();
    {
        const QGate& gate = v.gate;
        const std::size_t width = gate.qubits_num();
        if (is_marker(gate) || width > 2) {
            // Nothing is linked across such a gate, on any qubit: it is a wall for every later gate.
            for (std::size_t q : gate.m_control_qubits) cover(last, table_qubit(q));
            for (std::size_t q : gate.m_target_qubits) cover(last, table_qubit(q));
            // cover() still runs each qubit through table_qubit() and sizes the table before every
            // entry is reset to -1.
            std::fill(last.begin(), last.end(), -1);
            return;
        }
        if (width == 0) throw std::runtime_error("DAGQCircuit::build:  Only supports single and double gate");

        // b stays -1 for a one-qubit gate, which turns off the second-qubit steps below.
        std::int32_t a, b = -1;
        if (width == 1) {
            // A one-qubit gate given only as a control uses that control qubit.
            a = table_qubit(gate.m_control_qubits.empty() ? gate.m_target_qubits[0] : gate.m_control_qubits[0]);
        } else {
            // A gate with both qubits in its control list (built by hand) takes the second as its first.
            const auto& targets = gate.m_target_qubits;
            const auto& controls = gate.m_control_qubits;
            a = table_qubit(targets.empty() ? controls[1] : targets[0]);
            b = table_qubit(controls.empty() ? targets[1] : controls[0]);
        }
        cover(last, a);
        if (b >= 0) cover(last, b);

        const auto id = static_cast<std::int32_t>(v.id);
        // last[a] keeps the older id until b is checked, so one earlier gate last on both qubits
        // is recognised. Example: gate 2 on q0,q1, then gate 3 on q0,q1: last[0]=last[1]=2, one
        // edge 2→3, then both become 3.
        bool update_a = false;
        // With no earlier gate on a, last[a] takes the new id at once; last[b] can never equal it,
        // so b gets its edge whenever it had an earlier gate.
        if (last[a] == -1) {
            last[a] = id;
        } else {
            add_edge(*vertex_index[last[a]], v);
            update_a = true;
        }
        if (b >= 0) {
            // One earlier gate that was last on both qubits gets a single edge.
            if (last[b] != -1 && last[b] != last[a]) add_edge(*vertex_index[last[b]], v);
            last[b] = id;
        }
        if (update_a) last[a] = id;
    }
}

void DAGQCircuit::insert(const std::map<std::uint64_t, std::vector<QGate>>& gates_after) {
    // An edge may run past the place of a new vertex on one of its qubits, and would then skip it.
    if (!gates_after.empty() &&
        std::any_of(vertices.begin(), vertices.end(), [](const DAGVertex& v) { return !v.successors.empty(); })) {
        edges_stale_ = true;
    }
    auto entry = gates_after.begin();
    while (entry != gates_after.end()) {
        bool used = false;
        // One pass takes entries as their vertices come up in list order; an entry whose vertex
        // stands earlier than the previous entry's (possible once insert() has placed larger ids
        // mid-list) waits for another pass.
        for (auto it = vertices.begin(); it != vertices.end() && entry != gates_after.end();) {
            auto next = std::next(it);
            if (it->id == entry->first) {
                // Inserting each gate before `next` keeps the gates in order right behind the
                // vertex, and moving on to `next` skips them. Example: ids 0..4 with next_id 5 and
                // {3:[X,Y]} give the list 0,1,2,3,5,6,4.
                for (const QGate& gate : entry->second) push_vertex(next, gate);
                ++entry;
                used = true;
            }
            it = next;
        }
        circuit_dirty_ = true;
        // A pass that took no entry means the current entry's id names no vertex in the list.
        if (!used) throw std::runtime_error("DAGQCircuit::insert: index out of range");
    }
    circuit_dirty_ = true;
}

namespace {

bool acts_on(const QGate& gate, std::size_t qubit) {
    const auto& c = gate.m_control_qubits;
    const auto& t = gate.m_target_qubits;
    return std::find(c.begin(), c.end(), qubit) != c.end() || std::find(t.begin(), t.end(), qubit) != t.end();
}

// shared_qubits() over any set with insert(int).second; b's qubits in QGate::qubits() order.
template <typename Claimed>
bool claim_shared(const QGate& a, const QGate& b, Claimed& claimed) {
    bool inserted = false;
    for (const auto* list : {&b.m_control_qubits, &b.m_target_qubits})
        for (std::size_t q : *list)
            if (acts_on(a, q)) inserted = claimed.insert(static_cast<int>(q)) || inserted;
    return inserted;
}

// The few qubits one removal claims, without a node allocation per qubit.
struct ClaimedQubits {
    // A linear search suffices for the few qubits one gate pair shares.
    std::vector<int> qubits;
    bool insert(int q) {
        if (std::find(qubits.begin(), qubits.end(), q) != qubits.end()) return false;
        qubits.push_back(q);
        return true;
    }
};

struct ClaimedSet {
    std::set<int>& set;
    bool insert(int q) { return set.insert(q).second; }
};

}  // namespace

bool shared_qubits(const QGate& a, const QGate& b, std::set<int>& claimed) {
    ClaimedSet wrapper{claimed};
    return claim_shared(a, b, wrapper);
}

void DAGQCircuit::remove_vertex(DAGVertex& vertex) {
    require_current_edges("DAGQCircuit::remove_vertex");
    // Copies, because the neighbours' lists are edited below while these are still read.
    std::vector<DAGVertex*> before = vertex.predecessors;
    std::vector<DAGVertex*> after = vertex.successors;
    // Predecessors by descending id and successors by ascending id, so the first pair to claim a
    // shared qubit is the highest-id predecessor with the lowest-id successor; later pairs on that
    // qubit are skipped.
    std::sort(before.begin(), before.end(), [](const DAGVertex* x, const DAGVertex* y) { return x->id > y->id; });
    std::sort(after.begin(), after.end(), [](const DAGVertex* x, const DAGVertex* y) { return x->id < y->id; });

    ClaimedQubits claimed;
    for (DAGVertex* p : before) {
        for (DAGVertex* s : after) {
            if (!claim_shared(p->gate, s->gate, claimed)) continue;
            // A pair that is already linked gets no second edge.
            if (std::find(p->successors.begin(), p->successors.end(), s) == p->successors.end()) add_edge(*p, *s);
        }
    }
    // The neighbours drop their edges to the vertex before its list node is freed.
    for (DAGVertex* p : vertex.predecessors) erase_all(p->successors, &vertex);
    for (DAGVertex* s : vertex.successors) erase_all(s->predecessors, &vertex);
    erase_vertex(vertex.id);
    circuit_dirty_ = true;
}

DAGVertex& DAGQCircuit::live_vertex(std::uint64_t id, const char* operation) const {
    // Rejects both an id never given and one whose vertex was removed.
    if (id >= vertex_index.size() || vertex_index[id] == nullptr)
        throw std::out_of_range(std::string(operation) + ": no vertex " + std::to_string(id));
    return *vertex_index[id];
}

void DAGQCircuit::remove_vertex(std::uint64_t id) { remove_vertex(live_vertex(id, "DAGQCircuit::remove_vertex")); }

void DAGQCircuit::erase_vertex(std::uint64_t id) {
    // Erases through the stored iterator without searching the list; the index slot is nulled, not
    // removed, so other ids keep their slots.
    const auto position = positions_[id];
    vertex_index[id] = nullptr;
    vertices.erase(position);
}

void DAGQCircuit::erase_unlinked(std::uint64_t id) {
    const DAGVertex& v = *vertex_index[id];
    // Neighbours of a vertex that had edges still point at it after the erase, hence stale.
    if (!v.predecessors.empty() || !v.successors.empty()) edges_stale_ = true;
    erase_vertex(id);
}

void DAGQCircuit::require_current_edges(const char* operation) const {
    if (edges_stale_) {
        throw std::logic_error(
            std::string(operation) +
            ": the DAG's edges are out of date (vertices were removed or inserted since they were built); "
            "run DAGQCircuit::build first");
    }
}

void DAGQCircuit::remove_vertexs_need_build(const std::vector<std::uint64_t>& ids) {
    std::set<std::uint64_t> doomed;
    // Every id is checked before anything is removed; a repeated id passes because its vertex is
    // still live, and the set drops the repeat.
    for (std::uint64_t id : ids) {
        if (id >= next_id || vertex_index[id] == nullptr)
            throw std::runtime_error("DAGQCircuit::remove_vertexs_need_build: vertex not found.");
        doomed.insert(id);
    }
    for (std::uint64_t id : doomed) erase_unlinked(id);
    circuit_dirty_ = true;
}

void DAGQCircuit::pop_back_vertex() {
    // On an empty list nothing is erased, yet the view is still marked dirty.
    if (!vertices.empty()) erase_unlinked(vertices.back().id);
    circuit_dirty_ = true;
}

void DAGQCircuit::clear() {
    vertex_index.clear();
    positions_.clear();
    vertices.clear();
    circuit_dirty_ = true;
    edges_stale_ = false;
    next_id = 0;
}

void DAGQCircuit::renumber_vertices() {
    // Edges are pointers, not ids, so renumbering leaves them intact; only the index and positions
    // are rebuilt.
    next_id = 0;
    vertex_index.clear();
    positions_.clear();
    reserve_index(vertices.size());
    for (auto it = vertices.begin(); it != vertices.end(); ++it) {
        it->id = next_id++;
        vertex_index.push_back(&*it);
        positions_.push_back(it);
    }
}

const QCircuit& DAGQCircuit::get_circuit() {
    if (circuit_dirty_) {
        circuit_ = QCircuit();
        circuit_.m_items.reserve(vertices.size());
        // Each gate copied straight into its item, not into a temporary first.
        for (const DAGVertex& v : vertices) circuit_.m_items.emplace_back(std::in_place_index<0>, v.gate);
        circuit_.m_register.m_qubits_valid = false;
        circuit_dirty_ = false;
    }
    return circuit_;
}

std::vector<QGate> DAGQCircuit::get_gates() const {
    std::vector<QGate> gates;
    gates.reserve(vertices.size());
    // Copies each gate; the list and its vertices stay as they are.
    for (const DAGVertex& v : vertices) gates.push_back(v.gate);
    return gates;
}

std::vector<std::uint64_t> DAGQCircuit::successor_ids(std::uint64_t id) const {
    require_current_edges("DAGQCircuit::successor_ids");
    const DAGVertex& v = live_vertex(id, "DAGQCircuit::successor_ids");
    std::vector<std::uint64_t> ids;
    ids.reserve(v.successors.size());
    for (const DAGVertex* s : v.successors) ids.push_back(s->id);
    return ids;
}

std::vector<std::vector<int>> DAGQCircuit::find_gate_runs(std::set<int> gate_types) const {
    require_current_edges("DAGQCircuit::find_gate_runs");
    // Indexed by id; every live id is below vertex_index.size().
    std::vector<char> visited(vertex_index.size(), 0);
    std::vector<std::vector<int>> runs;
    for (const DAGVertex& start : vertices) {
        // A vertex an earlier run took leads along that run's own chain, so it would start an empty run.
        if (gate_types.count(start.gate.m_gate_type) == 0 || visited[start.id]) continue;
        std::vector<int> run;
        const DAGVertex* v = &start;
        while (true) {
            // A chain can run into a vertex an earlier run took; it is left out of this run, but
            // the walk continues through it.
            if (!visited[v->id]) {
                run.push_back(static_cast<int>(v->id));
                visited[v->id] = 1;
            }
            // A fork or an end stops the chain, as does a single successor whose type is outside
            // gate_types.
            if (v->successors.size() != 1) break;
            v = v->successors.front();
            if (gate_types.count(v->gate.m_gate_type) == 0) break;
        }
        // A run whose vertices were all taken already is dropped.
        if (!run.empty()) runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace Zelqor3
