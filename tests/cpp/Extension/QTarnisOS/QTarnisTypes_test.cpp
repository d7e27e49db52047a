/*
 * Checks the shared types of the Tarnis client: the table of error code names and values, the
 * default values of the task configuration and of the query record, and which task-state texts
 * count as a failed task. Each test reads the types directly, with no service or reply involved.
 */
#include "QTarnisOS/QTarnisTypes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using QTarnisOS::ErrorCode;

// The Python module exports exactly these names and values; the service sends the numbers.
TEST(error_code, names_and_values_follow_the_service_table) {
    const auto& names = QTarnisOS::error_code_names();
    // The table holds 41 entries: 40 numbered in order from 0, then one more.
    ASSERT_EQ(names.size(), 41u);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].first);
        EXPECT_TRUE(seen.insert(names[i].first).second) << "duplicate name";
        const auto value = static_cast<std::uint32_t>(names[i].second);
        // Entries 0 through 39 carry their own index as value, so a name's position is its code;
        // the 41st entry alone jumps to 1000.
        EXPECT_EQ(value, i < 40 ? i : 1000u);
    }
    EXPECT_EQ(std::string(names[3].first), "JSON_FIELD_ERROR");
    EXPECT_EQ(std::string(names[33].first), "ERR_PARAMETER");
    EXPECT_EQ(std::string(names[36].first), "UNDEFINED_ERROR");
    EXPECT_EQ(std::string(names[38].first), "ERR_TCP_INIT_FATLT");
    EXPECT_EQ(std::string(names[40].first), "CLUSTER_BASE");
    // A service code without a name still travels unchanged.
    EXPECT_EQ(static_cast<std::uint32_t>(static_cast<ErrorCode>(4294967295u)), 4294967295u);
}

// A default CalcConfig asks for 1000 shots with amend, mapping and circuit optimisation on and
// counts off; a default query record has code 0 and every text and list empty.
TEST(calc_config, defaults) {
    const CalcConfig c;
    EXPECT_EQ(c.shot, 1000u);
    EXPECT_EQ(c.task_type, 0);
    EXPECT_EQ(c.pulse_period, 0u);
    EXPECT_EQ(c.point_label, 0u);
    EXPECT_EQ(c.priority, 0u);
    EXPECT_TRUE(c.amend_flag);
    EXPECT_TRUE(c.mapping_flag);
    EXPECT_TRUE(c.circuit_optimization);
    EXPECT_FALSE(c.is_prob_count);
    EXPECT_TRUE(c.chip_id.empty() && c.hamiltonian.empty() && c.ir_text.empty() && c.task_describe.empty() &&
                c.ir_texts.empty() && c.specified_block.empty());
    const QTarnisOS::TarnisTaskQueryResult r;
    EXPECT_EQ(r.err_code, 0u);
    EXPECT_TRUE(r.task_id.empty() && r.err_info.empty() && r.task_state.empty() && r.task_result.empty() &&
                r.qst_result.empty() && r.qst_fidelity.empty() && r.task_result_list.empty() && r.reply_text.empty());
}

// Only the exact texts "4" and "35" mark a failed task; padding, a leading zero or an extra digit
// make a different state, and so does the empty text.
TEST(task_state, failed_states_are_whole_texts) {
    struct Case {
        const char* state;
        bool failed;
    };
    const Case cases[] = {{"4", true},   {"35", true},  {"3", false},  {"1", false},  {"", false},
                          {" 4", false}, {"04", false}, {"4 ", false}, {"355", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(QTarnisOS::is_failed_task_state(c.state), c.failed);
    }
}
