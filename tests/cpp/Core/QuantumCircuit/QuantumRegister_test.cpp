/*
 * Tests QuantumRegister naming, qubit lists and copying. A register built with an empty name takes
 * the current value of the shared quantum_register_counter as its number and increments it; a
 * named one leaves the counter alone. An empty qubit list is filled from 0 up to size minus one. A
 * list whose length does not match the size is refused before any number is drawn. The last test
 * checks that unnamed registers built concurrently never share a name.
 */
#include "Core/QuantumCircuit/QuantumRegister.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Core/QuantumCircuit/ObjectNames.h"
#include "ErrorLineExpect.h"

using namespace Zelqor3;

namespace {

using Qubits = std::vector<std::size_t>;

}  // namespace

TEST(quantum_register, unnamed_register_draws_a_number_and_lists_its_qubits) {
    struct Case {
        int size;
        Qubits expected;
    };
    for (const Case& c : std::vector<Case>{{3, {0, 1, 2}}, {0, {}}, {1, {0}}}) {
        SCOPED_TRACE(c.size);
        // The counter is read before construction. The register takes that value as its number and
        // the counter moves on by exactly one.
        const std::size_t before = quantum_register_counter.load();
        QuantumRegister reg(c.size, "", {});
        EXPECT_EQ(reg.m_name, "QuantumRegister" + std::to_string(before));
        EXPECT_EQ(quantum_register_counter.load(), before + 1);
        EXPECT_EQ(reg.m_size, static_cast<std::size_t>(c.size));
        EXPECT_EQ(reg.m_qubits, c.expected);
        // A generated list is not marked valid.
        EXPECT_FALSE(reg.m_qubits_valid);
        EXPECT_EQ(reg.m_reserved, 0u);
    }
}

TEST(quantum_register, named_register_keeps_name_and_list) {
    const std::size_t before = quantum_register_counter.load();
    QuantumRegister reg(2, "q", {5, 7});
    EXPECT_EQ(reg.m_name, "q");
    EXPECT_EQ(reg.m_qubits, (Qubits{5, 7}));
    EXPECT_EQ(reg.m_size, 2u);
    // Giving a name means no number is drawn.
    EXPECT_EQ(quantum_register_counter.load(), before);
}

TEST(quantum_register, wrong_list_length_writes_error_line_and_takes_no_number) {
    struct Case {
        int size;
        Qubits qubits;
    };
    // In each case the list length differs from the size, including size 0 with one qubit and size
    // -1.
    for (const Case& c : std::vector<Case>{{2, {4}}, {0, {4}}, {1, {1, 2}}, {-1, {0}}}) {
        SCOPED_TRACE(c.size);
        const std::size_t before = quantum_register_counter.load();
        expect_error_line([&] { QuantumRegister reg(c.size, "", c.qubits); },
                          "QuantumRegister.h 110 Zelqor3::QuantumRegister::QuantumRegister",
                          "error number of qubits provided.");
        // The counter is unchanged after a refusal, so the length check happens before a number is
        // drawn.
        EXPECT_EQ(quantum_register_counter.load(), before);
    }
}

TEST(quantum_register, copy_and_assignment_keep_all_members) {
    QuantumRegister source(2, "q", {5, 7});
    source.m_qubits_valid = true;
    source.m_reserved = 42;

    QuantumRegister copy(source);
    QuantumRegister assigned(1, "other", {});
    assigned = source;
    // Copy construction and copy assignment are checked alike, every member included.
    for (const QuantumRegister* reg : {&copy, &assigned}) {
        EXPECT_EQ(reg->m_name, "q");
        EXPECT_EQ(reg->m_size, 2u);
        EXPECT_EQ(reg->m_qubits, (Qubits{5, 7}));
        EXPECT_TRUE(reg->m_qubits_valid);
        EXPECT_EQ(reg->m_reserved, 42u);
    }

    QuantumRegister& self = assigned;
    // Self-assignment leaves all members intact.
    assigned = self;
    EXPECT_EQ(assigned.m_name, "q");
    EXPECT_EQ(assigned.m_qubits, (Qubits{5, 7}));
    EXPECT_EQ(assigned.m_reserved, 42u);

    QuantumRegister moved_into(0, "x", {});
    // Move assignment from the copy carries the same values.
    moved_into = std::move(copy);
    EXPECT_EQ(moved_into.m_name, "q");
    EXPECT_EQ(moved_into.m_qubits, (Qubits{5, 7}));
    EXPECT_TRUE(moved_into.m_qubits_valid);
    EXPECT_EQ(moved_into.m_reserved, 42u);
}

TEST(quantum_register, concurrent_unnamed_registers_get_distinct_names) {
    constexpr int threads = 8;
    constexpr int per_thread = 500;
    std::vector<std::vector<std::string>> names(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&names, t] {
            for (int k = 0; k < per_thread; ++k) {
                // Each thread pushes only into its own list, so the vectors need no locking. All
                // threads are joined before the lists are read.
                names[t].push_back(QuantumRegister(0, "", {}).m_name);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    std::set<std::string> all;
    for (const auto& list : names) {
        all.insert(list.begin(), list.end());
    }
    // 8 threads of 500 registers each must yield 4000 distinct names, so no two constructions may
    // draw the same counter value.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(threads * per_thread));
}
