#include "Transpiler/Routing/SabreRoute.h"

#include "Transpiler/DAG/DAGQCircuit.h"
#include "Transpiler/Routing/RoutingPass.h"

#include <algorithm>
#include <deque>
#include <random>
#include <stdexcept>
#include <string>

namespace Zelqor3 {

namespace {

thread_local std::optional<std::uint32_t> sabre_seed;

enum class Heuristic {
    basic,
    lookahead,
    decay
};

struct FrontRecord {
    int a;
    int b;
    int position;
};

struct Candidate {
    int a;
    int b;
    double score;
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("sabre_route: " + what); }

std::string text(std::int64_t value) { return std::to_string(value); }

// Node -> number of its connected part of the coupling graph; -1 for numbers that are no node.
std::vector<int> component_of_nodes(const std::set<int>& nodes, const std::vector<std::vector<int>>& adjacency,
                                    std::size_t node_count) {
    std::vector<int> component(node_count, -1);
    int next = 0;
    std::deque<int> queue;
    for (int start : nodes) {
        if (component[start] != -1) continue;
        component[start] = next;
        queue.push_back(start);
        while (!queue.empty()) {
            const int node = queue.front();
            queue.pop_front();
            for (int neighbour : adjacency[node]) {
                if (component[neighbour] == -1) {
                    component[neighbour] = next;
                    queue.push_back(neighbour);
                }
            }
        }
        ++next;
    }
    return component;
}

// Where the search writes the routed gates: a gate list, or the output DAG itself, so that each gate is copied
// once and translated in place.
struct GateListSink {
    std::vector<QGate>& gates;
    void reserve(std::size_t count) { gates.reserve(count); }
    QGate& push(const QGate& gate) {
        gates.push_back(gate);
        return gates.back();
    }
    void pop() { gates.pop_back(); }
};

struct DagSink {
    DAGQCircuit& dag;
    void reserve(std::size_t count) { dag.reserve_index(count); }
    QGate& push(const QGate& gate) {
        dag.append_gate(gate);
        return dag.vertices.back().gate;
    }
    void pop() { dag.pop_back_vertex(); }
};

}  // namespace

void set_sabre_seed(std::optional<std::uint32_t> seed) { sabre_seed = seed; }

void sabre_reset_decay(std::vector<double>& decay) { std::fill(decay.begin(), decay.end(), 1.0); }

void sabre_decay_step(std::vector<double>& decay, std::size_t& decay_counter, int a, int b, double increment) {
    if (decay_counter >= 5) {
        decay_counter = 0;
        sabre_reset_decay(decay);
    } else {
        decay[a] += increment;
        decay[b] += increment;
    }
}

namespace {

// The distance table read through `dist(x, y)`, so the search can use a flat copy and the public functions the
// table as given. Entries are widened as they are read: every sum of them is taken in 64 bits, where no table of
// 32-bit distances can overflow it.
struct NestedDistances {
    const std::vector<std::vector<std::int32_t>>& table;
    std::int64_t operator()(int x, int y) const { return table[x][y]; }
};

struct FlatDistances {
    const std::int32_t* table;
    std::size_t stride;
    std::int64_t operator()(int x, int y) const {
        return table[static_cast<std::size_t>(x) * stride + static_cast<std::size_t>(y)];
    }
};

// `active`: the qubits with upcoming gates whose nodes hold front gates, ascending. `touched` collects the nodes
// whose extended-adjacency lists were written.
template <typename Distance>
std::pair<std::int64_t, int> extended_set(const QubitGateLists& lists, const LayoutVector& layout,
                                          const std::vector<std::size_t>& active, Distance dist,
                                          std::vector<std::vector<int>>& extended_adjacency,
                                          std::vector<int>* touched) {
    thread_local std::vector<std::size_t> cursors;
    cursors.assign(active.size(), 0);
    std::int64_t sum = 0;
    int count = 0;
    for (;;) {
        bool added = false;
        for (std::size_t k = 0; k < active.size(); ++k) {
            const auto& list = lists[active[k]];
            if (cursors[k] == list.size()) continue;
            const int pp = layout[(list.begin() + static_cast<std::ptrdiff_t>(cursors[k]))->second];
            const int pi = layout[active[k]];
            extended_adjacency[pp].push_back(pi);
            extended_adjacency[pi].push_back(pp);
            if (touched) {
                touched->push_back(pp);
                touched->push_back(pi);
            }
            sum += dist(pp, pi);
            ++cursors[k];
            ++count;
            added = true;
        }
        if (!added || count >= 20) break;
    }
    return {static_cast<std::int64_t>(static_cast<double>(sum) * 0.5), count};
}

// The entries of the extended set as (qubit, partner) logical pairs, in the order extended_set() makes them.
void collect_extended_set(const QubitGateLists& lists, const std::vector<std::size_t>& active,
                          std::vector<std::pair<int, int>>& entries) {
    thread_local std::vector<std::size_t> cursors;
    cursors.assign(active.size(), 0);
    for (;;) {
        bool added = false;
        for (std::size_t k = 0; k < active.size(); ++k) {
            const auto& list = lists[active[k]];
            if (cursors[k] == list.size()) continue;
            entries.emplace_back(static_cast<int>(active[k]),
                                 (list.begin() + static_cast<std::ptrdiff_t>(cursors[k]))->second);
            ++cursors[k];
            added = true;
        }
        if (!added || entries.size() >= 20) break;
    }
}

template <typename Distance>
double lookahead_score(int a, int b, std::size_t front_size, int extended_count, std::int64_t front_distance_sum,
                       std::int64_t halved_extended_sum, Distance dist, const std::vector<int>& partner,
                       const std::vector<std::vector<int>>& extended_adjacency) {
    const int pa = partner[a];
    const int pb = partner[b];
    std::int64_t before = 0;
    std::int64_t after = 0;
    if (pa != -1) {
        before += dist(a, pa);
        after += dist(b, pa);
    }
    if (pb != -1) {
        before += dist(b, pb);
        after += dist(a, pb);
    }
    double front = static_cast<double>(front_distance_sum + after - before);
    if (front_size >= 1) front /= static_cast<double>(front_size);

    std::int64_t extended_before = 0;
    std::int64_t extended_after = 0;
    if (static_cast<std::size_t>(a) < extended_adjacency.size()) {
        for (int x : extended_adjacency[a]) {
            extended_before += dist(a, x);
            extended_after += dist(b, x);
        }
    }
    if (static_cast<std::size_t>(b) < extended_adjacency.size()) {
        for (int x : extended_adjacency[b]) {
            extended_before += dist(b, x);
            extended_after += dist(a, x);
        }
    }
    double extended = static_cast<double>(halved_extended_sum + extended_after - extended_before);
    if (extended_count >= 1) extended /= static_cast<double>(extended_count);
    return front + 0.1 * extended;
}

}  // namespace

std::pair<std::int64_t, int> sabre_extended_set(const QubitGateLists& qubit_gate_lists, const LayoutVector& layout,
                                                const std::vector<int>& partner,
                                                const std::vector<std::vector<std::int32_t>>& distances,
                                                std::vector<std::vector<int>>& extended_adjacency,
                                                std::size_t list_count) {
    std::vector<std::size_t> active;
    const std::size_t count_limit = std::min(list_count, qubit_gate_lists.size());
    for (std::size_t i = 0; i < count_limit; ++i) {
        if (!qubit_gate_lists[i].empty() && partner[layout[i]] != -1) active.push_back(i);
    }
    return extended_set(qubit_gate_lists, layout, active, NestedDistances{distances}, extended_adjacency, nullptr);
}

double sabre_lookahead_score(int a, int b, std::size_t front_size, int extended_count, std::int64_t front_distance_sum,
                             std::int64_t halved_extended_sum, const std::vector<std::vector<std::int32_t>>& distances,
                             const std::vector<int>& partner, const std::vector<std::vector<int>>& extended_adjacency) {
    return lookahead_score(a, b, front_size, extended_count, front_distance_sum, halved_extended_sum,
                           NestedDistances{distances}, partner, extended_adjacency);
}

namespace {

template <typename Sink>
void sabre_search(const std::vector<QGate>& gates, const GateQubitLists& gate_qubits,
                  const std::vector<std::size_t>& circuit_qubits, const std::vector<std::size_t>& spare_ids,
                  QubitGateLists qubit_gate_lists, std::set<std::size_t> pending_single, const TopologyGraph& topology,
                  LayoutMap& layout, const StopFlag& stop, const std::string& heuristic_name, bool layout_only,
                  Sink& sink) {
    // ---- Setup
    std::mt19937 generator(sabre_seed ? *sabre_seed : std::random_device{}());
    check_routing_topology(topology);
    const auto adjacency = topology.get_adjacency();
    const auto nodes = topology.get_nodes();
    auto node_list = topology.get_node_list();
    const int max_node = *nodes.rbegin();
    const auto node_count = static_cast<std::size_t>(max_node) + 1;
    // The search's own copy of the table, flat: one row per node number, read in every score.
    std::vector<std::int32_t> distance_table(node_count * node_count, kUnreachableDistance);
    for (std::size_t row = 0; row < node_count; ++row) {
        const auto& source = topology.distances[row];
        std::copy_n(source.begin(), std::min(source.size(), node_count), distance_table.begin() + row * node_count);
    }
    const FlatDistances dist{distance_table.data(), node_count};
    // Following a SWAP in the partner table reads distances in either direction; a table that is not symmetric
    // has the table rebuilt from the front for every choice instead.
    bool symmetric_distances = true;
    for (std::size_t row = 0; row < node_count && symmetric_distances; ++row) {
        for (std::size_t column = row + 1; column < node_count; ++column) {
            if (distance_table[row * node_count + column] != distance_table[column * node_count + row]) {
                symmetric_distances = false;
                break;
            }
        }
    }

    if (gate_qubits.size() != gates.size()) {
        fail("the gate list has " + text(static_cast<std::int64_t>(gates.size())) + " gates but " +
             text(static_cast<std::int64_t>(gate_qubits.size())) + " qubit lists");
    }
    {
        // The circuit qubits are the ones a random layout places, and their number sizes the release valve's
        // history: a gate on any other qubit would be routed past both.
        std::vector<std::size_t> known(circuit_qubits.begin(), circuit_qubits.end());
        std::sort(known.begin(), known.end());
        for (std::size_t position = 0; position < gate_qubits.size(); ++position) {
            for (std::size_t q : gate_qubits[position]) {
                if (!std::binary_search(known.begin(), known.end(), q)) {
                    fail("qubit " + text(q) + " of the gate at position " + text(position) + " is not among the " +
                         text(circuit_qubits.size()) + " circuit qubits");
                }
            }
        }
    }
    if (circuit_qubits.size() > node_list.size()) {
        fail("the circuit's " + text(static_cast<std::int64_t>(circuit_qubits.size())) +
             " qubits do not fit on the topology's " + text(static_cast<std::int64_t>(node_list.size())) + " nodes");
    }

    if (layout.empty()) {
        std::shuffle(node_list.begin(), node_list.end(), generator);
        for (std::size_t k = 0; k < circuit_qubits.size(); ++k) {
            layout[static_cast<int>(circuit_qubits[k])] = static_cast<int>(node_list[k]);
        }
    }

    std::vector<int> inverse(node_count, -1);
    for (const auto& [logical, node] : layout) {
        if (logical < 0) fail("the layout names logical qubit " + text(logical));
        if (node < 0 || static_cast<std::size_t>(node) >= node_count || nodes.count(node) == 0) {
            fail("logical qubit " + text(logical) + " is placed on " + text(node) + ", which is no node");
        }
        if (inverse[node] != -1) {
            fail("logical qubits " + text(std::min(logical, inverse[node])) + " and " +
                 text(std::max(logical, inverse[node])) + " are both placed on node " + text(node));
        }
        inverse[node] = logical;
    }
    for (std::size_t q : circuit_qubits) {
        if (layout.count(static_cast<int>(q)) == 0) fail("circuit qubit " + text(q) + " has no node in the layout");
    }
    auto spare = spare_ids.begin();
    for (int node : nodes) {
        if (inverse[node] != -1) continue;
        // A spare id may already be a key of a layout the caller gave (the final layout of an earlier routing
        // holds them all); giving it a second node would break the layout.
        while (spare != spare_ids.end() && layout.count(static_cast<int>(*spare)) != 0) ++spare;
        if (spare == spare_ids.end()) fail("too few spare logical ids for the free node " + text(node));
        layout[static_cast<int>(*spare)] = node;
        inverse[node] = static_cast<int>(*spare);
        ++spare;
    }

    int largest_key = -1;
    for (const auto& entry : layout) largest_key = std::max(largest_key, entry.first);
    LayoutVector current(static_cast<std::size_t>(largest_key) + 1, -1);
    for (const auto& [logical, node] : layout) current[logical] = node;

    // Qubits only move along couplings, so a gate between two parts of the graph could never be routed.
    const auto component = component_of_nodes(nodes, adjacency, node_count);
    for (std::size_t position = 0; position < gate_qubits.size(); ++position) {
        const auto& qubits = gate_qubits[position];
        for (std::size_t q : qubits) {
            if (q >= current.size() || current[q] == -1) {
                fail("qubit " + text(q) + " of the gate at position " + text(position) + " is no circuit qubit");
            }
        }
        if (qubits.size() == 2 && qubits[0] == qubits[1]) {
            // Such a gate would wait for itself and hold back every later gate on its qubit.
            fail("the gate at position " + text(position) + " acts twice on qubit " + text(qubits[0]));
        }
        if (qubits.size() == 2 && component[current[qubits[0]]] != component[current[qubits[1]]]) {
            fail("the two-qubit gate at position " + text(position) + " on qubits " + text(qubits[0]) + " and " +
                 text(qubits[1]) + " cannot be routed: their nodes " + text(current[qubits[0]]) + " and " +
                 text(current[qubits[1]]) + " lie in parts of the coupling graph that no path joins");
        }
    }
    for (const auto& list : qubit_gate_lists) {
        for (const auto& [position, partner] : list) {
            if (position < 0 || static_cast<std::size_t>(position) >= gates.size() || partner < 0 ||
                static_cast<std::size_t>(partner) >= qubit_gate_lists.size()) {
                fail("a per-qubit gate list names position " + text(position) + " with partner " + text(partner) +
                     " outside the gate list");
            }
        }
    }

    std::size_t list_entries = 0;
    for (const auto& list : qubit_gate_lists) list_entries += list.size();
    std::size_t executed_gates = 0;

    SingleQubitAttachments attachments;
    if (!layout_only) {
        sink.reserve(gates.size() + gates.size() / 2);
        attachments = attach_single_qubit_gates(gate_qubits);
    }

    std::vector<double> decay(node_count, 1.0);
    std::vector<int> ready(gates.size(), 0);
    std::vector<FrontRecord> front;
    front.reserve(4 * (node_count / 2));

    const auto release = [&](int q) {
        if (static_cast<std::size_t>(q) >= qubit_gate_lists.size()) return;
        auto& list = qubit_gate_lists[q];
        if (list.empty()) return;
        const auto [position, partner] = list.front();
        if (++ready[position] == 2) {
            front.push_back({partner, q, position});
            qubit_gate_lists[partner].pop_front();
            list.pop_front();
        }
    };
    for (std::size_t q = 0; q < qubit_gate_lists.size(); ++q) release(static_cast<int>(q));

    const Heuristic heuristic = heuristic_name == "lookahead" ? Heuristic::lookahead
                                : heuristic_name == "decay"   ? Heuristic::decay
                                                              : Heuristic::basic;
    const double decay_increment = heuristic == Heuristic::basic ? -0.001 : 0.001;
    const std::size_t release_threshold = circuit_qubits.size();
    std::size_t swap_count = 0;
    std::size_t decay_counter = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> history(release_threshold);

    std::vector<int> partner(node_count, -1);
    std::vector<std::size_t> front_qubits;
    std::vector<char> qubit_in_front(qubit_gate_lists.size(), 0);
    // The extended set as (qubit, partner) entries and, per logical qubit, its partners in them.
    std::vector<std::pair<int, int>> extended_entries;
    std::vector<std::vector<int>> extended_partners(current.size());
    std::vector<int> extended_touched;
    bool extended_stale = true;
    constexpr int kFrontSpan = 8;
    constexpr int kExtendedSpan = 64;
    constexpr std::size_t kScoreSlots = (2 * kFrontSpan + 1) * (2 * kExtendedSpan + 1);
    std::vector<double> score_cache(kScoreSlots);
    std::vector<std::uint32_t> score_stamps(kScoreSlots, 0);
    std::uint32_t score_stamp = 0;
    // Per candidate (a front node and one of its couplings, at candidate_offset[node] + index in its list): the
    // two score differences last computed and when; per node, when a SWAP last changed what they depend on.
    std::vector<std::size_t> candidate_offset(node_count + 1, 0);
    for (std::size_t node = 0; node < node_count; ++node) {
        candidate_offset[node + 1] = candidate_offset[node] + adjacency[node].size();
    }
    std::vector<std::int64_t> candidate_front(candidate_offset.back(), 0);
    std::vector<std::int64_t> candidate_extended(candidate_offset.back(), 0);
    std::vector<std::uint64_t> candidate_stamp(candidate_offset.back(), 0);
    std::vector<std::uint64_t> node_stamp(node_count, 0);
    std::uint64_t global_stamp = 0;
    std::uint64_t stamp_clock = 0;
    std::vector<FrontRecord> executed;
    std::vector<FrontRecord> waiting;

    const auto exchange = [&](int a, int b) {
        const int la = inverse[a];
        const int lb = inverse[b];
        std::swap(current[la], current[lb]);
        std::swap(inverse[a], inverse[b]);
    };
    const auto emit = [&](std::size_t position) { remap_qubits_in_place(sink.push(gates[position]), current); };
    // Copies of one SWAP gate with its targets replaced: the same gate as make_gate_swap, built without the
    // factory's checks for every one of possibly millions.
    const QGate swap_prototype = make_gate_swap(0, 1);
    const auto emit_swap = [&](int a, int b) {
        sink.push(swap_prototype).m_target_qubits = {static_cast<std::size_t>(a), static_cast<std::size_t>(b)};
    };

    // ---- Main loop
    // Whether the front changed (gates executed, or the release valve walked it) since the partner table was
    // last built from it; while only SWAPs happened, the table is kept up to date SWAP by SWAP.
    bool front_changed = true;
    // The nodes holding front gates, ascending: the order in which candidates are scored.
    std::vector<int> front_nodes;
    // Whether a front gate may have become executable: after a SWAP only the gates on its two nodes can.
    bool scan_front = true;
    std::int64_t front_distance_sum = 0;
    while (!front.empty()) {
        if (stop.load(std::memory_order_relaxed)) return;

        executed.clear();
        waiting.clear();
        for (const auto& record : front) {
            if (!scan_front) break;
            if (dist(current[record.b], current[record.a]) != 1) {
                waiting.push_back(record);
                continue;
            }
            executed.push_back(record);
            ++executed_gates;
            swap_count = 0;
            if (!layout_only) {
                for (std::size_t single : attachments[record.position]) {
                    emit(single);
                    pending_single.erase(single);
                }
                emit(static_cast<std::size_t>(record.position));
            }
        }
        if (!executed.empty()) {
            front_changed = true;
            scan_front = true;
            extended_stale = true;
            global_stamp = ++stamp_clock;
            front.swap(waiting);
            for (const auto& record : executed) {
                release(record.b);
                release(record.a);
            }
            continue;
        }

        // Choose one SWAP.
        if (front_changed) {
            std::fill(partner.begin(), partner.end(), -1);
            front_distance_sum = 0;
            for (const auto& record : front) {
                const int pa = current[record.a];
                const int pb = current[record.b];
                partner[pb] = pa;
                partner[pa] = pb;
                if (heuristic != Heuristic::basic) front_distance_sum += dist(pb, pa);
            }
            front_nodes.clear();
            for (int node = 0; node <= max_node; ++node) {
                if (partner[node] != -1) front_nodes.push_back(node);
            }
            front_changed = false;
        }

        // The extended set depends only on the front and the gate lists, which change only when gates execute;
        // it is kept by logical qubit, so SWAPs leave it as it is and only its distances are read afresh.
        std::int64_t halved_extended_sum = 0;
        if (heuristic != Heuristic::basic) {
            if (extended_stale) {
                for (int q : extended_touched) extended_partners[q].clear();
                extended_touched.clear();
                extended_entries.clear();
                // Marked and read back in qubit order: cheaper than sorting them for every executed layer.
                front_qubits.clear();
                for (const auto& record : front) {
                    for (int q : {record.a, record.b}) {
                        if (static_cast<std::size_t>(q) < qubit_gate_lists.size() && !qubit_gate_lists[q].empty()) {
                            qubit_in_front[static_cast<std::size_t>(q)] = 1;
                        }
                    }
                }
                for (std::size_t q = 0; q < qubit_in_front.size(); ++q) {
                    if (qubit_in_front[q] == 0) continue;
                    qubit_in_front[q] = 0;
                    front_qubits.push_back(q);
                }
                collect_extended_set(qubit_gate_lists, front_qubits, extended_entries);
                for (const auto& [qubit, other] : extended_entries) {
                    extended_partners[other].push_back(qubit);
                    extended_partners[qubit].push_back(other);
                    extended_touched.push_back(other);
                    extended_touched.push_back(qubit);
                }
                extended_stale = false;
            }
            std::int64_t sum = 0;
            for (const auto& [qubit, other] : extended_entries) sum += dist(current[other], current[qubit]);
            halved_extended_sum = static_cast<std::int64_t>(static_cast<double>(sum) * 0.5);
        }
        const int extended_count = static_cast<int>(extended_entries.size());
        // The look-ahead score depends on a candidate only through two small integer differences, so within one
        // choice each pair of them is scored once; the arithmetic is that of sabre_lookahead_score.
        ++score_stamp;
        const auto lookahead = [&](std::int64_t front_delta, std::int64_t extended_delta) {
            const auto score = [&] {
                double front_term = static_cast<double>(front_distance_sum + front_delta);
                front_term /= static_cast<double>(front.size());
                double extended_term = static_cast<double>(halved_extended_sum + extended_delta);
                if (extended_count >= 1) extended_term /= static_cast<double>(extended_count);
                return front_term + 0.1 * extended_term;
            };
            if (front_delta < -kFrontSpan || front_delta > kFrontSpan || extended_delta < -kExtendedSpan ||
                extended_delta > kExtendedSpan) {
                return score();
            }
            const auto slot = static_cast<std::size_t>((front_delta + kFrontSpan) * (2 * kExtendedSpan + 1) +
                                                       (extended_delta + kExtendedSpan));
            if (score_stamps[slot] != score_stamp) {
                score_stamps[slot] = score_stamp;
                score_cache[slot] = score();
            }
            return score_cache[slot];
        };

        Candidate best_candidate{-1, -1, 2147483647.0};
        const Candidate* best = &best_candidate;
        // Candidates in ascending order of their front node, each node's couplings in list order.
        const std::uint64_t choice_stamp = ++stamp_clock;
        for (std::size_t i = 0; heuristic == Heuristic::basic && i < front_nodes.size(); ++i) {
            const int p = front_nodes[i];
            const int pa = partner[p];
            for (int n : adjacency[p]) {
                // Four table reads: cheaper than keeping them between choices.
                const int pb = partner[n];
                std::int64_t difference = dist(n, pa) - dist(p, pa);
                if (pb != -1) difference += dist(p, pb) - dist(n, pb);
                const double score = std::max(decay[p], decay[n]) * static_cast<double>(difference);
                // The first of equal scores wins.
                if (best_candidate.a == -1 || score < best_candidate.score) best_candidate = {p, n, score};
            }
        }
        for (std::size_t i = 0; heuristic != Heuristic::basic && i < front_nodes.size(); ++i) {
            const int p = front_nodes[i];
            const int pa = partner[p];
            const std::size_t first = candidate_offset[p];
            const auto& coupled = adjacency[p];
            for (std::size_t k = 0; k < coupled.size(); ++k) {
                const int n = coupled[k];
                const std::size_t slot = first + k;
                // A candidate's two differences change only when a SWAP touches its nodes, their partners or
                // the extended partners of the qubits on them; otherwise the last ones computed still hold.
                const std::uint64_t computed = candidate_stamp[slot];
                if (computed <= node_stamp[p] || computed <= node_stamp[n] || computed <= global_stamp) {
                    const int pb = partner[n];
                    std::int64_t before = dist(p, pa);
                    std::int64_t after = dist(n, pa);
                    if (pb != -1) {
                        before += dist(n, pb);
                        after += dist(p, pb);
                    }
                    candidate_front[slot] = after - before;
                    {
                        // The extended lists of sabre_lookahead_score, read by the qubits on p and n.
                        std::int64_t extended_before = 0;
                        std::int64_t extended_after = 0;
                        for (int q : extended_partners[inverse[p]]) {
                            const int x = current[q];
                            extended_before += dist(p, x);
                            extended_after += dist(n, x);
                        }
                        for (int q : extended_partners[inverse[n]]) {
                            const int x = current[q];
                            extended_before += dist(n, x);
                            extended_after += dist(p, x);
                        }
                        candidate_extended[slot] = extended_after - extended_before;
                    }
                    candidate_stamp[slot] = choice_stamp;
                }
                const double h = lookahead(candidate_front[slot], candidate_extended[slot]);
                const double score = heuristic == Heuristic::decay ? std::max(decay[p], decay[n]) * h : h;
                // The first of equal scores wins.
                if (best_candidate.a == -1 || score < best_candidate.score) best_candidate = {p, n, score};
            }
        }
        if (best_candidate.a == -1) {
            const auto& record = front.front();
            fail("the gate on qubits " + text(record.a) + " and " + text(record.b) + " cannot be routed: nodes " +
                 text(current[record.a]) + " and " + text(current[record.b]) + " have no coupling");
        }
        const int a = best->a;
        const int b = best->b;
        const int qubit_on_a = inverse[a];
        const int qubit_on_b = inverse[b];
        const int partner_of_a = partner[a];
        const int partner_of_b = partner[b];
        exchange(a, b);
        if (!symmetric_distances || partner_of_a == b) {
            front_changed = true;
            scan_front = true;
        } else {
            // The partner table follows the SWAP: the front gates on a and b now stand on b and a. (A gate on
            // a and b themselves stays where it is.)
            const std::int64_t front_before =
                (partner_of_a != -1 ? dist(a, partner_of_a) : 0) + (partner_of_b != -1 ? dist(b, partner_of_b) : 0);
            const std::int64_t front_after =
                (partner_of_a != -1 ? dist(b, partner_of_a) : 0) + (partner_of_b != -1 ? dist(a, partner_of_b) : 0);
            if (heuristic != Heuristic::basic) front_distance_sum += front_after - front_before;
            partner[a] = partner_of_b;
            partner[b] = partner_of_a;
            if (partner_of_a != -1) partner[partner_of_a] = b;
            if (partner_of_b != -1) partner[partner_of_b] = a;
            if ((partner_of_a == -1) != (partner_of_b == -1)) {
                // One of the two nodes leaves the front and the other joins it.
                const int leaving = partner_of_a != -1 ? a : b;
                const int joining = partner_of_a != -1 ? b : a;
                front_nodes.erase(std::lower_bound(front_nodes.begin(), front_nodes.end(), leaving));
                front_nodes.insert(std::lower_bound(front_nodes.begin(), front_nodes.end(), joining), joining);
            }
            scan_front = (partner_of_a != -1 && dist(b, partner_of_a) == 1) ||
                         (partner_of_b != -1 && dist(a, partner_of_b) == 1);
        }
        if (heuristic != Heuristic::basic) {
            const std::uint64_t swap_stamp = ++stamp_clock;
            for (int node : {a, b, partner_of_a, partner_of_b}) {
                if (node != -1) node_stamp[node] = swap_stamp;
            }
            for (int q : extended_partners[qubit_on_a]) node_stamp[current[q]] = swap_stamp;
            for (int q : extended_partners[qubit_on_b]) node_stamp[current[q]] = swap_stamp;
        }
        sabre_decay_step(decay, decay_counter, a, b, decay_increment);
        if (!layout_only) emit_swap(a, b);
        history[swap_count] = {static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)};
        ++swap_count;
        ++decay_counter;
        if (swap_count < release_threshold) continue;

        // Release valve: the last swaps made no gate executable; walk the front gates together instead.
        if (!layout_only) {
            for (std::size_t i = swap_count; i-- > 0;) {
                exchange(static_cast<int>(history[i].first), static_cast<int>(history[i].second));
                sink.pop();
            }
        }
        swap_count = 0;
        for (const auto& record : front) {
            const auto path = shortest_coupling_path(adjacency, current[record.b], current[record.a]);
            if (path.empty()) {
                fail("no path joins nodes " + text(current[record.b]) + " and " + text(current[record.a]) +
                     " of qubits " + text(record.b) + " and " + text(record.a));
            }
            const std::size_t n = path.size();
            const std::size_t h = n / 2;
            const auto walk = [&](int x, int y) {
                exchange(x, y);
                if (!layout_only) emit_swap(x, y);
            };
            for (std::size_t k = 0; k < h; ++k) walk(path[k], path[k + 1]);
            for (std::size_t j = 0; j + 2 <= h; ++j) walk(path[n - 1 - j], path[n - 2 - j]);
        }
        decay_counter = 0;
        sabre_reset_decay(decay);
        global_stamp = ++stamp_clock;
        front_changed = true;
        scan_front = true;
    }

