/*
 * Builds quantum gates in two ways: from a numbered type with targets, optional controls and
 * parameters, or as an ORACLE from an explicit matrix that is checked against its qubit count. The
 * control and dagger members either return modified copies or change the gate in place. control
 * with a list and set_control refuse every type from BARRIER on. QGateImplementation::implement
 * adds a check that no qubit is both a target and a control, and reports any failure with a source
 * location through throw_with_error_line.
 */
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "Core/QuantumCircuit/ErrorLine.h"

namespace Zelqor3 {

namespace {

// An ORACLE matrix must be exactly 2^n by 2^n for its n qubits; anything else would later be read
// past its end when the gate's unitary is expanded.
bool oracle_fits(const Eigen::MatrixXcd& matrix, std::size_t qubit_count) {
    // Counts of 62 or more are refused before the shift, so 1 << n stays within a signed Index.
    // For example, 2 qubits need a 4 by 4 matrix.
    if (qubit_count >= 62) {
        return false;
    }
    const Eigen::Index dimension = Eigen::Index{1} << qubit_count;
    return matrix.rows() == dimension && matrix.cols() == dimension;
}

void refuse_control_for_type(int gate_type) {
    if (gate_type >= BARRIER) {
        throw std::runtime_error(fmt::format("Gate {} not support control.", gate_type_name(gate_type)));
    }
}

}  // namespace

// Controls start empty, and no check is made here on the type, the qubits or the number of
// parameters.
QGate::QGate(int gate_type, std::vector<std::size_t> targets, const std::vector<double>& parameters) {
    m_gate_type = gate_type;
    m_parameters = parameters;
    m_target_qubits = std::move(targets);
    m_name = gate_type_name(gate_type);
}

QGate::QGate(int gate_type, std::vector<std::size_t> targets, std::vector<std::size_t> controls,
             const std::vector<double>& parameters)
    : QGate(gate_type, std::move(targets), parameters) {
    m_control_qubits = std::move(controls);
}

QGate::QGate(const Eigen::MatrixXcd& matrix, std::vector<std::size_t> qubits) {
    m_gate_type = ORACLE;
    m_target_qubits = std::move(qubits);
    m_name = gate_type_name(ORACLE);
    // The matrix is stored only after it passes oracle_fits; a refused matrix throws with the
    // location given here.
    if (!oracle_fits(matrix, m_target_qubits.size())) {
        throw_with_error_line("QGate.cpp", 44, "Zelqor3::QGate::QGate", "Oracle gate arg error.");
    }
    m_matrix = matrix;
}

QGate::QGate(const QGate& other) = default;

QGate::QGate(QGate&& other) noexcept
    : QOperationBase(std::move(other)),
      m_dagger(other.m_dagger),
      m_gate_type(other.m_gate_type),
      m_parameters(std::move(other.m_parameters)),
      m_matrix(std::move(other.m_matrix)) {
    // A moved-from gate is left with nothing but its flag and type.
    other.m_name.clear();
    other.m_target_qubits.clear();
    other.m_control_qubits.clear();
    other.m_reserved_indices.clear();
    other.m_parameters.clear();
    other.m_matrix.resize(0, 0);
}

QGate& QGate::operator=(const QGate& other) {
    if (this != &other) {
        QOperationBase::operator=(other);
        m_dagger = other.m_dagger;
        m_gate_type = other.m_gate_type;
        m_parameters = other.m_parameters;
        m_matrix = other.m_matrix;
    }
    return *this;
}

QGate& QGate::operator=(QGate&& other) noexcept {
    if (this != &other) {
        QOperationBase::operator=(std::move(other));
        m_dagger = other.m_dagger;
        m_gate_type = other.m_gate_type;
        m_parameters = std::move(other.m_parameters);
        // The matrices are swapped rather than moved, so `other` ends up holding this gate's
        // former matrix.
        m_matrix.swap(other.m_matrix);
    }
    return *this;
}

// Replaces any existing controls rather than adding to them, and does not compare the new controls
// with the targets.
QGate QGate::control(const std::vector<std::size_t>& controls) const {
    refuse_control_for_type(m_gate_type);
    QGate controlled(*this);
    controlled.m_control_qubits = controls;
    return controlled;
}

QGate QGate::control(std::size_t qubit) const {
    // Checks the qubit against the targets but not the gate type; it also replaces any existing
    // controls.
    if (std::find(m_target_qubits.begin(), m_target_qubits.end(), qubit) != m_target_qubits.end()) {
        throw std::runtime_error("Control error!!!!");
    }
    QGate controlled(*this);
    controlled.m_control_qubits = {qubit};
    return controlled;
}

QGate& QGate::set_control(const std::vector<std::size_t>& controls) {
    refuse_control_for_type(m_gate_type);
    m_control_qubits = controls;
    return *this;
}

QGate& QGate::add_controls(const std::vector<std::size_t>& qubits) {
    // Short lists are searched; long ones (a circuit can hand a gate a million controls) go
    // through a set, so that adding stays linear.
    constexpr std::size_t short_work = 4096;
    // Work is estimated as the number of new qubits times the resulting length. 3 new into 10
    // existing gives 39, so the list is searched; 100 into none gives 10000, so the set is used.
    // Either way, a qubit already present or repeated in `qubits` is added only once.
    if (qubits.size() * (m_control_qubits.size() + qubits.size()) <= short_work) {
        for (std::size_t qubit : qubits) {
            if (std::find(m_control_qubits.begin(), m_control_qubits.end(), qubit) == m_control_qubits.end()) {
                m_control_qubits.push_back(qubit);
            }
        }
        return *this;
    }
    std::unordered_set<std::size_t> present(m_control_qubits.begin(), m_control_qubits.end());
    for (std::size_t qubit : qubits) {
        if (present.insert(qubit).second) {
            m_control_qubits.push_back(qubit);
        }
    }
    return *this;
}

QGate QGate::dagger() const {
    QGate daggered(*this);
    // Returns a copy with the flag flipped, so daggering twice gives back the original flag.
    daggered.m_dagger = !m_dagger;
    return daggered;
}

QGate& QGate::toggle_dagger() {
    m_dagger = !m_dagger;
    return *this;
}

QGate& QGate::set_dagger(bool dagger) {
    m_dagger = dagger;
    return *this;
}

bool QGate::is_dagger() const { return m_dagger; }

int QGate::gate_type() const { return m_gate_type; }

std::vector<std::size_t> QGate::target_qubits() const { return m_target_qubits; }

std::vector<std::size_t> QGate::control_qubits() const { return m_control_qubits; }

std::vector<std::size_t> QGate::qubits() const {
    // Controls come first, then targets, and repeats are not removed.
    std::vector<std::size_t> all;
    all.reserve(m_control_qubits.size() + m_target_qubits.size());
    all.insert(all.end(), m_control_qubits.begin(), m_control_qubits.end());
    all.insert(all.end(), m_target_qubits.begin(), m_target_qubits.end());
    return all;
}

std::size_t QGate::qubits_num() const { return m_target_qubits.size() + m_control_qubits.size(); }

std::vector<double> QGate::parameters() const { return m_parameters; }

QGate QGateImplementation::implement(const int& gate_type, std::vector<std::size_t> targets,
                                     std::vector<std::size_t> controls, const std::vector<double>& parameters) {
    // The overlap check compares every target with every control. Any exception, this one or one
    // thrown by construction, is passed on through throw_with_error_line with this header's
    // location.
    try {
        for (std::size_t target : targets) {
            if (std::find(controls.begin(), controls.end(), target) != controls.end()) {
                throw std::runtime_error("You have set same control and target qubit " + std::to_string(target));
            }
        }
        return QGate(gate_type, std::move(targets), std::move(controls), parameters);
    } catch (const std::exception& error) {
        throw_with_error_line("QGate.h", 264, "Zelqor3::QGateImplementation::implement", error.what());
    }
}

QGate make_gate_oracle(const std::vector<std::size_t>& qubits, const Eigen::MatrixXcd& matrix) {
    return QGate(matrix, qubits);
}

}  // namespace Zelqor3
