#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/DAG/DAGVertex.h"

namespace Zelqor3 {

// A circuit as a DAG of gates: one vertex per gate, in a list in circuit order, with dependency edges
// between consecutive gates on a qubit. Every pass works on one in place.
//
// Invariants the operations keep:
// - vertex_index has exactly next_id entries; entry i points to the live vertex whose id is i, or is
//   null once that vertex is removed. Ids are not given twice until renumber_vertices(), clear() or
//   from_circuit() restart the numbering.
// - The list order is the circuit order. Ids ascend along the list after from_circuit(), appends and
//   renumber_vertices(); vertices spliced in by insert() carry larger ids wherever they stand.
// - Edges are current only after build(); remove_vertex() keeps them current. Appends, insert() and
//   remove_vertexs_need_build() make no edges and may leave neighbours pointing at removed vertices:
//   call build() before anything follows edges again. The DAG remembers when its edges may point at
//   removed vertices or pass over inserted ones (edges_stale()), and the operations that follow edges
//   refuse to run then.
// - After build(), gates of type BARRIER (55) and above and gates on more than two qubits have no edges,
//   and no edge crosses them on any qubit.
//
// The members are public for the passes; change the vertex list only through the operations below.
class DAGQCircuit {
public:
    std::list<DAGVertex> vertices;
    std::vector<DAGVertex*> vertex_index;
    std::uint64_t next_id = 0;
    // Logical qubit to physical qubit, written by the layout and routing passes.
    std::unordered_map<int, int> qubit_mapping;
    // Set by the layout pass when it found a mapping.
    bool has_layout = false;

    DAGQCircuit();
    explicit DAGQCircuit(const QCircuit& circuit);
    // Copies the vertices with their ids and gates and re-points every edge into the copy; has_layout is
    // false in the copy whatever the source holds. A source whose edges are stale is copied without edges
    // (they cannot be followed) and its copy is stale as well.
    DAGQCircuit(const DAGQCircuit& other);
    // Takes everything over, has_layout included; the source is left empty.
    DAGQCircuit(DAGQCircuit&& other) noexcept;
    // A copy as above, installed by move assignment: the target keeps its own has_layout.
    DAGQCircuit& operator=(const DAGQCircuit& other);
    // Takes over the vertices, the index, the mapping, next_id and the view; the target's has_layout stays
    // as it was (the routing pass installs a routed DAG this way). The source is left empty.
    DAGQCircuit& operator=(DAGQCircuit&& other) noexcept;
    ~DAGQCircuit() = default;

    // Replaces the content by the circuit's flattened gates (with two_qubit_only, only gates on exactly two
    // qubits), dropping types BARRIER and above; no edges.
    void from_circuit(const QCircuit& circuit, bool two_qubit_only);
    // Appends a vertex per gate, skipping types BARRIER and above when drop_markers is set; no edges.
    void append_gates(const std::vector<QGate>& gates, bool drop_markers);
    // The same, taking the gates over instead of copying them.
    void append_gates(std::vector<QGate>&& gates, bool drop_markers);
    DAGQCircuit& append_gate(const QGate& gate);
    DAGQCircuit& append_gate(QGate&& gate);
    void reserve_index(std::size_t count);

    // No duplicate check.
    static void add_edge(DAGVertex& from, DAGVertex& to);
    // Throws all edges away and derives them from the list order. A gate on no qubit throws
    // std::runtime_error("DAGQCircuit::build:  Only supports single and double gate").
    void build();

    // Splices the gates of each entry, in order, right behind the vertex with that id (entries taken in
    // ascending id order); new vertices get fresh ids and no edges, and a DAG that had edges has stale ones
    // (an edge may pass over a new vertex). An id that names no vertex throws
    // std::runtime_error("DAGQCircuit::insert: index out of range"); the entries before it stay inserted.
    void insert(const std::map<std::uint64_t, std::vector<QGate>>& gates_after);

    // Removes one vertex and links its predecessors to its successors, so edges stay current: each qubit
    // the two sides share links only the latest predecessor and the earliest successor on it. Throws
    // std::logic_error while the edges are stale.
    void remove_vertex(DAGVertex& vertex);
    // An id that names no live vertex throws std::out_of_range (here and in successor_ids()).
    void remove_vertex(std::uint64_t id);
    // Removes the vertices with these ids (repeats collapse) without touching any other vertex's edges, so
    // the edges are stale from then on when a removed vertex had any. Checks every id first: one that names
    // no live vertex throws std::runtime_error("DAGQCircuit::remove_vertexs_need_build: vertex not found.")
    // and nothing is removed.
    void remove_vertexs_need_build(const std::vector<std::uint64_t>& ids);
    // Removes the last vertex, if any, without touching other vertices' edges (stale edges when it had any).
    void pop_back_vertex();
    // Removes every vertex and restarts the numbering; qubit_mapping and has_layout stay.
    void clear();
    // Gives the vertices ids 0, 1, 2, ... in list order; edges stay valid.
    void renumber_vertices();

    // The gates as a circuit, rebuilt (under a fresh circuit name) when the list changed since the last call.
    const QCircuit& get_circuit();
    std::vector<QGate> get_gates() const;
    // Throws std::logic_error while the edges are stale.
    std::vector<std::uint64_t> successor_ids(std::uint64_t id) const;

    // Chains of gates of the given types in which each gate's only successor is the next gate of the chain;
    // each run lists vertex ids in chain order, runs in the list order of their first vertices. Edges must be
    // current: stale ones throw std::logic_error.
    std::vector<std::vector<int>> find_gate_runs(std::set<int> gate_types) const;

    // Whether some edge may point at a vertex that was removed without a rebuild (by
    // remove_vertexs_need_build() or pop_back_vertex()) or pass over one that insert() added since the
    // last build. build(), clear() and from_circuit() end it.
    bool edges_stale() const { return edges_stale_; }
    // Throws std::logic_error, naming `operation`, while the edges are stale.
    void require_current_edges(const char* operation) const;

private:
    // The list position of each vertex by id (end() once removed), so removals do not search the list.
    std::vector<std::list<DAGVertex>::iterator> positions_;
    QCircuit circuit_;
    bool circuit_dirty_ = true;
    bool edges_stale_ = false;

    DAGVertex& push_vertex(std::list<DAGVertex>::iterator before, const QGate& gate);
    DAGVertex& push_vertex(std::list<DAGVertex>::iterator before, QGate&& gate);
    void index_vertex(std::list<DAGVertex>::iterator it);
    void link_vertex(DAGVertex& v, std::vector<std::int32_t>& last);
    void erase_vertex(std::uint64_t id);
    // Erases the vertex and marks the edges stale when it had any: its neighbours still point at it.
    void erase_unlinked(std::uint64_t id);
    DAGVertex& live_vertex(std::uint64_t id, const char* operation) const;
    void reset_vertices();

public:
    // Whether get_circuit() will rebuild the view.
    bool circuit_dirty() const { return circuit_dirty_; }
};

// For each qubit of b, in QGate::qubits() order, that is also a qubit of a and not yet in `claimed`: claims
// it. True when at least one qubit was claimed.
bool shared_qubits(const QGate& a, const QGate& b, std::set<int>& claimed);

}  // namespace Zelqor3
