// Writing a program of 1,000,000 gates as UlmoraIR, beside a bare loop that formats the same lines
// into one string with fmt (from gates already expanded, so it does the formatting work alone).
//
// Heap use is counted by replacing the global allocation functions. The counters reported:
//   program_MB  heap held by the program
//   text_MB     size of the text
//   peak_MB     highest heap use while writing, the program included
//   peak_ratio  peak_MB / (program_MB + text_MB)

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"

namespace {

// heap_in_use sums usable block sizes rather than requested sizes; heap_peak is the highest total
// reached since the benchmark last reset it.
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void* counted_alloc(std::size_t size) {
    // A zero-size request asks for one byte, so operator new still returns a distinct non-null
    // pointer; a null from malloc then only means failure, reported as std::bad_alloc as operator
    // new must.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    // fetch_add returns the old total, so adding the size once more gives the total after this
    // block; counting the usable size lets counted_free subtract exactly the same amount.
    const std::size_t now = heap_in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = heap_peak.load();
    // On failure compare_exchange_weak reloads peak, so the loop ends once the stored peak is at
    // least now, even if another thread raised it first.
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {}
    return p;
}

void counted_free(void* p) {
    if (p != nullptr) {
        heap_in_use.fetch_sub(malloc_usable_size(p));
        std::free(p);
    }
}

}  // namespace

// These replacements route the new and delete calls of the program, the libraries and the
// benchmark library through the counters; the sized forms ignore the size and use the block's own.
void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

using namespace Zelqor3;

constexpr std::size_t gate_count = 1000000;
constexpr std::size_t qubit_count = 64;
constexpr double mb = 1024.0 * 1024.0;

// 1000 gates per round: 960 single gates directly in the program (rotations with angles, CNOTs,
// every tenth controlled, every seventh daggered) and four nested circuits of ten gates each, half
// of them controlled over a leading part and daggered.
QCircuit nested_block(std::mt19937_64& rng, std::uniform_real_distribution<double>& angle, bool modify) {
    // Each block holds four RZ, this two-gate circuit and four CNOTs, ten gates, so a round is 960
    // + 4 * 10 = 1000 gates.
    QCircuit inner;
    inner.append_gate(make_gate_ry(rng() % qubit_count, angle(rng)))
        .append_gate(make_gate_cz(rng() % 32, 32 + rng() % 32));
    QCircuit block;
    for (int i = 0; i < 4; ++i) {
        block.append_gate(make_gate_rz(rng() % 32, angle(rng)));
    }
    block.append_circuit(inner);
    if (modify) {
        // Control qubits 64 to 71 lie above the 0 to 63 used by every other gate.
        block.add_controls({qubit_count + rng() % 8});
    }
    for (int i = 0; i < 4; ++i) {
        block.append_gate(make_gate_cnot(rng() % 32, 32 + rng() % 32));
    }
    if (modify) {
        block.toggle_dagger();
    }
    return block;
}

QProg build_program() {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> angle(-3.2, 3.2);
    QProg prog;
    // A round appends 964 nodes, so reserving gate_count covers all 964,000.
    prog.m_nodes.reserve(gate_count);
    for (std::size_t round = 0; round < gate_count / 1000; ++round) {
        for (std::size_t i = 0; i < 960; ++i) {
            const std::size_t q = rng() % qubit_count;
            // i % 4 cycles RX, RZ, U3, CNOT; the CNOT's target wraps, e.g. q = 63 gives target 0.
            QGate gate = i % 4 == 3   ? make_gate_cnot(q, (q + 1) % qubit_count)
                         : i % 4 == 0 ? make_gate_rx(q, angle(rng))
                         : i % 4 == 1 ? make_gate_rz(q, angle(rng))
                                      : make_gate_u3(q, angle(rng), angle(rng), angle(rng));
            // 96 gates a round get a control, (q + 2) % 64, which differs from the target q and
            // from a CNOT's second qubit q + 1.
            if (i % 10 == 5) {
                gate.set_control({(q + 2) % qubit_count});
            }
            // i = 6, 13, 20 and so on: 138 daggered gates a round.
            if (i % 7 == 6) {
                gate.set_dagger(true);
            }
            prog.append_node(std::move(gate));
        }
        for (int b = 0; b < 4; ++b) {
            prog.append_node(nested_block(rng, angle, b % 2 == 0));
        }
    }
    return prog;
}

struct Fixture {
    std::size_t program_bytes = 0;
    QProg prog;
    std::vector<QGate> gates;  // the program's gates, expanded, for the bare loop
    std::size_t max_qubit = 0;
    std::size_t max_cbit = 0;
};