    // ---- End
    if (2 * executed_gates != list_entries) {
        // Lists that do not pair up (a gate missing from one of its qubits' lists) leave gates that never
        // become ready; dropping them silently would change the circuit.
        fail("two-qubit gates never became ready: the per-qubit gate lists do not pair up");
    }
    if (!layout_only) {
        for (std::size_t position : pending_single) emit(position);
    }
    layout.clear();
    for (std::size_t logical = 0; logical < current.size(); ++logical) {
        if (current[logical] != -1) layout[static_cast<int>(logical)] = current[logical];
    }
}

}  // namespace

std::vector<QGate> sabre_route_gates(const std::vector<QGate>& gates, const GateQubitLists& gate_qubits,
                                     const std::vector<std::size_t>& circuit_qubits,
                                     const std::vector<std::size_t>& spare_ids, QubitGateLists qubit_gate_lists,
                                     std::set<std::size_t> pending_single, const TopologyGraph& topology,
                                     LayoutMap& layout, const StopFlag& stop, const std::string& heuristic,
                                     bool layout_only) {
    std::vector<QGate> routed;
    GateListSink sink{routed};
    sabre_search(gates, gate_qubits, circuit_qubits, spare_ids, std::move(qubit_gate_lists), std::move(pending_single),
                 topology, layout, stop, heuristic, layout_only, sink);
    return routed;
}

DAGQCircuit sabre_route(const RoutingPass&, const std::vector<QGate>& gates, const GateQubitLists& gate_qubits,
                        const std::vector<std::size_t>& circuit_qubits, const std::vector<std::size_t>& spare_ids,
                        QubitGateLists qubit_gate_lists, std::set<std::size_t> pending_single,
                        const TopologyGraph& topology, LayoutMap& layout, const StopFlag& stop,
                        const std::string& heuristic, bool layout_only) {
    DAGQCircuit output;
    DagSink sink{output};
    sabre_search(gates, gate_qubits, circuit_qubits, spare_ids, std::move(qubit_gate_lists), std::move(pending_single),
                 topology, layout, stop, heuristic, layout_only, sink);
    return output;
}

}  // namespace Zelqor3
