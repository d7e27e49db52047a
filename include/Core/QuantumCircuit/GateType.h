#pragma once

#include <complex>
#include <map>
#include <string>
#include <unordered_map>

#include <Eigen/Dense>

namespace Zelqor3 {

// Gate-type codes. The values travel inside programs built by the framework's core module, so
// every code keeps its number. 14 is unused; 40 to 54 are the transpiler's internal one-control
// forms of single-qubit gates and have no name.
enum GateType : int {
    GATE_NOP = 0,
    GATE_UNDEFINED = 1,
    P0 = 2,
    P1 = 3,
    I = 4,
    X = 5,
    Y = 6,
    Z = 7,
    X1 = 8,
    Y1 = 9,
    Z1 = 10,
    H = 11,
    T = 12,
    S = 13,
    P = 15,
    RX = 16,
    RY = 17,
    RZ = 18,
    RPHI = 19,
    U1 = 20,
    U2 = 21,
    U3 = 22,
    U4 = 23,
    P00 = 24,
    P11 = 25,
    CNOT = 26,
    CZ = 27,
    CU = 28,
    CP = 29,
    MS = 30,
    RYY = 31,
    RXX = 32,
    RZZ = 33,
    RZX = 34,
    ISWAP = 35,
    SQISWAP = 36,
    SWAP = 37,
    ORACLE = 38,
    TOFFOLI = 39,
    BARRIER = 55,
    Measure = 56,
    ECHO = 57,
    IDLE = 58,
};

// Kinds of Kraus noise operators; the misspelled enumerators are the framework's own names.
enum KrausOperatorType : int {
    BITFLIP_KRAUS_OPERATOR = 0,
    BIT_PHASE_FLIP_OPRATOR = 1,
    DAMPING_KRAUS_OPERATOR = 2,
    DECOHERENCE_KRAUS_OPERATOR = 3,
    DEPHASING_KRAUS_OPERATOR = 4,
    DEPOLARIZING_KRAUS_OPERATOR = 5,
    PHASE_DAMPING_OPRATOR = 6,
};

// The tables are inline variables: one instance for the whole program, and every source file that
// includes this header sees them filled before its own static objects are built.
inline const std::map<int, std::string> gate_type_to_name = {
    {GATE_NOP, "GATE_NOP"},
    {GATE_UNDEFINED, "GATE_UNDEFINED"},
    {P0, "P0"},
    {P1, "P1"},
    {I, "I"},
    {X, "X"},
    {Y, "Y"},
    {Z, "Z"},
    {X1, "X1"},
    {Y1, "Y1"},
    {Z1, "Z1"},
    {H, "H"},
    {T, "T"},
    {S, "S"},
    {P, "P"},
    {RX, "RX"},
    {RY, "RY"},
    {RZ, "RZ"},
    {RPHI, "RPHI"},
    {U1, "U1"},
    {U2, "U2"},
    {U3, "U3"},
    {U4, "U4"},
    {P00, "P00"},
    {P11, "P11"},
    {CNOT, "CNOT"},
    {CZ, "CZ"},
    {CU, "CU"},
    {CP, "CP"},
    {MS, "MS"},
    {RYY, "RYY"},
    {RXX, "RXX"},
    {RZZ, "RZZ"},
    {RZX, "RZX"},
    {ISWAP, "ISWAP"},
    {SQISWAP, "SQISWAP"},
    {SWAP, "SWAP"},
    {ORACLE, "ORACLE"},
    {TOFFOLI, "TOFFOLI"},
    {BARRIER, "BARRIER"},
    {Measure, "Measure"},
    {ECHO, "ECHO"},
    {IDLE, "IDLE"},
};

// Every name above back to its code, plus the older spelling "RPhi".
inline const std::map<std::string, int> gate_name_to_type = [] {
    std::map<std::string, int> table;
    for (const auto& row : gate_type_to_name) {
        table.emplace(row.second, row.first);
    }
    table.emplace("RPhi", RPHI);
    return table;
}();

inline const std::map<int, std::string> kraus_operator_names = {
    {BITFLIP_KRAUS_OPERATOR, "BITFLIP_KRAUS_OPERATOR"},
    {BIT_PHASE_FLIP_OPRATOR, "BIT_PHASE_FLIP_OPRATOR"},
    {DAMPING_KRAUS_OPERATOR, "DAMPING_KRAUS_OPERATOR"},
    {DECOHERENCE_KRAUS_OPERATOR, "DECOHERENCE_KRAUS_OPERATOR"},
    {DEPHASING_KRAUS_OPERATOR, "DEPHASING_KRAUS_OPERATOR"},
    {DEPOLARIZING_KRAUS_OPERATOR, "DEPOLARIZING_KRAUS_OPERATOR"},
    {PHASE_DAMPING_OPRATOR, "PHASE_DAMPING_OPRATOR"},
};

// i times the Pauli matrices, used by the two-qubit (Weyl) decomposition.
inline const Eigen::Matrix2cd i_pauli_x = (Eigen::Matrix2cd() << std::complex<double>(0, 0), std::complex<double>(0, 1),
                                           std::complex<double>(0, 1), std::complex<double>(0, 0))
                                              .finished();
inline const Eigen::Matrix2cd i_pauli_y = (Eigen::Matrix2cd() << std::complex<double>(0, 0), std::complex<double>(1, 0),
                                           std::complex<double>(-1, 0), std::complex<double>(0, 0))
                                              .finished();
// The lower entry is the negation of i, so its real part is a negative zero.
inline const Eigen::Matrix2cd i_pauli_z = (Eigen::Matrix2cd() << std::complex<double>(0, 1), std::complex<double>(0, 0),
                                           std::complex<double>(0, 0), -std::complex<double>(0, 1))
                                              .finished();

// Printing defaults shared with the framework; nothing in this module reads them.
inline std::unordered_map<std::string, int> print_options = {
    {"precision", 8},
    {"param_show", 1},
    {"linewidth", 120},
};

// The name of a gate type. A code without a name throws std::out_of_range with the text of the
// checked map lookup ("invalid map<K, T> key"); there is no fallback name.
const std::string& gate_type_name(int gate_type);

}  // namespace Zelqor3