Fixture& fixture() {
    // The pointer is built once, on first use, and never deleted, so every benchmark shares one
    // program.
    static Fixture* f = [] {
        auto* made = new Fixture;
        const std::size_t before = heap_in_use.load();
        made->prog = build_program();
        // program_bytes is the heap growth across building the program, its reserved node storage
        // included.
        made->program_bytes = heap_in_use.load() - before;
        for (const QProgNode& node : made->prog.m_nodes) {
            // Index 0 of the node variant holds a single gate; otherwise the node is a circuit,
            // expanded into its gates.
            if (node.index() == 0) {
                made->gates.push_back(std::get<0>(node));
            } else {
                for (QGate& g : std::get<1>(node).expanded_gates(false)) {
                    made->gates.push_back(std::move(g));
                }
            }
        }
        // max_cbit is never raised, so the header always declares one classical bit.
        for (const QGate& g : made->gates) {
            for (std::size_t q : g.m_control_qubits) made->max_qubit = std::max(made->max_qubit, q);
            for (std::size_t q : g.m_target_qubits) made->max_qubit = std::max(made->max_qubit, q);
        }
        // The items-processed counters assume exactly gate_count gates, so any other count stops
        // the run.
        if (made->gates.size() != gate_count) {
            std::fprintf(stderr, "program has %zu gates\n", made->gates.size());
            std::abort();
        }
        return made;
    }();
    return *f;
}

void append_qubits(std::string& out, const std::vector<std::size_t>& qubits) {
    auto it = std::back_inserter(out);
    for (std::size_t i = 0; i < qubits.size(); ++i) {
        fmt::format_to(it, i == 0 ? "q[{}]" : ",q[{}]", qubits[i]);
    }
}

// The same text, formatted line by line with fmt from the expanded gates.
std::string format_loop(const Fixture& f, std::size_t reserve) {
    std::string out;
    out.reserve(reserve);
    auto it = std::back_inserter(out);
    fmt::format_to(it, "QINIT {}\nCREG {}\n", f.max_qubit + 1, f.max_cbit + 1);
    for (const QGate& g : f.gates) {
        if (!g.m_control_qubits.empty()) {
            out += "CONTROL ";
            append_qubits(out, g.m_control_qubits);
            out += '\n';
        }
        if (g.m_dagger) {
            out += "DAGGER\n";
        }
        // A gate line is the name, its targets, then any parameters as ",(a,b)", wrapped in DAGGER
        // and then CONTROL lines, e.g. "RX q[3],(0.12345678)".
        fmt::format_to(it, "{} ", g.m_name);
        append_qubits(out, g.m_target_qubits);
        if (!g.m_parameters.empty()) {
            for (std::size_t i = 0; i < g.m_parameters.size(); ++i) {
                // The nested precision field takes the next argument, 8, the same precision the
                // writer is given.
                fmt::format_to(it, i == 0 ? ",({:.{}f}" : ",{:.{}f}", g.m_parameters[i], 8);
            }
            out += ')';
        }
        out += '\n';
        if (g.m_dagger) {
            out += "ENDDAGGER\n";
        }
        if (!g.m_control_qubits.empty()) {
            out += "ENDCONTROL\n";
        }
    }
    return out;
}

void BM_WriteUlmoraIR(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t text_bytes = 0;
    std::size_t peak_bytes = 0;
    for (auto _ : state) {
        // Starting the peak at the current total makes it measure this write on top of everything
        // already held.
        heap_peak.store(heap_in_use.load());
        std::string text = f.prog.to_ulmorair(8);
        peak_bytes = std::max(peak_bytes, heap_peak.load());
        text_bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // The expanded gate list of the loop is not part of the program.
    const std::size_t gates_bytes = [&] {
        // The expanded copies sit in heap_in_use for the whole run but are not part of the
        // program: their vector storage plus each gate's three buffers.
        std::size_t bytes = f.gates.capacity() * sizeof(QGate);
        for (const QGate& g : f.gates) {
            bytes += malloc_usable_size(const_cast<std::size_t*>(g.m_target_qubits.data()));
            bytes += malloc_usable_size(const_cast<std::size_t*>(g.m_control_qubits.data()));
            bytes += malloc_usable_size(const_cast<double*>(g.m_parameters.data()));
        }
        return bytes;
    }();
    const double program_mb = f.program_bytes / mb;
    const double text_mb = text_bytes / mb;
    // For example, a 900 MB peak with 300 MB of gate copies reports 600 MB.
    const double peak_mb = (peak_bytes - gates_bytes) / mb;
    state.counters["program_MB"] = program_mb;
    state.counters["text_MB"] = text_mb;
    state.counters["peak_MB"] = peak_mb;
    // A ratio of 1 means writing needs no heap beyond the program and the finished text.
    state.counters["peak_ratio"] = peak_mb / (program_mb + text_mb);
    state.SetItemsProcessed(state.iterations() * gate_count);
    state.SetBytesProcessed(state.iterations() * text_bytes);
}
BENCHMARK(BM_WriteUlmoraIR)->Unit(benchmark::kMillisecond);

void BM_FormatLoop(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string reference = f.prog.to_ulmorair(8);
    // The texts are compared once before timing, so a time is only reported for output identical
    // to the writer's.
    if (format_loop(f, 0) != reference) {
        state.SkipWithError("the loop's text differs from the writer's");
        return;
    }
    for (auto _ : state) {
        // Reserving the reference size lets the string grow without reallocating.
        std::string text = format_loop(f, reference.size());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * gate_count);
    state.SetBytesProcessed(state.iterations() * reference.size());
}
BENCHMARK(BM_FormatLoop)->Unit(benchmark::kMillisecond);

}  // namespace
