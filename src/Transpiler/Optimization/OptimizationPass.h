#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Transpiler/DAG/DAGQCircuit.h"
#include "Transpiler/DAG/TwoQubitBlocks.h"
#include "Transpiler/Pass/TranspilationPass.h"

namespace Zelqor3 {

// Shortens a circuit: level 1 cancels CNOT pairs and merges runs of one-qubit gates; level 2 resynthesises
// two-qubit blocks until nothing changes. The "pre" object (pre true) runs level 2 on the edges it is given;
// the others leave a DAG alone that has the layout flag but no mapping, and otherwise rebuild the edges first.
class OptimizationPass : public TranspilationPass {
public:
    bool pre;

    // pre is true exactly for the name "pre".
    OptimizationPass(std::string pass_name, int pass_setting);

    // Always throws: optimisation works on DAGs only.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    // Reads param.optimization_level: 0 does nothing; 1 needs current edges and leaves the DAG without edges;
    // 2 leaves current edges and ids 0, 1, 2, ... in list order when anything changed. Any other level throws
    // std::runtime_error("optimization_level only supports 0,1,2") before anything changes. Levels 1 and 2
    // ("pre") throw std::logic_error on a DAG whose edges are stale (DAGQCircuit::edges_stale), unchanged.
    void run_on_dag(DAGQCircuit& dag, const TranspilationParameter& param) const override;
};

// Level 1: removes pairs of identical CNOT gates that follow each other directly (edges stay current).
void cancel_cnot_pairs(DAGQCircuit& dag);

// Level 1: every maximal run of one-qubit gates on a qubit becomes one U4 gate where the run ends, or nothing
// when its product is the identity up to phase. Measurements and other marks end runs and stay. The DAG is
// refilled without edges; it is left unchanged when a gate's matrix cannot be formed.
void merge_single_qubit_gates(DAGQCircuit& dag);

// Level 2, one iteration: resynthesises every two-qubit block and splices the changed ones in. True when at
// least one block changed. Edges must be current.
bool optimize_2q_blocks(DAGQCircuit& dag);

// From this many blocks on, synthesis runs on kBlockWorkers threads.
constexpr std::size_t kThreadedBlockCount = 1000;
constexpr std::size_t kBlockWorkers = 4;

// The block indices of each worker: kBlockWorkers equal slices of count / kBlockWorkers blocks, then the
// remaining blocks one each to the first workers.
std::vector<std::vector<std::size_t>> block_worker_slices(std::size_t block_count);

// Runs unitary_synthesis for every block: on the calling thread below kThreadedBlockCount blocks, else on
// kBlockWorkers threads. A failure on a worker reaches the caller after all workers joined (the one of the
// lowest-numbered failing worker).
void synthesize_blocks(const DAGQCircuit& dag, const std::vector<TwoQubitBlock>& blocks, std::vector<QCircuit>& results,
                       std::vector<std::uint8_t>& changed);

// The body of one synthesis worker: its blocks in list order.
void optimize_2q_blocks_worker(std::vector<std::size_t> block_indices, const DAGQCircuit& dag,
                               const std::vector<TwoQubitBlock>& blocks, std::vector<QCircuit>& results,
                               std::vector<std::uint8_t>& changed);

}  // namespace Zelqor3
