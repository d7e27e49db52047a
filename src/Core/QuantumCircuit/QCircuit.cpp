#include "Core/QuantumCircuit/QCircuit.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "Core/QuantumCircuit/ObjectNames.h"
#include "NestedLists.h"

namespace Zelqor3 {

QCircuit::QCircuit() : m_register(0, std::string(), {}), m_name(make_unique_name("QCircuit")) {}

QCircuit::QCircuit(std::size_t qubit_count) : QCircuit() {
    const std::size_t room = 100 * qubit_count;
    if (room > m_items.capacity()) {
        m_items.reserve(room);
    }
    m_register = QuantumRegister(static_cast<int>(qubit_count), std::string(), {});
}

QCircuit::QCircuit(Shell, const QCircuit& source)
    : m_dagger_segments(source.m_dagger_segments),
      m_register(source.m_register),
      m_name(source.m_name),
      m_control_scopes(source.m_control_scopes),
      m_dagger_covered(source.m_dagger_covered) {}

void QCircuit::copy_items(const std::vector<QCircuitItem>& from, std::vector<QCircuitItem>& to) {
    nested_lists::copy<1>(from, to, &QCircuit::m_items, &QCircuit::shell_of);
}

void QCircuit::release_items(std::vector<QCircuitItem>& items) noexcept {
    nested_lists::release<1>(items, &QCircuit::m_items);
}

QCircuit::QCircuit(const QCircuit& other) : QCircuit(Shell{}, other) { copy_items(other.m_items, m_items); }

QCircuit::QCircuit(QCircuit&& other) noexcept = default;

QCircuit& QCircuit::operator=(const QCircuit& other) {
    if (this != &other) {
        QCircuit copy(other);
        *this = std::move(copy);
    }
    return *this;
}

QCircuit& QCircuit::operator=(QCircuit&& other) noexcept {
    if (this != &other) {
        // `other` may be one of our own nested circuits: take it over before our items go.
        QCircuit incoming(std::move(other));
        release_items(m_items);
        m_dagger_segments = std::move(incoming.m_dagger_segments);
        m_register = std::move(incoming.m_register);
        m_name = std::move(incoming.m_name);
        m_control_scopes = std::move(incoming.m_control_scopes);
        m_items = std::move(incoming.m_items);
        m_dagger_covered = incoming.m_dagger_covered;
    }
    return *this;
}

QCircuit::~QCircuit() { release_items(m_items); }

QCircuit& QCircuit::append_gate(QGate gate) {
    m_items.emplace_back(std::in_place_index<0>, std::move(gate));
    m_register.m_qubits_valid = false;
    return *this;
}

QCircuit& QCircuit::append_circuit(QCircuit circuit) {
    m_items.emplace_back(std::in_place_index<1>, std::move(circuit));
    m_register.m_qubits_valid = false;
    return *this;
}

QCircuit& QCircuit::add_controls(const std::vector<std::size_t>& controls) {
    // Checked against the qubits as they stand before the call, so a qubit given twice in one
    // list is accepted twice. Every qubit is checked before anything is recorded.
    const std::vector<std::size_t> qubit_list = qubits();
    const std::unordered_set<std::size_t> used(qubit_list.begin(), qubit_list.end());
    for (std::size_t q : controls) {
        if (used.count(q) != 0) {
            throw std::runtime_error(fmt::format("You have set an illegal control qubit {}.", q));
        }
    }
    if (controls.empty()) {
        return *this;
    }
    if (m_control_scopes.empty() || m_control_scopes.back().item_count != m_items.size()) {
        m_control_scopes.push_back(ControlScope{m_items.size(), {}});
    }
    for (ControlScope& scope : m_control_scopes) {
        scope.controls.insert(scope.controls.end(), controls.begin(), controls.end());
    }
    return *this;
}

void QCircuit::add_missing_controls(const std::vector<std::size_t>& controls) {
    std::unordered_set<std::size_t> present;
    if (!m_control_scopes.empty()) {
        present.insert(m_control_scopes.front().controls.begin(), m_control_scopes.front().controls.end());
    }
    std::vector<std::size_t> missing;
    for (std::size_t q : controls) {
        if (present.count(q) == 0) {
            missing.push_back(q);
        }
    }
    if (!missing.empty()) {
        add_controls(missing);
    }
}

void QCircuit::settle_partial_scopes() {
    const std::size_t count = m_items.size();
    const bool partial = std::any_of(m_control_scopes.begin(), m_control_scopes.end(), [count](const ControlScope& s) {
        return s.item_count > 0 && s.item_count != count;
    });
    if (!partial) {
        return;
    }
    // Reversing the items would hand such a scope's controls to other items: a scope can only
    // cover a leading run. So its controls go onto the items that they belong to, and the
    // circuit keeps one empty scope that still lists every control (for qubits() and for
    // refusing them again).
    update_qubit_cache();
    std::vector<QCircuitItem> items = m_items;
    for (const ControlScope& scope : m_control_scopes) {
        const std::size_t end = std::min(scope.item_count, items.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (QGate* gate = std::get_if<0>(&items[i])) {
                gate->add_controls(scope.controls);
            } else {
                std::get<1>(items[i]).add_missing_controls(scope.controls);
            }
        }
    }
    m_items = std::move(items);
    std::vector<std::size_t> all_controls = std::move(m_control_scopes.front().controls);
    m_control_scopes.clear();
    m_control_scopes.push_back(ControlScope{0, std::move(all_controls)});
}

QCircuit& QCircuit::toggle_dagger() {
    settle_partial_scopes();
    const std::size_t count = m_items.size();
    if (m_dagger_covered > count) {
        // Only a circuit built elsewhere can get here; the runs must not outgrow the items.
        std::size_t kept = 0;
        std::size_t i = 0;
        for (; i < m_dagger_segments.size() && kept < count; ++i) {
            DaggerSegment& seg = m_dagger_segments[i];
            seg.length = std::min(seg.length, count - kept);
            kept += seg.length;
        }
        m_dagger_segments.resize(i);
        m_dagger_covered = kept;
    }
    for (DaggerSegment& seg : m_dagger_segments) {
        seg.daggered = !seg.daggered;
    }
    std::reverse(m_items.begin(), m_items.end());
    if (count != m_dagger_covered) {
        m_dagger_segments.push_back(DaggerSegment{count - m_dagger_covered, true});
    }
    std::reverse(m_dagger_segments.begin(), m_dagger_segments.end());
    m_dagger_covered = count;
    return *this;
}

QCircuit QCircuit::dagger() const {
    QCircuit copy(*this);
    copy.toggle_dagger();
    return copy;
}

void QCircuit::clear_items() {
    // Segments and scopes describe items by position; with the items gone they would cover
    // whatever is appended next. The controls stay listed so that qubits() keeps reporting them.
    m_items.clear();
    m_dagger_segments.clear();
    m_dagger_covered = 0;
    if (!m_control_scopes.empty()) {
        std::vector<std::size_t> all_controls = std::move(m_control_scopes.front().controls);
        m_control_scopes.clear();
        m_control_scopes.push_back(ControlScope{0, std::move(all_controls)});
    }
}

void QCircuit::apply_modifiers(std::vector<QCircuitItem>& items) const {
    // All scopes first, then all dagger runs: a controlled gate's dagger is the controlled dagger.
    for (const ControlScope& scope : m_control_scopes) {
        const std::size_t end = std::min(scope.item_count, items.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (QGate* gate = std::get_if<0>(&items[i])) {
                gate->add_controls(scope.controls);
            } else {
                // An item inside several scopes meets the same control once per scope; like a
                // gate, a nested circuit takes each control only once.
                std::get<1>(items[i]).add_missing_controls(scope.controls);
            }
        }
    }
    std::size_t start = 0;
    for (const DaggerSegment& seg : m_dagger_segments) {
        if (seg.daggered) {
            const std::size_t end = std::min(start + seg.length, items.size());
            for (std::size_t i = start; i < end; ++i) {
                if (QGate* gate = std::get_if<0>(&items[i])) {
                    gate->toggle_dagger();
                } else {
                    std::get<1>(items[i]).toggle_dagger();
                }
            }
        }
        start += seg.length;
    }
}

void QCircuit::flatten_items(std::vector<QCircuitItem>& items, bool two_qubit_only, std::vector<QGate>& out) {
    // Nested circuits are entered on a stack of our own; each gets its own modifiers applied
    // (those its parent has just handed it included) when it is entered.
    struct Frame {
        std::vector<QCircuitItem>* items;
        std::size_t next;
    };
    std::vector<Frame> stack{{&items, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.items->size()) {
            stack.pop_back();
            continue;
        }
        QCircuitItem& item = (*top.items)[top.next++];
        if (QGate* gate = std::get_if<0>(&item)) {
            if (!two_qubit_only || gate->qubits_num() == 2) {
                out.push_back(std::move(*gate));
            }
        } else {
            QCircuit& inner = std::get<1>(item);
            inner.apply_modifiers(inner.m_items);
            stack.push_back({&inner.m_items, 0});
        }
    }
}

std::vector<QGate> QCircuit::expanded_gates(bool two_qubit_only) const {
    std::vector<QCircuitItem> items = m_items;
    apply_modifiers(items);
    std::vector<QGate> out;
    out.reserve(items.size());
    flatten_items(items, two_qubit_only, out);
    return out;
}

void QCircuit::gather_qubits() {
    std::vector<std::size_t>& list = m_register.m_qubits;
    std::unordered_set<std::size_t> seen(list.begin(), list.end());
    const auto add = [&](std::size_t q) {
        if (seen.insert(q).second) {
            list.push_back(q);
            m_register.m_size = std::max(m_register.m_size, q + 1);
        }
    };
    for (QCircuitItem& item : m_items) {
        if (const QGate* gate = std::get_if<0>(&item)) {
            for (std::size_t q : gate->m_control_qubits) add(q);
            for (std::size_t q : gate->m_target_qubits) add(q);
        } else {
            for (std::size_t q : std::get<1>(item).qubits()) add(q);
        }
    }
    m_register.m_qubits_valid = true;
}

void QCircuit::update_qubit_cache() {
    if (m_register.m_qubits_valid) {
        return;
    }
    // A circuit's qubits follow from those of its nested circuits, so these are brought up to
    // date first, deepest first, on a stack of our own.
    struct Frame {
        QCircuit* circuit;
        std::size_t next;
    };
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        QCircuit* stale = nullptr;
        while (top.next < top.circuit->m_items.size() && stale == nullptr) {
            QCircuit* inner = std::get_if<1>(&top.circuit->m_items[top.next++]);
            if (inner != nullptr && !inner->m_register.m_qubits_valid) {
                stale = inner;
            }
        }
        if (stale != nullptr) {
            stack.push_back({stale, 0});
            continue;
        }
        top.circuit->gather_qubits();
        stack.pop_back();
    }
}

std::vector<std::size_t> QCircuit::qubits() {
    update_qubit_cache();
    if (m_control_scopes.empty()) {
        return m_register.m_qubits;
    }
    // A control can also be among the items' qubits: a dagger hands partial scopes' controls to
    // their items, and an item appended after a scope may act on its control. Callers count and
    // map the qubits of this list, so such a qubit is named once, as a control.
    std::vector<std::size_t> result = m_control_scopes.front().controls;
    const std::size_t control_count = result.size();
    for (std::size_t q : m_register.m_qubits) {
        if (std::find(result.begin(), result.begin() + control_count, q) == result.begin() + control_count) {
            result.push_back(q);
        }
    }
    return result;
}

}  // namespace Zelqor3
