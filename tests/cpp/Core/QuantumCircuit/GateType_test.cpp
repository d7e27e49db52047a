/*
 * Tests the gate-type tables against codes written out independently in named_codes. It covers the
 * code-to-name map and gate_type_name, the reverse name-to-code map with its one alias, the
 * enumerator values, the error on unnamed codes, the Kraus operator names, the i-times-Pauli
 * matrices and the print options.
 */
#include "Core/QuantumCircuit/GateType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Zelqor3;

namespace {

// One row of the expected table; codes 14 and 40 to 54 have no row, and the unnamed-code test
// probes them.
struct NamedCode {
    int code;
    const char* name;
};

// Written out independently of the header: these codes travel inside programs from the framework.
const std::vector<NamedCode> named_codes = {
    {0, "GATE_NOP"}, {1, "GATE_UNDEFINED"},
    {2, "P0"},       {3, "P1"},
    {4, "I"},        {5, "X"},
    {6, "Y"},        {7, "Z"},
    {8, "X1"},       {9, "Y1"},
    {10, "Z1"},      {11, "H"},
    {12, "T"},       {13, "S"},
    {15, "P"},       {16, "RX"},
    {17, "RY"},      {18, "RZ"},
    {19, "RPHI"},    {20, "U1"},
    {21, "U2"},      {22, "U3"},
    {23, "U4"},      {24, "P00"},
    {25, "P11"},     {26, "CNOT"},
    {27, "CZ"},      {28, "CU"},
    {29, "CP"},      {30, "MS"},
    {31, "RYY"},     {32, "RXX"},
    {33, "RZZ"},     {34, "RZX"},
    {35, "ISWAP"},   {36, "SQISWAP"},
    {37, "SWAP"},    {38, "ORACLE"},
    {39, "TOFFOLI"}, {55, "BARRIER"},
    {56, "Measure"}, {57, "ECHO"},
    {58, "IDLE"},
};

}  // namespace

TEST(gate_type, names_round_trip) {
    // Equal sizes, with every listed row found, mean the forward table holds exactly these 43
    // codes and no others.
    ASSERT_EQ(gate_type_to_name.size(), named_codes.size());
    for (const auto& row : named_codes) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(gate_type_to_name.at(row.code), row.name);
        EXPECT_EQ(gate_type_name(row.code), row.name);
        EXPECT_EQ(gate_name_to_type.at(row.name), row.code);
    }
}

TEST(gate_type, enumerators_carry_the_table_codes) {
    const std::vector<std::pair<int, int>> pairs = {
        {RPHI, 19},    {RYY, 31},     {RXX, 32},  {ORACLE, 38}, {TOFFOLI, 39},
        {BARRIER, 55}, {Measure, 56}, {IDLE, 58}, {S, 13},      {P, 15},
    };
    for (const auto& [enumerator, code] : pairs) {
        SCOPED_TRACE(code);
        EXPECT_EQ(enumerator, code);
    }
}

TEST(gate_type, reverse_table_knows_rphi_alias_only) {
    // 44 is the 43 forward names plus the RPhi spelling.
    EXPECT_EQ(gate_name_to_type.size(), 44u);
    EXPECT_EQ(gate_name_to_type.at("RPhi"), 19);
    EXPECT_EQ(gate_name_to_type.at("RPHI"), 19);
    EXPECT_EQ(gate_type_name(19), "RPHI");
    // Name lookup is case-sensitive: only "Measure" maps to 56.
    EXPECT_EQ(gate_name_to_type.count("MEASURE"), 0u);
    EXPECT_EQ(gate_name_to_type.count("measure"), 0u);
}

TEST(gate_type, unnamed_codes_throw_checked_lookup_text) {
    // 14 and 47 lie in gaps, 40 and 54 sit at the ends of the larger gap, 59 is just past the last
    // code, and -1 and 1000 are far outside.
    for (int code : {14, 40, 47, 54, 59, -1, 1000}) {
        SCOPED_TRACE(code);
        try {
            gate_type_name(code);
            FAIL() << "no exception";
        } catch (const std::out_of_range& error) {
            // The exception's text is compared exactly, so any change to it fails this test.
            EXPECT_STREQ(error.what(), "invalid map<K, T> key");
        }
    }
}

TEST(gate_type, kraus_operator_names) {
    const std::vector<std::string> expected = {
        "BITFLIP_KRAUS_OPERATOR",     "BIT_PHASE_FLIP_OPRATOR",   "DAMPING_KRAUS_OPERATOR",
        "DECOHERENCE_KRAUS_OPERATOR", "DEPHASING_KRAUS_OPERATOR", "DEPOLARIZING_KRAUS_OPERATOR",
        "PHASE_DAMPING_OPRATOR",
    };
    ASSERT_EQ(kraus_operator_names.size(), expected.size());
    for (int kind = 0; kind < static_cast<int>(expected.size()); ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(kraus_operator_names.at(kind), expected[kind]);
    }
    // Indexing by the enumerator ties its value to the table position of its own name.
    EXPECT_EQ(kraus_operator_names.at(PHASE_DAMPING_OPRATOR), "PHASE_DAMPING_OPRATOR");
}

TEST(gate_type, i_pauli_matrices) {
    using C = std::complex<double>;
    const C i(0, 1);
    Eigen::Matrix2cd x, y, z;
    x << 0, 1, 1, 0;
    y << 0, -i, i, 0;
    z << 1, 0, 0, -1;
    const std::vector<std::pair<const Eigen::Matrix2cd*, Eigen::Matrix2cd>> cases = {
        {&i_pauli_x, i * x}, {&i_pauli_y, i * y}, {&i_pauli_z, i * z}};
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        const Eigen::Matrix2cd& m = *cases[k].first;
        EXPECT_EQ((m - cases[k].second).norm(), 0.0);
        EXPECT_EQ((m * m + Eigen::Matrix2cd::Identity()).norm(), 0.0);
    }
    // The lower entry of i·Z is the negation of i: a negative zero real part.
    EXPECT_TRUE(std::signbit(i_pauli_z(1, 1).real()));
    EXPECT_EQ(i_pauli_z(1, 1).imag(), -1.0);
    // For i·Y, i·(-i) = 1 at (0,1) and i·i = -1 at (1,0), both purely real.
    EXPECT_EQ(i_pauli_y(0, 1), C(1, 0));
    EXPECT_EQ(i_pauli_y(1, 0), C(-1, 0));
}

TEST(gate_type, print_options) {
    EXPECT_EQ(print_options.size(), 3u);
    EXPECT_EQ(print_options.at("precision"), 8);
    EXPECT_EQ(print_options.at("param_show"), 1);
    EXPECT_EQ(print_options.at("linewidth"), 120);
}
