/*
 * Tests get_multi_controlled_unitary. It expands a matrix U on target qubits into the full matrix
 * over targets plus controls, indexed by all those qubits in ascending order. The result acts as U
 * where every control bit is set and leaves the other basis states alone. Random cases are
 * compared with the reference expected_matrix and must not depend on list order, and a worked
 * example pins single entries. Refusals are matched against located error text through
 * expect_refused, and enumerate_index_patterns is checked for how it fills free positions.
 */
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ErrorLineExpect.h"
#include "GateCatalogue.h"
#include "UnitaryChecks.h"

using namespace Zelqor3::GateUnitaryMatrixUtils;
using namespace reference;

namespace {

// The file name and the qualified function name are the fixed parts of the origin prefix every
// refusal in this file must carry.
const std::string head = "GateUnitaryMatrixUtils.cpp";
const std::string fn = "Zelqor3::GateUnitaryMatrixUtils::get_multi_controlled_unitary";

// Composes the expected origin text as file, the given number and function, separated by single
// spaces. It then requires the call to fail with that origin and exactly that message.
void expect_refused(const Mat& u, const std::vector<std::size_t>& controls, const std::vector<std::size_t>& targets,
                    int line, const std::string& message) {
    expect_error_line([&] { get_multi_controlled_unitary(u, controls, targets); },
                      head + " " + std::to_string(line) + " " + fn, message);
}

}  // namespace

TEST(get_multi_controlled_unitary, acts_as_u_where_every_control_is_set) {
    std::mt19937_64 rng(404);
    // Covers one to three targets with zero to three controls, so the no-control case and the
    // single-target case are both exercised.
    for (std::size_t t = 1; t <= 3; ++t)
        for (std::size_t c = 0; c <= 3; ++c) {
            SCOPED_TRACE("targets " + std::to_string(t) + ", controls " + std::to_string(c));
            for (int round = 0; round < 5; ++round) {
                // The first t drawn qubits become targets and the rest controls, so the two lists
                // never share a qubit here.
                const auto qubits = random_qubits(t + c, 8, rng);
                const std::vector<std::size_t> targets(qubits.begin(), qubits.begin() + t);
                const std::vector<std::size_t> controls(qubits.begin() + t, qubits.end());
                // U has dimension 2^t, e.g. 8 for three targets, which is the only size the
                // function accepts for t targets.
                const Mat u = random_unitary(1 << t, rng);
                // U's bit j belongs to the j-th lowest-numbered target
                const Mat expected = expected_matrix(u, sorted(targets), controls, sorted(qubits));
                const Mat r = get_multi_controlled_unitary(u, controls, targets);
                // A tolerance of 1e-15 demands the entries be copied, not recomputed.
                EXPECT_LT(distance(r, expected), 1e-15);

                // the order within either list does not matter
                std::vector<std::size_t> c2(controls.rbegin(), controls.rend());
                std::vector<std::size_t> t2(targets.rbegin(), targets.rend());
                // Exact equality: reversing both lists must give bit-for-bit the same matrix, not
                // merely a close one.
                EXPECT_EQ(get_multi_controlled_unitary(u, c2, t2), r);
            }
        }
}

TEST(get_multi_controlled_unitary, worked_example_and_no_controls) {
    std::mt19937_64 rng(505);
    const Mat u = random_unitary(4, rng);
    // Target qubits 5 and 7 with control 2 give an 8x8 result over the ascending frame 2, 5, 7.
    const Mat r = get_multi_controlled_unitary(u, {2}, {5, 7});
    // index 4*q7 + 2*q5 + q2; U's index 2*q7 + q5
    EXPECT_EQ(r(1, 1), u(0, 0));
    // Index 3 sets q2 and q5, and q5 is U's low bit, so this picks U's index 1.
    EXPECT_EQ(r(3, 1), u(1, 0));
    EXPECT_EQ(r(1, 3), u(0, 1));
    // Index 7 is q7=1, q5=1 (U index 3) and index 5 is q7=1, q5=0 (U index 2), both with the
    // control set.
    EXPECT_EQ(r(7, 5), u(3, 2));
    // Even indices have the control clear, so each such row holds a single 1 on the diagonal and
    // nothing else.
    for (int k : {0, 2, 4, 6}) {
        EXPECT_EQ(r(k, k), cd(1.0, 0.0));
        EXPECT_EQ(r.row(k).cwiseAbs().sum(), 1.0);
    }

    // With no controls the expansion is U itself, whatever qubit numbers the targets carry.
    EXPECT_EQ(get_multi_controlled_unitary(u, {}, {0, 1}), u);
    const Mat v = random_unitary(2, rng);
    EXPECT_EQ(get_multi_controlled_unitary(v, {}, {6}), v);
}

TEST(get_multi_controlled_unitary, refusals) {
    // Squareness is checked before anything else, with or without controls.
    expect_refused(Mat::Identity(2, 4), {}, {0}, 71, "matrix U not square");
    // Here a 2x4 U would also fail the fit check for two targets, but the square refusal is the
    // one reported, so it comes first.
    expect_refused(Mat::Identity(2, 4), {3}, {0, 1}, 71, "matrix U not square");
    // a U that does not cover exactly its targets would be written outside the expanded index set
    expect_refused(Mat::Identity(4, 4), {1}, {0}, 76, "matrix U of dimension 4 does not fit 1 target qubits.");
    expect_refused(Mat::Identity(5, 5), {}, {0, 1}, 76, "matrix U of dimension 5 does not fit 2 target qubits.");
    expect_refused(Mat::Identity(2, 2), {2}, {0, 1}, 76, "matrix U of dimension 2 does not fit 2 target qubits.");

    // 2^32 squared entries cannot be indexed; refused before anything is allocated
    std::vector<std::size_t> controls;
    // 31 controls plus one target make 32 qubits, so the expanded dimension would be 2^32.
    for (std::size_t q = 1; q <= 31; ++q) controls.push_back(q);
    expect_refused(Mat::Identity(2, 2), controls, {0}, 64, "matrix dimension 2^32 too large.");
    // Padding with zeros gives 70 controls plus one target, 2^71. The count comes from list
    // lengths, repeats included, so the size refusal is what is reported even though qubit 0
    // repeats and is also the target.
    controls.resize(70, 0);
    expect_refused(Mat::Identity(2, 2), controls, {0}, 64, "matrix dimension 2^71 too large.");
}

TEST(get_multi_controlled_unitary, no_qubits_at_all_is_not_an_index) {
    // A 1x1 U with no qubits fails with a plain std::invalid_argument, not the located error text
    // the other refusals carry.
    EXPECT_THROW(get_multi_controlled_unitary(Mat::Identity(1, 1), {}, {}), std::invalid_argument);
}

// A '0' marks a free position and a '1' a fixed set bit. Every combination of the free positions
// is listed as binary strings in ascending order, so "010" varies its first and last characters.
TEST(enumerate_index_patterns, fills_free_positions_in_ascending_order) {
    const struct {
        std::string pattern;
        std::vector<std::string> expected;
    } cases[] = {
        {"1", {"1"}},   {"0", {"0", "1"}}, {"010", {"010", "011", "110", "111"}},
        {"11", {"11"}}, {"", {""}},        {"001", {"001", "011", "101", "111"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(enumerate_index_patterns(c.pattern), c.expected);
    }
}
