/*
 * Exercises DAGQCircuit's editing and linking on small gate lists: dag_of fills the vertex list
 * without edges, build links vertices that act on the same qubits, and the other members insert,
 * remove, renumber, copy and move vertices. Each test checks the result with expect_dag_invariants
 * and compares edge, id and gate-type lists against expected values. One thread runs through all
 * of them. Batched removals, pops of linked vertices and inserts after a build leave edges out of
 * date, and operations that follow edges must throw until build runs again. The cached view from
 * get_circuit must be regenerated only after a change, which the tests detect through its m_name.
 */
#include "Transpiler/DAG/DAGQCircuit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/GateType.h"
#include "DAGInvariants.h"
#include "RandomCircuits.h"
#include "TranspilerTestInputs.h"

namespace {

using namespace Zelqor3;
using transpiler_test::dag_of;
using transpiler_test::expect_dag_invariants;
using transpiler_test::gate_of;
using Edge = std::pair<std::uint64_t, std::uint64_t>;

// Shorthands for one-qubit Y and Z gates built with gate_of, since these tests call no factory
// helper for them.
QGate y_gate(std::size_t q) { return gate_of(Y, {q}); }
QGate z_gate(std::size_t q) { return gate_of(Z, {q}); }

// Every edge as (from id, to id), in successor-list order, vertices in list order.
std::vector<Edge> edges_of(const DAGQCircuit& dag) {
    std::vector<Edge> edges;
    for (const DAGVertex& v : dag.vertices)
        for (const DAGVertex* s : v.successors) edges.emplace_back(v.id, s->id);
    return edges;
}

// Predecessor ids of vertex id in stored order; vertex_index[id] is dereferenced unchecked, so id
// must be live.
std::vector<std::uint64_t> predecessor_ids(const DAGQCircuit& dag, std::uint64_t id) {
    std::vector<std::uint64_t> ids;
    for (const DAGVertex* p : dag.vertex_index[id]->predecessors) ids.push_back(p->id);
    return ids;
}

// Vertex ids in list order, the order insert splices into and renumber_vertices numbers by.
std::vector<std::uint64_t> list_ids(const DAGQCircuit& dag) {
    std::vector<std::uint64_t> ids;
    for (const DAGVertex& v : dag.vertices) ids.push_back(v.id);
    return ids;
}

// Gate types in list order, widened to int so they compare directly with brace lists of GateType
// enumerators.
std::vector<int> list_types(const DAGQCircuit& dag) {
    std::vector<int> types;
    for (const DAGVertex& v : dag.vertices) types.push_back(v.gate.m_gate_type);
    return types;
}

// Ids start at 0 in gate order, so in "H(0), CNOT(0,1), X(1)" the edges are H -> CNOT over qubit 0
// and CNOT -> X over qubit 1.
TEST(dag_build, edges_follow_the_qubits) {
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        std::vector<Edge> edges;
    };
    // The wide-gate and mark cases expect no edges at all: even X(5), on a qubit the TOFFOLI does
    // not touch, gets no predecessor.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"H(0), CNOT(0,1), X(1)", {make_gate_h(0), make_gate_cnot(0, 1), make_gate_x(1)}, {{0, 1}, {1, 2}}},
        {"CNOT(0,1) then CZ(0,1): one edge", {make_gate_cnot(0, 1), make_gate_cz(0, 1)}, {{0, 1}}},
        {"a three-qubit gate resets every qubit, not only its own",
         {make_gate_h(0), gate_of(TOFFOLI, {0, 1, 2}), make_gate_x(5), make_gate_h(0)},
         {}},
        {"a mark resets like a wide gate",
         {make_gate_h(0), make_gate_x(3), gate_of(Measure, {0}), make_gate_h(0), make_gate_x(3)},
         {}},
        {"a one-qubit gate with a control links through both qubits",
         {make_gate_h(0), make_gate_h(1), gate_of(X, {1}, {0}), z_gate(0)},
         {{0, 2}, {1, 2}, {2, 3}}},
        {"qubit 150 grows the table", {make_gate_h(150), make_gate_x(150)}, {{0, 1}}},
        {"both qubits as controls", {make_gate_h(0), gate_of(Z, {}, {0, 1}), make_gate_x(1)}, {{0, 1}, {1, 2}}},
        {"first target is linked first",
         {make_gate_h(0), make_gate_h(1), make_gate_cnot(1, 0), z_gate(0), z_gate(1)},
         {{0, 2}, {1, 2}, {2, 3}, {2, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag = dag_of(c.gates);
        // dag_of only fills the vertex list, so there must be no edge before build.
        EXPECT_TRUE(edges_of(dag).empty());
        dag.build();
        expect_dag_invariants(dag);
        EXPECT_EQ(edges_of(dag), c.edges);
    }
    // The CNOT(1,0) above takes its first target's predecessor first.
    DAGQCircuit dag = dag_of(cases.back().gates);
    dag.build();
    // The CNOT(1,0) lists H(1) (id 1) before H(0) (id 0), so its qubit 1 is the one linked first.
    EXPECT_EQ(predecessor_ids(dag, 2), (std::vector<std::uint64_t>{1, 0}));
}

TEST(dag_build, rebuild_replaces_edges_and_a_gate_on_no_qubit_throws) {
    DAGQCircuit dag = dag_of({make_gate_h(0), make_gate_x(0), gate_of(H, {}), y_gate(0)});
    try {
        dag.build();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DAGQCircuit::build:  Only supports single and double gate");
    }
    // The throw on the qubit-less gate at id 2 leaves the edges linked before it, H(0) -> X(0), in
    // place.
    EXPECT_EQ(edges_of(dag), (std::vector<Edge>{{0, 1}}));
    // Dropping the qubit-less vertex lets build pass; ids are not renumbered, so Y(0) stays id 3
    // and is linked from 1.
    dag.remove_vertexs_need_build({2});
    dag.build();
    // A second build must replace the first one's edges; if it added to them, each edge would
    // appear twice below.
    dag.build();
    expect_dag_invariants(dag);
    EXPECT_EQ(edges_of(dag), (std::vector<Edge>{{0, 1}, {1, 3}}));
}

TEST(dag_from_circuit, drops_marks_and_makes_no_edges) {
    QCircuit circuit;
    circuit.append_gate(make_gate_h(0));
    circuit.append_gate(gate_of(BARRIER, {0, 1}));
    QCircuit nested;
    nested.append_gate(make_gate_cnot(0, 1));
    nested.append_gate(gate_of(Measure, {1}));
    circuit.append_circuit(nested);
    circuit.append_gate(gate_of(ECHO, {0}));
    circuit.append_gate(gate_of(IDLE, {1}));
    circuit.append_gate(make_gate_t(1));

    DAGQCircuit dag(circuit);
    expect_dag_invariants(dag);
    // BARRIER, Measure, ECHO and IDLE are dropped and the nested circuit's CNOT is taken in line,
    // so ids run 0, 1, 2 with no gaps.
    EXPECT_EQ(list_types(dag), (std::vector<int>{H, CNOT, T}));
    EXPECT_EQ(list_ids(dag), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_TRUE(edges_of(dag).empty());
    // A fresh fill counts as a change, so the next get_circuit regenerates the view.
    EXPECT_TRUE(dag.circuit_dirty());
    EXPECT_FALSE(dag.has_layout);

    // Refilling starts the numbering again.
    dag.from_circuit(circuit, true);
    expect_dag_invariants(dag);
    // With the second argument true only the CNOT is kept here, and next_id 1 shows that ids
    // restart at 0 instead of continuing after 2.
    EXPECT_EQ(list_types(dag), (std::vector<int>{CNOT}));
    EXPECT_EQ(dag.next_id, 1u);
}

TEST(dag_insert, splices_behind_the_named_vertices) {
    // Vertex 7 is spliced in behind vertex 0, so it stands before vertex 3 in the list.
    DAGQCircuit dag = dag_of(transpiler_test::random_gates(1, 3, 7));
    // The new vertex takes id 7, the next_id after the seven gates with ids 0 to 6.
    dag.insert({{0, {make_gate_h(0)}}});
    expect_dag_invariants(dag);
    EXPECT_EQ(list_ids(dag), (std::vector<std::uint64_t>{0, 7, 1, 2, 3, 4, 5, 6}));

    // Entries are taken in ascending order: 3 in the first scan, 7 (behind it) only in a second one.
    dag.get_circuit();
    // The Z behind 3 gets id 8; then X and Y, behind 7, get 9 and 10 and keep their given order.
    dag.insert({{7, {make_gate_x(0), y_gate(0)}}, {3, {z_gate(1)}}});
    expect_dag_invariants(dag);
    EXPECT_EQ(list_ids(dag), (std::vector<std::uint64_t>{0, 7, 9, 10, 1, 2, 3, 8, 4, 5, 6}));
    EXPECT_EQ(dag.vertex_index[9]->gate.m_gate_type, X);
    EXPECT_EQ(dag.vertex_index[10]->gate.m_gate_type, Y);
    EXPECT_EQ(dag.vertex_index[8]->gate.m_gate_type, Z);
    EXPECT_TRUE(dag.circuit_dirty());
    // Renumbering gives each vertex its list position as id, 0 to 10.
    dag.renumber_vertices();
    expect_dag_invariants(dag);
    EXPECT_EQ(list_ids(dag), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(dag_insert, unknown_id_throws_after_the_earlier_entries) {
    // The gates get ids 0 to 7; after vertex 5 is removed, the insert below names it.
    DAGQCircuit dag = dag_of(transpiler_test::random_gates(2, 3, 8));
    dag.remove_vertexs_need_build({5});
    dag.get_circuit();
    try {
        // Entry 3 is spliced in (H gets id 8), entry 5 names the removed vertex and throws, and
        // entry 7 is never reached.
        dag.insert({{3, {make_gate_h(0)}}, {5, {y_gate(0)}}, {7, {make_gate_x(0)}}});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DAGQCircuit::insert: index out of range");
    }
    expect_dag_invariants(dag);
    // Only H(0) behind 3 remains from the failed call, and the DAG stays consistent.
    EXPECT_EQ(list_ids(dag), (std::vector<std::uint64_t>{0, 1, 2, 3, 8, 4, 6, 7}));
    EXPECT_EQ(dag.vertex_index[8]->gate.m_gate_type, H);
    // The partial insert still marks the view dirty.
    EXPECT_TRUE(dag.circuit_dirty());
}

TEST(dag_remove_vertex, links_predecessors_to_successors) {
    struct Case {
        std::string name;
        std::vector<QGate> gates;
        std::uint64_t removed;
        std::vector<Edge> edges;
    };
    // Traced for the fourth case: before removal the edges are 0->1, 0->2, 1->2 and 2->3; removing
    // 2 links 0 to 3 over qubit 0 and 1 to 3 over qubit 1.
    const std::vector<Case> cases = {
        {"only the shared qubit is relinked",
         {make_gate_h(0), make_gate_cnot(0, 1), make_gate_x(0), y_gate(1)},
         1,
         {{0, 2}}},
        {"a predecessor already linked gets no second edge",
         {make_gate_cnot(0, 1), make_gate_h(0), make_gate_cz(0, 1)},
         1,
         {{0, 2}}},
        {"each qubit links its own pair",
         {make_gate_h(0), make_gate_h(1), make_gate_cnot(0, 1), z_gate(0), z_gate(1)},
         2,
         {{0, 3}, {1, 4}}},
        {"a qubit links only the first pair that claims it",
         {make_gate_cnot(0, 1), make_gate_h(1), make_gate_cnot(0, 1), make_gate_cz(0, 1)},
         2,
         {{0, 1}, {0, 3}, {1, 3}}},
        {"the last vertex", {make_gate_h(0), make_gate_x(0)}, 1, {}},
        {"the first vertex", {make_gate_h(0), make_gate_x(0)}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag = dag_of(c.gates);
        dag.build();
        // get_circuit clears the dirty flag first, so the check after the removal shows that
        // remove_vertex sets it.
        dag.get_circuit();
        dag.remove_vertex(c.removed);
        expect_dag_invariants(dag);
        EXPECT_EQ(edges_of(dag), c.edges);
        // The index keeps its slot but empties it, so next_id and other ids are unchanged.
        EXPECT_EQ(dag.vertex_index[c.removed], nullptr);
        EXPECT_TRUE(dag.circuit_dirty());
    }
}

TEST(dag_remove_vertex, keeps_the_dependencies_a_rebuild_would_make) {
    // On random circuits of one- and two-qubit gates, removing vertices one by one keeps every edge that a
    // rebuild of the remaining list makes. It may keep more: a predecessor and a successor that share a qubit
    // the removed gate did not act on are linked too, but only where the rebuilt DAG already orders them.
    transpiler_test::RandomCircuitOptions options;
    // A share of controlled gates makes the controls count as linked qubits too.
    options.control_share = 0.1;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        SCOPED_TRACE(seed);
        DAGQCircuit dag = dag_of(transpiler_test::random_gates(seed, 4, 40, options));
        dag.build();
        // Every third id from seed % 3; ids stay stable across remove_vertex, so each one named is
        // still live.
        for (std::uint64_t id = seed % 3; id < 40; id += 3) {
            dag.remove_vertex(id);
            expect_dag_invariants(dag);
        }
        // Edges after the removals, before a rebuild replaces them with freshly linked ones.
        const std::vector<Edge> relinked = edges_of(dag);
        dag.build();
        const std::vector<Edge> rebuilt = edges_of(dag);
        const std::set<Edge> relinked_set(relinked.begin(), relinked.end());
        // No dependency may be lost: each rebuilt edge must already be among the relinked ones.
        for (const Edge& e : rebuilt) EXPECT_TRUE(relinked_set.count(e)) << e.first << " -> " << e.second;
        // Each extra relinked edge must still follow from a path of rebuilt edges, so relinking
        // never orders two gates the rebuild leaves unordered.
        for (const Edge& e : relinked) {
            // Reachability over the rebuilt edges.
            std::set<std::uint64_t> reached = {e.first};
            std::vector<std::uint64_t> stack = {e.first};
            while (!stack.empty()) {
                const std::uint64_t at = stack.back();
                stack.pop_back();
                // successor_ids now reads the rebuilt edges, as build ran after the relinked list
                // was taken.
                for (std::uint64_t next : dag.successor_ids(at))
                    if (reached.insert(next).second) stack.push_back(next);
            }
            EXPECT_TRUE(reached.count(e.second)) << e.first << " -> " << e.second << " orders unrelated gates";
        }
    }
}

TEST(dag_remove_vertexs_need_build, checks_every_id_first) {
    // After the removal of X(0) below, the live ids are 0, 1 and 3, with next_id 4.
    DAGQCircuit dag = dag_of({make_gate_h(0), make_gate_cnot(0, 1), make_gate_x(0), y_gate(1)});
    dag.build();
    dag.remove_vertex(2);
    dag.get_circuit();

    // Each list holds one valid id next to a bad one: 2 is removed, 4 was never given, and 1 << 31
    // lies far past the index.
    for (const auto& ids : std::vector<std::vector<std::uint64_t>>{{1, 2}, {0, 4}, {3, 1u << 31}}) {
        SCOPED_TRACE(std::to_string(ids[1]));
        try {
            dag.remove_vertexs_need_build(ids);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "DAGQCircuit::remove_vertexs_need_build: vertex not found.");
        }
        expect_dag_invariants(dag);
        // The valid id in each list was not removed either, so all ids are checked before any
        // vertex goes.
        EXPECT_EQ(list_ids(dag), (std::vector<std::uint64_t>{0, 1, 3}));
        // A refused call leaves the view clean; get_circuit above cleared it.
        EXPECT_FALSE(dag.circuit_dirty());
    }

    // A repeated id removes its vertex once; the neighbours keep their stale edges until the next build.
    dag.remove_vertexs_need_build({1, 1});
    // Edges are not checked, as vertex 0 still points at the freed CNOT.
    expect_dag_invariants(dag, false);
    EXPECT_EQ(list_ids(dag), (std::vector<std::uint64_t>{0, 3}));
    // Removal never lowers next_id, so ids are not reused.
    EXPECT_EQ(dag.next_id, 4u);
    EXPECT_EQ(dag.vertex_index[0]->successors.size(), 1u);
    EXPECT_TRUE(dag.circuit_dirty());
    dag.build();
    expect_dag_invariants(dag);
    EXPECT_TRUE(edges_of(dag).empty());
}

TEST(dag_copy, copies_are_independent_and_point_into_themselves) {
    DAGQCircuit source = dag_of(transpiler_test::random_gates(4, 3, 30));
    source.build();
    source.remove_vertex(5);
    // The layout fields are set so the copy checks below can tell which ones are carried over.
    source.qubit_mapping = {{0, 2}, {1, 0}};
    source.has_layout = true;

    DAGQCircuit copy(source);
    expect_dag_invariants(copy);
    // A copy takes the mapping and the vertices but not the layout flag, which stays at its
    // default.
    EXPECT_FALSE(copy.has_layout);
    EXPECT_EQ(copy.qubit_mapping, source.qubit_mapping);
    EXPECT_EQ(copy.next_id, source.next_id);
    EXPECT_EQ(list_ids(copy), list_ids(source));
    EXPECT_EQ(edges_of(copy), edges_of(source));
    // Pointers must lead into the copy's own vertices; a copy that kept the source's addresses
    // would fail here.
    std::set<const DAGVertex*> own;
    for (const DAGVertex& v : copy.vertices) own.insert(&v);
    for (const DAGVertex& v : copy.vertices) {
        for (const DAGVertex* s : v.successors) EXPECT_TRUE(own.count(s));
        for (const DAGVertex* p : v.predecessors) EXPECT_TRUE(own.count(p));
    }

    // Editing the copy must leave the source's vertex 10 and first gate as they were.
    copy.remove_vertex(10);
    copy.vertices.front().gate.m_gate_type = Z;
    expect_dag_invariants(source);
    EXPECT_NE(source.vertex_index[10], nullptr);
    EXPECT_NE(source.vertices.front().gate.m_gate_type, Z);

    // Copy assignment and move assignment keep the target's own layout flag.
    DAGQCircuit target;
    target.has_layout = true;
    // Copy assignment keeps the target's has_layout true even though the source's is also true;
    // the flag is not copied.
    target = source;
    expect_dag_invariants(target);
    EXPECT_TRUE(target.has_layout);
    DAGQCircuit moved_to;
    moved_to = std::move(copy);
    expect_dag_invariants(moved_to);
    // The moved-from DAG is left empty but still consistent.
    expect_dag_invariants(copy);
    EXPECT_FALSE(moved_to.has_layout);
    EXPECT_EQ(moved_to.qubit_mapping, source.qubit_mapping);
    // The removal of vertex 10 done on copy travels with the move.
    EXPECT_EQ(moved_to.vertex_index[10], nullptr);
    EXPECT_TRUE(copy.vertices.empty());
    // A moved-to DAG keeps working: its removals find their vertices.
    moved_to.remove_vertex(11);
    expect_dag_invariants(moved_to);
    DAGQCircuit constructed(std::move(moved_to));
    constructed.remove_vertex(12);
    expect_dag_invariants(constructed);
}

TEST(dag_view, rebuilt_only_after_a_change) {
    // Each change below is applied to the result of the ones before it, so the expected types
    // accumulate.
    DAGQCircuit dag = dag_of({make_gate_h(0), make_gate_cnot(0, 1), make_gate_x(1)});
    struct Change {
        std::string name;
        void (*apply)(DAGQCircuit&);
        std::vector<int> types;
    };
    // Ids are renumbered before each change, so "remove" 2 removes the CNOT (list H, Z, CNOT, ...)
    // and "batched removal" 0 removes H.
    const std::vector<Change> changes = {
        {"append", [](DAGQCircuit& d) { d.append_gate(make_gate_t(0)); }, {H, CNOT, X, T}},
        {"append list", [](DAGQCircuit& d) { d.append_gates({make_gate_s(1)}, false); }, {H, CNOT, X, T, S}},
        {"insert",
         [](DAGQCircuit& d) {
             d.insert({{0, {z_gate(0)}}});
         },
         {H, Z, CNOT, X, T, S}},
        {"remove", [](DAGQCircuit& d) { d.remove_vertex(2); }, {H, Z, X, T, S}},
        {"batched removal", [](DAGQCircuit& d) { d.remove_vertexs_need_build({0}); }, {Z, X, T, S}},
        {"pop back", [](DAGQCircuit& d) { d.pop_back_vertex(); }, {Z, X, T}},
        {"clear", [](DAGQCircuit& d) { d.clear(); }, {}},
    };
    // m_name marks one generated view; a new name means the view was rebuilt.
    std::string name = dag.get_circuit().m_name;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        dag.build();
        // build and renumber_vertices run before every change, so the check below shows that
        // neither regenerates the view.
        dag.renumber_vertices();
        EXPECT_EQ(dag.get_circuit().m_name, name) << "build and renumbering keep the view";
        change.apply(dag);
        // Batched removal and pop back can leave stale edges, so only the index is checked here.
        expect_dag_invariants(dag, false);
        const QCircuit& view = dag.get_circuit();
        EXPECT_NE(view.m_name, name);
        name = view.m_name;
        std::vector<int> types;
        // Every item of a view made from the DAG is a QGate, so std::get does not throw here.
        for (const auto& item : view.m_items) types.push_back(std::get<QGate>(item).m_gate_type);
        EXPECT_EQ(types, change.types);
        // A second read with no change in between returns the same view.
        EXPECT_EQ(dag.get_circuit().m_name, name);
    }
}

TEST(dag_edit, pop_back_clear_and_renumber) {
    DAGQCircuit empty;
    // Popping an empty DAG is a no-op, and build on it throws nothing.
    empty.pop_back_vertex();
    empty.build();
    expect_dag_invariants(empty);
    EXPECT_TRUE(empty.get_circuit().m_items.empty());
    EXPECT_TRUE(empty.get_gates().empty());

    DAGQCircuit dag = dag_of({make_gate_h(0), make_gate_x(0), y_gate(0)});
    dag.pop_back_vertex();
    expect_dag_invariants(dag, false);
    // The popped vertex's slot is emptied but next_id stays 3, as with other removals.
    EXPECT_EQ(dag.vertex_index[2], nullptr);
    EXPECT_EQ(dag.next_id, 3u);
    dag.build();
    // Vertex 0 regains its single successor X(0) once build relinks.
    EXPECT_EQ(dag.successor_ids(0), (std::vector<std::uint64_t>{1}));

    dag.qubit_mapping = {{0, 1}};
    dag.has_layout = true;
    dag.clear();
    expect_dag_invariants(dag);
    EXPECT_EQ(dag.next_id, 0u);
    // clear empties vertices and resets next_id but keeps has_layout and qubit_mapping.
    EXPECT_TRUE(dag.has_layout);
    EXPECT_EQ(dag.qubit_mapping.size(), 1u);
    // append_gate returns the DAG, so calls chain; ids start again at 0.
    dag.append_gate(z_gate(0)).append_gate(z_gate(1));
    EXPECT_EQ(list_ids(dag), (std::vector<std::uint64_t>{0, 1}));
}

TEST(dag_edit, ids_of_removed_or_unknown_vertices_are_refused) {
    DAGQCircuit dag = dag_of({make_gate_h(0), make_gate_x(0)});
    dag.build();
    dag.remove_vertex(0);
    // A removed id and an id never given both throw out_of_range.
    EXPECT_THROW(dag.remove_vertex(0), std::out_of_range);
    EXPECT_THROW(dag.remove_vertex(7), std::out_of_range);
    EXPECT_THROW(dag.successor_ids(0), std::out_of_range);
    // The refused calls leave X(0) as the only vertex.
    expect_dag_invariants(dag);
    EXPECT_EQ(dag.vertices.size(), 1u);
}

// Removals that leave neighbours pointing at freed vertices make every operation that follows edges refuse the
// DAG until the next build; removals and additions that leave no such pointer keep the DAG usable.
TEST(dag_stale_edges, operations_that_follow_edges_refuse_until_the_next_build) {
    const std::vector<QGate> gates{make_gate_h(0), make_gate_cnot(0, 1), make_gate_x(0), y_gate(1)};
    struct Case {
        std::string name;
        DAGQCircuit (*make)(const std::vector<QGate>&);
        bool stale;
    };
    const std::vector<Case> cases = {
        {"batched removal of a linked vertex",
         [](const std::vector<QGate>& g) {
             DAGQCircuit dag = transpiler_test::built(g);
             dag.remove_vertexs_need_build({1});
             return dag;
         },
         true},
        {"last vertex popped while linked",
         [](const std::vector<QGate>& g) {
             DAGQCircuit dag = transpiler_test::built(g);
             dag.pop_back_vertex();
             return dag;
         },
         true},
        {"copy of a stale DAG",
         [](const std::vector<QGate>& g) {
             DAGQCircuit dag = transpiler_test::built(g);
             dag.remove_vertexs_need_build({2});
             DAGQCircuit copy(dag);
             return copy;
         },
         true},
        {"stale, then renumbered and given more gates",
         [](const std::vector<QGate>& g) {
             DAGQCircuit dag = transpiler_test::built(g);
             dag.remove_vertexs_need_build({0});
             dag.renumber_vertices();
             dag.insert({{0, {make_gate_t(0)}}});
             dag.append_gate(make_gate_s(1));
             return dag;
         },
         true},
        {"batched removal before any build",
         [](const std::vector<QGate>& g) {
             DAGQCircuit dag = dag_of(g);
             dag.remove_vertexs_need_build({1});
             return dag;
         },
         false},
        {"append and pop back of an unlinked vertex after a build",
         [](const std::vector<QGate>& g) {
             DAGQCircuit dag = transpiler_test::built(g);
             dag.append_gate(make_gate_s(1));
             dag.pop_back_vertex();
             return dag;
         },
         false},
        // The edge from the CNOT to X(0) would pass over the new T(0).
        {"insert after a build",
         [](const std::vector<QGate>& g) {
             DAGQCircuit dag = transpiler_test::built(g);
             dag.insert({{1, {make_gate_t(0)}}});
             return dag;
         },
         true},
        {"insert before any build",
         [](const std::vector<QGate>& g) {
             DAGQCircuit dag = dag_of(g);
             dag.insert({{1, {make_gate_t(0)}}});
             return dag;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag = c.make(gates);
        // A batched removal or insert before any build leaves no edge behind, so those cases are
        // not stale; renumbering and later additions do not end staleness.
        EXPECT_EQ(dag.edges_stale(), c.stale);
        // The first live id, which differs by case since some cases remove vertex 0.
        const std::uint64_t first = dag.vertices.front().id;
        const std::vector<std::uint64_t> ids = list_ids(dag);
        const std::vector<std::pair<std::string, std::function<void()>>> operations = {
            {"DAGQCircuit::find_gate_runs", [&] { dag.find_gate_runs({CNOT}); }},
            {"DAGQCircuit::successor_ids", [&] { dag.successor_ids(first); }},
            {"DAGQCircuit::remove_vertex", [&] { dag.remove_vertex(first); }},
        };
        for (const auto& [name, run] : operations) {
            SCOPED_TRACE(name);
            // Non-stale cases skip the refusal checks and go straight to the checks after the
            // loop.
            if (!c.stale) continue;
            try {
                run();
                ADD_FAILURE() << "no exception";
            } catch (const std::logic_error& e) {
                EXPECT_EQ(std::string(e.what()), name +
                                                     ": the DAG's edges are out of date (vertices were removed or "
                                                     "inserted since they were built); run DAGQCircuit::build first");
            }
            // A refused call must change nothing, remove_vertex included.
            EXPECT_EQ(list_ids(dag), ids);
        }
        // A build ends it: everything works again, on edges that lead only to live vertices.
        if (c.stale) dag.build();
        EXPECT_FALSE(dag.edges_stale());
        expect_dag_invariants(dag);
        EXPECT_NO_THROW(dag.find_gate_runs({CNOT}));
        EXPECT_NO_THROW(dag.successor_ids(first));
        // remove_vertex of the same first vertex now succeeds.
        dag.remove_vertex(first);
        expect_dag_invariants(dag);
    }
}

TEST(shared_qubits, claims_the_common_qubits_of_b_in_order) {
    std::set<int> claimed;
    // Both qubits are shared and neither is claimed yet, so both are claimed and the call returns
    // true.
    EXPECT_TRUE(shared_qubits(make_gate_cnot(0, 1), make_gate_cz(1, 0), claimed));
    EXPECT_EQ(claimed, (std::set<int>{0, 1}));
    // The only shared qubit, 1, is already claimed, so nothing new is claimed and the result is
    // false.
    EXPECT_FALSE(shared_qubits(make_gate_cnot(0, 1), make_gate_h(1), claimed));
    EXPECT_FALSE(shared_qubits(make_gate_h(2), make_gate_h(3), claimed));
    // The control qubit 3 counts: it is shared with H(3), unclaimed, and is added.
    EXPECT_TRUE(shared_qubits(gate_of(X, {2}, {3}), make_gate_h(3), claimed));
    EXPECT_EQ(claimed, (std::set<int>{0, 1, 3}));
}

}  // namespace
