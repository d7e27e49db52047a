#pragma once

// The structural invariants of a DAGQCircuit, for tests: index size equals next_id, every live vertex is
// indexed under its own unique id, every edge is stored on both ends and, when the edges are current, no
// edge leads to a removed vertex.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Transpiler/DAG/DAGQCircuit.h"

namespace transpiler_test {

inline void expect_dag_invariants(const Zelqor3::DAGQCircuit& dag, bool edges_current = true) {
    using Zelqor3::DAGVertex;
    EXPECT_EQ(dag.vertex_index.size(), dag.next_id);
    std::set<const DAGVertex*> live;
    std::set<std::uint64_t> ids;
    for (const DAGVertex& v : dag.vertices) {
        live.insert(&v);
        EXPECT_TRUE(ids.insert(v.id).second) << "id " << v.id << " given twice";
        ASSERT_LT(v.id, dag.vertex_index.size());
        EXPECT_EQ(dag.vertex_index[v.id], &v) << "index entry of " << v.id;
    }
    const auto indexed = std::count_if(dag.vertex_index.begin(), dag.vertex_index.end(),
                                       [](const DAGVertex* v) { return v != nullptr; });
    EXPECT_EQ(static_cast<std::size_t>(indexed), dag.vertices.size());
    if (!edges_current) return;
    auto count = [](const std::vector<DAGVertex*>& list, const DAGVertex* v) {
        return std::count(list.begin(), list.end(), v);
    };
    for (const DAGVertex& v : dag.vertices) {
        for (const DAGVertex* s : v.successors) {
            ASSERT_TRUE(live.count(s)) << "edge from " << v.id << " into a removed vertex";
            EXPECT_EQ(count(s->predecessors, &v), count(v.successors, s)) << v.id << " -> " << s->id;
        }
        for (const DAGVertex* p : v.predecessors) {
            ASSERT_TRUE(live.count(p)) << "edge into " << v.id << " from a removed vertex";
            EXPECT_EQ(count(p->successors, &v), count(v.predecessors, p)) << p->id << " -> " << v.id;
        }
    }
}

}  // namespace transpiler_test
