#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumCircuit/QuantumRegister.h"

namespace Zelqor3 {

// A run of consecutive items whose dagger is taken (or not) when the circuit is expanded.
struct DaggerSegment {
    std::size_t length;
    bool daggered;
};

// Control qubits that belong to the first `item_count` items of a circuit.
struct ControlScope {
    std::size_t item_count;
    std::vector<std::size_t> controls;
};

class QCircuit;

// One element of a circuit: a gate or a nested circuit, held by value.
using QCircuitItem = std::variant<QGate, QCircuit>;

// A circuit: an ordered list of gates and nested circuits. Controls and daggers are recorded on the
// circuit and reach its gates only through expanded_gates().
//
// Shared by memory layout with the framework's core module, whose circuits arrive here inside
// programs: the members keep this order and these types.
class QCircuit {
public:
    // Runs over the first m_dagger_covered items, in item order.
    std::vector<DaggerSegment> m_dagger_segments;
    // Its qubit list caches the qubits that the items use; m_qubits_valid says whether the cache
    // is current.
    QuantumRegister m_register;
    std::string m_name;
    // Oldest first. The first scope lists every control of the circuit.
    std::vector<ControlScope> m_control_scopes;
    std::vector<QCircuitItem> m_items;
    std::size_t m_dagger_covered = 0;

    QCircuit();
    // A circuit whose register lists qubits 0 .. qubit_count - 1 (none of which can become a control).
    explicit QCircuit(std::size_t qubit_count);

    // Copies keep the name of their source. Copying, destroying, expanding and the qubit cache
    // walk nested circuits without recursion: any depth of nesting is handled in constant stack
    // space.
    QCircuit(const QCircuit& other);
    QCircuit(QCircuit&& other) noexcept;
    QCircuit& operator=(const QCircuit& other);
    QCircuit& operator=(QCircuit&& other) noexcept;
    ~QCircuit();

    QCircuit& append_gate(QGate gate);
    QCircuit& append_circuit(QCircuit circuit);

    // Records the controls for every current item. A qubit that the circuit already uses (or that
    // is already a control) is refused with std::runtime_error, and then nothing is recorded.
    QCircuit& add_controls(const std::vector<std::size_t>& controls);

    // The dagger of the circuit, in place; items are reversed, no gate is touched.
    QCircuit& toggle_dagger();
    // The dagger as a copy bearing the same name; the circuit itself is unchanged.
    QCircuit dagger() const;

    // Destroys every item. The controls stay recorded (and refused again later) but cover nothing.
    void clear_items();

    // The circuit as a flat list of gates with the controls and daggers applied. With
    // two_qubit_only, only gates that end up on exactly two qubits are kept.
    std::vector<QGate> expanded_gates(bool two_qubit_only) const;

    // The circuit's controls, then the other qubits its items use, in order of first appearance.
    std::vector<std::size_t> qubits();

private:
    struct Shell {};
    // Every member of `source` but its items; draws nothing.
    QCircuit(Shell, const QCircuit& source);
    static QCircuit shell_of(const QCircuit& source) { return QCircuit(Shell{}, source); }
    static void copy_items(const std::vector<QCircuitItem>& from, std::vector<QCircuitItem>& to);
    // Destroys the items, taking the item lists of nested circuits out first so that no
    // destructor has to descend.
    static void release_items(std::vector<QCircuitItem>& items) noexcept;

    void update_qubit_cache();
    // Refreshes this circuit's cache from its items; the caches of nested circuits are current.
    void gather_qubits();
    // Expands `items` (a copy, consumed) with every nested circuit's own modifiers applied.
    static void flatten_items(std::vector<QCircuitItem>& items, bool two_qubit_only, std::vector<QGate>& out);
    // Applies the control scopes and dagger segments to `items` (a copy of m_items).
    void apply_modifiers(std::vector<QCircuitItem>& items) const;
    // Adds those of `controls` that the circuit does not have yet.
    void add_missing_controls(const std::vector<std::size_t>& controls);
    // Moves the controls of scopes that cover only some items onto those items.
    void settle_partial_scopes();
};

}  // namespace Zelqor3
