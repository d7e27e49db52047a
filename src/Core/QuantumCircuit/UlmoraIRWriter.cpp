// The UlmoraIR writer: QProg::to_ulmorair and the text of each kind of node.
//
// Programs sent to the service can hold millions of gates, so the text is appended to one string
// and plain programs are walked in place. Walking gives the same lines, in the same order, as
// writing the program's flatten() result would, without copying every node first: circuits are
// expanded one at a time and nested plain programs are entered where they stand.
// Nesting is walked on a stack of the writer's own, so no depth of it can overflow the thread's.

#include <algorithm>
#include <charconv>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "Core/QuantumCircuit/QProg.h"

namespace Zelqor3 {

namespace {

// Room at the front of the text for the header, which is known only after the body is written.
constexpr std::size_t header_room = 64;
// A typical gate line ("RX q[12],(0.12345678)\n") is a little under this.
constexpr std::size_t line_estimate = 24;

struct ProgramFrame;

class TextWriter {
public:
    TextWriter(std::string& out, std::size_t& max_qubit, std::size_t& max_cbit, std::uint32_t precision)
        : m_out(out), m_max_qubit(max_qubit), m_max_cbit(max_cbit), m_precision(precision) {}

    void program(const QProg& prog);
    void gate(const QGate& gate);
    void measure(const QMeasure& measure);
    void condition(const BranchExpr& expr, std::string_view prefix);

private:
    void number(std::size_t value) {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, value);
        m_out.append(buf, res.ptr);
    }
    void qubit(std::size_t q) {
        m_max_qubit = std::max(m_max_qubit, q);
        m_out += "q[";
        number(q);
        m_out += ']';
    }
    void qubit_list(const std::vector<std::size_t>& qubits) {
        for (std::size_t i = 0; i < qubits.size(); ++i) {
            if (i != 0) {
                m_out += ',';
            }
            qubit(qubits[i]);
        }
    }
    const QProg* branch_step(ProgramFrame& frame);
    const QProg* while_step(ProgramFrame& frame);
    const QProg* plain_step(ProgramFrame& frame, std::unique_ptr<QProg>& owned);
    const QProg* other_step(ProgramFrame& frame);
    void kraus();

