#pragma once

#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"

// Programs of every kind, built the way the framework's core module lays them out: this system
// itself never builds branch or while programs.

inline Zelqor3::QProg plain_prog(std::vector<Zelqor3::QProgNode> nodes) {
    Zelqor3::QProg prog;
    for (auto& node : nodes) {
        prog.append_node(std::move(node));
    }
    return prog;
}

inline Zelqor3::BranchExpr condition_on(std::vector<std::size_t> cbits) {
    Zelqor3::BranchExpr expr;
    expr.cbits = std::move(cbits);
    return expr;
}

inline Zelqor3::BranchExpr else_branch() {
    Zelqor3::BranchExpr expr;
    expr.is_else = true;
    return expr;
}

inline Zelqor3::QProg branch_prog(std::vector<Zelqor3::BranchExpr> conditions, std::vector<Zelqor3::QProgNode> bodies) {
    Zelqor3::QProg prog = plain_prog(std::move(bodies));
    prog.m_kind = Zelqor3::BRANCH;
    prog.m_branch_data = Zelqor3::BranchData{std::move(conditions), std::nullopt};
    return prog;
}

inline Zelqor3::QProg while_prog(Zelqor3::BranchExpr condition, std::vector<Zelqor3::QProgNode> bodies) {
    Zelqor3::QProg prog = plain_prog(std::move(bodies));
    prog.m_kind = Zelqor3::WHILE;
    prog.m_while_condition = std::move(condition);
    return prog;
}