    std::string& m_out;
    std::size_t& m_max_qubit;
    std::size_t& m_max_cbit;
    std::uint32_t m_precision;
};

const QProg& body_of(const QProg& prog, std::size_t index) {
    if (index >= prog.m_nodes.size()) {
        throw std::out_of_range("invalid vector subscript");
    }
    return std::get<4>(prog.m_nodes[index]);
}

// Programs nest to any depth, so the writer keeps its own stack of the programs it is inside
// instead of recursing: one frame per program being written.
struct ProgramFrame {
    const QProg* prog;
    // Branches or nodes written so far.
    std::size_t step = 0;
    // Part of a flatten() result, whose structured programs are flattened already.
    bool flat = false;
    // The flattened form of `prog`, when this frame made one.
    std::unique_ptr<QProg> owned;
};

void TextWriter::program(const QProg& root) {
    std::vector<ProgramFrame> stack;
    stack.push_back(ProgramFrame{&root, 0, false, nullptr});
    while (!stack.empty()) {
        // Each step returns the program to enter next, or nothing when the frame is done.
        ProgramFrame& frame = stack.back();
        const QProg* child = nullptr;
        std::unique_ptr<QProg> owned;
        switch (frame.prog->m_kind) {
            case BRANCH:
                child = branch_step(frame);
                break;
            case WHILE:
                child = while_step(frame);
                break;
            case PLAIN:
                child = plain_step(frame, owned);
                break;
            default:
                child = other_step(frame);
        }
        const bool flat = frame.flat || owned != nullptr;
        if (child == nullptr) {
            stack.pop_back();
        } else {
            stack.push_back(ProgramFrame{child, 0, flat, std::move(owned)});
        }
    }
}

const QProg* TextWriter::branch_step(ProgramFrame& frame) {
    const QProg& prog = *frame.prog;
    if (!prog.m_branch_data) {
        throw std::runtime_error("The prog is not branch qprog. Shouldn't use branch_exps()");
    }
    const std::vector<BranchExpr>& exprs = prog.m_branch_data->expressions;
    const std::size_t i = frame.step++;
    if (exprs.empty()) {
        return nullptr;
    }
    if (i == 0) {
        m_out += "QIF ";
        condition(exprs[0], "c");
        m_out += '\n';
    } else if (i < exprs.size()) {
        if (exprs[i].is_else) {
            m_out += "QELSE\n";
        } else {
            m_out += "QELSEIF ";
            condition(exprs[i], "c");
            m_out += '\n';
        }
    } else {
        m_out += "QENDIF\n";
        return nullptr;
    }
    return &body_of(prog, i);
}

const QProg* TextWriter::while_step(ProgramFrame& frame) {
    const QProg& prog = *frame.prog;
    if (prog.m_nodes.empty()) {
        return nullptr;
    }
    if (frame.step++ != 0) {
        m_out += "QENDWHILE\n";
        return nullptr;
    }
    if (!prog.m_while_condition) {
        throw std::runtime_error("The while prog has no condition.");
    }
    m_out += "QWHILE ";
    condition(*prog.m_while_condition, "c");
    m_out += '\n';
    return &body_of(prog, 0);
}

const QProg* TextWriter::plain_step(ProgramFrame& frame, std::unique_ptr<QProg>& owned) {
    const std::vector<QProgNode>& nodes = frame.prog->m_nodes;
    while (frame.step < nodes.size()) {
        const QProgNode& node = nodes[frame.step++];
        switch (node.index()) {
            case 0:
                gate(std::get<0>(node));
                break;
            case 1:
                for (const QGate& g : std::get<1>(node).expanded_gates(false)) {
                    gate(g);
                }
                break;
            case 2:
                kraus();
                break;
            case 3:
                measure(std::get<3>(node));
                break;
            case 4: {
                const QProg& inner = std::get<4>(node);
                if (inner.m_kind == PLAIN || frame.flat) {
                    return &inner;
                }
                // Flattening checks the whole structure (every branch and loop body must be a
                // program) before anything of it is written.
                owned = std::make_unique<QProg>(inner.flatten());
                return owned.get();
            }
            default:
                throw std::bad_variant_access();
        }
    }
    return nullptr;
}

const QProg* TextWriter::other_step(ProgramFrame& frame) {
    // Any other kind is flattened like a plain program would be, but keeps its structure: every
    // node must be a nested program, each of which is written in turn.
    if (!frame.flat) {
        frame.owned = std::make_unique<QProg>(frame.prog->flatten());
        frame.prog = frame.owned.get();
        frame.flat = true;
    }
    const std::vector<QProgNode>& nodes = frame.prog->m_nodes;
    if (frame.step == nodes.size()) {
        return nullptr;
    }
    return &std::get<4>(nodes[frame.step++]);
}

void TextWriter::kraus() {
    m_out += "// Karus\n";
    std::cerr << "Warrning: \n"
              << "\t<Code Pos> QProg\n"
              << "\t<Note> The QProg Node is Karus, it will not be show\n";
}

void TextWriter::gate(const QGate& gate) {
    const bool controlled = !gate.m_control_qubits.empty();
    if (controlled) {
        m_out += "CONTROL ";
        qubit_list(gate.m_control_qubits);
        m_out += '\n';
    }
    if (gate.m_dagger) {
        m_out += "DAGGER\n";
    }
    switch (gate.m_gate_type) {
        case CP:
            m_out += "CR";
            break;
        case RPHI:
            m_out += "RPhi";
            break;
        default:
            m_out += gate.m_name;
    }
    m_out += ' ';
    qubit_list(gate.m_target_qubits);
    if (!gate.m_parameters.empty()) {
        m_out += ",(";
        auto it = std::back_inserter(m_out);
        for (std::size_t i = 0; i < gate.m_parameters.size(); ++i) {
            if (i != 0) {
                m_out += ',';
            }
            fmt::format_to(it, "{:.{}f}", gate.m_parameters[i], m_precision);
        }
        m_out += ')';
    }
    m_out += '\n';
    if (gate.m_dagger) {
        m_out += "ENDDAGGER\n";
    }
    if (controlled) {
        m_out += "ENDCONTROL\n";
    }
}

void TextWriter::measure(const QMeasure& measure) {
    m_max_qubit = std::max(m_max_qubit, measure.m_qubit);
    m_max_cbit = std::max(m_max_cbit, measure.m_cbit);
    m_out += "MEASURE q[";
    number(measure.m_qubit);
    m_out += "],c[";
    number(measure.m_cbit);
    m_out += "]\n";
}

void TextWriter::condition(const BranchExpr& expr, std::string_view prefix) {
    if (expr.is_else) {
        return;
    }
    for (std::size_t i = 0; i < expr.cbits.size(); ++i) {
        if (i != 0) {
            m_out += ',';
        }
        m_out += prefix;
        m_out += '[';
        number(expr.cbits[i]);
        m_out += ']';
    }
}

}  // namespace

std::string QProg::to_ulmorair(std::uint32_t precision) const {
    std::size_t max_qubit = 0;
    std::size_t max_cbit = 0;
    std::string text(header_room, ' ');
    text.reserve(header_room + m_nodes.size() * line_estimate);
    TextWriter(text, max_qubit, max_cbit, precision).program(*this);
    const std::string header = fmt::format("QINIT {}\nCREG {}\n", max_qubit + 1, max_cbit + 1);
    // Shorter than the room it replaces: moves the body in place, no second copy of the text.
    text.replace(0, header_room, header);
    return text;
}

std::string QProg::to_text(std::size_t& max_qubit, std::size_t& max_cbit, std::uint32_t precision) const {
    std::string text;
    TextWriter(text, max_qubit, max_cbit, precision).program(*this);
    return text;
}

std::string QGate::to_text(std::size_t& max_qubit, std::uint32_t precision) const {
    std::string text;
    std::size_t unused_cbit = 0;
    TextWriter(text, max_qubit, unused_cbit, precision).gate(*this);
    return text;
}

std::string QMeasure::to_text(std::size_t& max_qubit, std::size_t& max_cbit) const {
    std::string text;
    TextWriter(text, max_qubit, max_cbit, 0).measure(*this);
    return text;
}

std::string BranchExpr::to_text(std::string prefix) const {
    std::string text;
    std::size_t unused_qubit = 0;
    std::size_t unused_cbit = 0;
    TextWriter(text, unused_qubit, unused_cbit, 0).condition(*this, prefix);
    return text;
}

}  // namespace Zelqor3
