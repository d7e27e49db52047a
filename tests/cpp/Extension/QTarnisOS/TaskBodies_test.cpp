#include "QTarnisOS/TaskBodies.h"

#include "StdoutCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace QTarnisOS;
using namespace std::string_literals;

namespace {

// The settings of a plain measurement from Python: two programs on any chip, defaults otherwise.
CalcConfig measure_config() {
    CalcConfig c;
    c.ir_texts = {"A", "B"};
    c.chip_id = "any_quantum_chip";
    return c;
}

struct BodyCase {
    const char* name;
    std::function<std::string()> build;
    std::string expected;
};

void check_bodies(const std::vector<BodyCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build(), c.expected);
    }
}

}  // namespace

TEST(task_bodies, measurement_body) {
    const CalcConfig plain = measure_config();
    CalcConfig options = measure_config();
    options.pulse_period = 7;
    options.task_describe = "desc";
    options.priority = 3;
    options.point_label = 9;
    options.is_prob_count = true;
    options.amend_flag = false;
    options.specified_block = {1, 4};
    options.shot = 4294967295u;
    options.task_type = -2;
    CalcConfig no_progs = measure_config();
    no_progs.ir_texts.clear();
    CalcConfig with_single = measure_config();
    with_single.ir_text = "C";

    check_bodies({
        {"no token", [&] { return build_chip_measure_tasks_json_msg("", plain); },
         R"({"TarnisOSMachineFlag":true,"QProg":["A","B"],"QMachineType":"5","TaskType":0,)"
         R"("ChipID":"any_quantum_chip","Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,)"
         R"("mappingFlag":true,"circuitOptimization":true,"IsProbCount":false,"specified_block":[]},)"
         R"("Priority":0,"callbackAddr":"TCP_CB","token":""})"},
        {"token twice", [&] { return build_chip_measure_tasks_json_msg("tok", plain); },
         R"({"TarnisOSMachineFlag":true,"QProg":["A","B"],"QMachineType":"5","TaskType":0,"token":"tok",)"
         R"("ChipID":"any_quantum_chip","Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,)"
         R"("mappingFlag":true,"circuitOptimization":true,"IsProbCount":false,"specified_block":[]},)"
         R"("Priority":0,"callbackAddr":"TCP_CB","token":"tok"})"},
        {"options", [&] { return build_chip_measure_tasks_json_msg("tok", options); },
         R"({"TarnisOSMachineFlag":true,"taskDescribe":"desc","QProg":["A","B"],"QMachineType":"5",)"
         R"("TaskType":-2,"token":"tok","ChipID":"any_quantum_chip","Configuration":{"shot":4294967295,)"
         R"("amendFlag":false,"PointLabel":9,"mappingFlag":true,"circuitOptimization":true,)"
         R"("IsProbCount":true,"specified_block":[1,4],"PulsePeriod":7},"Priority":3,)"
         R"("callbackAddr":"TCP_CB","token":"tok"})"},
        {"no programs", [&] { return build_chip_measure_tasks_json_msg("", no_progs); },
         R"({"TarnisOSMachineFlag":true,"QMachineType":"5","TaskType":0,"ChipID":"any_quantum_chip",)"
         R"("Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,"mappingFlag":true,)"
         R"("circuitOptimization":true,"IsProbCount":false,"specified_block":[]},"Priority":0,)"
         R"("callbackAddr":"TCP_CB","token":""})"},
        {"single program after the list", [&] { return build_chip_measure_tasks_json_msg("", with_single); },
         R"({"TarnisOSMachineFlag":true,"QProg":["A","B","C"],"QMachineType":"5","TaskType":0,)"
         R"("ChipID":"any_quantum_chip","Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,)"
         R"("mappingFlag":true,"circuitOptimization":true,"IsProbCount":false,"specified_block":[]},)"
         R"("Priority":0,"callbackAddr":"TCP_CB","token":""})"},
    });
}

TEST(task_bodies, measurement_body_without_programs) {
    const CalcConfig plain = measure_config();
    CalcConfig options = measure_config();
    options.task_describe = "d";
    options.priority = 2;
    options.pulse_period = 5;
    check_bodies({
        {"no token", [&] { return build_chip_measure_tasks_json_msg_without_prog("", plain); },
         R"({"QMachineType":"5","TaskType":0,"ChipID":"any_quantum_chip","Configuration":{"shot":1000,)"
         R"("amendFlag":true,"PointLabel":0,"Priority":0,"mappingFlag":true,"circuitOptimization":true,)"
         R"("IsProbCount":false,"specified_block":[]},"callbackAddr":"TCP_CB"})"},
        {"token and options", [&] { return build_chip_measure_tasks_json_msg_without_prog("tok", options); },
         R"({"taskDescribe":"d","QMachineType":"5","TaskType":0,"token":"tok","ChipID":"any_quantum_chip",)"
         R"("Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,"Priority":2,"mappingFlag":true,)"
         R"("circuitOptimization":true,"IsProbCount":false,"specified_block":[],"PulsePeriod":5},)"
         R"("callbackAddr":"TCP_CB"})"},
    });
}

TEST(task_bodies, expectation_and_tomography_bodies) {
    CalcConfig exp;
    exp.ir_text = "P";
    exp.chip_id = "c";
    exp.task_type = 5;
    exp.hamiltonian = "Z0 Z1";
    exp.specified_block = {2};
    exp.pulse_period = 4;  // not part of these bodies
    exp.priority = 6;
    CalcConfig qst = measure_config();
    qst.task_type = 2;
    check_bodies({
        {"expectation, no token",
         [&] {
             return build_chip_expectation_task_json_msg("", exp, {0, 3});
         },
         R"({"TarnisOSMachineFlag":true,"QProg":["P"],"QMachineType":"5","TaskType":5,"ChipID":"c",)"
         R"("Configuration":{"shot":1000,"amendFlag":true,"mappingFlag":true,"circuitOptimization":true,)"
         R"("hamiltonian":"Z0 Z1","qubits":[0,3],"specified_block":[2]},"callbackAddr":"TCP_CB","token":""})"},
        {"expectation, token", [&] { return build_chip_expectation_task_json_msg("tok", exp, {}); },
         R"({"TarnisOSMachineFlag":true,"QProg":["P"],"QMachineType":"5","TaskType":5,"token":"tok",)"
         R"("ChipID":"c","Configuration":{"shot":1000,"amendFlag":true,"mappingFlag":true,)"
         R"("circuitOptimization":true,"hamiltonian":"Z0 Z1","qubits":[],"specified_block":[2]},)"
         R"("callbackAddr":"TCP_CB","token":"tok"})"},
        {"tomography, token", [&] { return build_chip_qst_task_json_msg("tok", qst); },
         R"({"TarnisOSMachineFlag":true,"QProg":["A","B"],"QMachineType":"5","TaskType":2,"token":"tok",)"
         R"("ChipID":"any_quantum_chip","Configuration":{"shot":1000,"amendFlag":true,"mappingFlag":true,)"
         R"("circuitOptimization":true,"specified_block":[]},"callbackAddr":"TCP_CB","token":"tok"})"},
        {"tomography, no token", [&] { return build_chip_qst_task_json_msg("", qst); },
         R"({"TarnisOSMachineFlag":true,"QProg":["A","B"],"QMachineType":"5","TaskType":2,)"
         R"("ChipID":"any_quantum_chip","Configuration":{"shot":1000,"amendFlag":true,"mappingFlag":true,)"
         R"("circuitOptimization":true,"specified_block":[]},"callbackAddr":"TCP_CB","token":""})"},
    });
}

TEST(task_bodies, simulator_and_query_bodies) {
    check_bodies({
        {"shot form", [] { return build_run_simulator_task_json_msg("", "A", "any_cluster_backend", 100u); },
         R"({"QProg":"A","QMachineType":"0","QProgLength":1,"ClusterID":"any_cluster_backend",)"
         R"("Configuration":{"shot":100,"measure_type":1},"callbackAddr":"TCP_CB"})"},
        {"qubit form with token",
         [] {
             return build_run_simulator_task_json_msg("tok", "QINIT 4\nH q[0]", {0, 3}, "any_cluster_backend");
         },
         R"({"QProg":"QINIT 4\nH q[0]","QMachineType":"0","QProgLength":14,"ClusterID":"any_cluster_backend",)"
         R"("token":"tok","Configuration":{"qubits":[0,3],"measure_type":2},"callbackAddr":"TCP_CB"})"},
        {"length counts bytes, NUL included",
         [] { return build_run_simulator_task_json_msg("", "a\0\xc3\xa9"s, "c", 1u); },
         "{\"QProg\":\"a\\u0000\xc3\xa9\",\"QMachineType\":\"0\",\"QProgLength\":4,\"ClusterID\":\"c\","
         "\"Configuration\":{\"shot\":1,\"measure_type\":1},\"callbackAddr\":\"TCP_CB\"}"},
        {"query, no token", [] { return build_query_msg("", "42"); }, R"({"token":"","taskId":"42"})"},
        {"query, token", [] { return build_query_msg("tok", "42"); }, R"({"token":"tok","taskId":"42"})"},
    });
}

TEST(task_bodies, error_mitigation_body) {
    const std::string base = R"("ir":"X","expectations":["Z0"],"qem_method":1)";
    const std::string head = R"({"ir":["X"],"callbackAddr":"TCP_CB","ChipID":72,"QMachineType":5,)";
    struct Case {
        std::string extra;
        std::string configuration;
    };
    const std::vector<Case> cases = {
        {"", R"({"qem_method":1,"expectations":["Z0"]})"},
        {R"(,"qem_samples":0,"samples":0,"unknown":1)", R"({"qem_method":1,"expectations":["Z0"]})"},
        {R"(,"samples":"abc")", R"({"qem_method":1,"expectations":["Z0"],"samples":0})"},
        {R"(,"depths":[1,2])", R"({"qem_method":1,"expectations":["Z0"],"depths":[1,2]})"},
        {R"(,"depths":[-1],"samples":3,"nl_shots":0.1,"file":"f","pattern":2)",
         R"({"qem_method":1,"expectations":["Z0"],"pattern":2,"file":"f","samples":3,"nl_shots":0,)"
         R"("depths":[4294967295]})"},
        {R"(,"noise_strength":[0.5,1],"qem_shots":10,"qem_samples":4,"noise_model_file":"m",)"
         R"("qem_base_method":0,"pattern":1.5,"file":7)",
         R"({"qem_method":1,"expectations":["Z0"],"qem_base_method":0,"noise_model_file":"m",)"
         R"("qem_samples":4,"qem_shots":10,"noise_strength":[0.5,1.0]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        EXPECT_EQ(build_chip_em_compute_task_json_msg("{" + base + c.extra + "}"),
                  head + R"("Configuration":)" + c.configuration + "}");
    }
}

TEST(task_bodies, noise_learning_body) {
    struct Case {
        std::string params;
        std::string configuration;
    };
    const std::vector<Case> cases = {
        {R"({"ir":"X"})", "{}"},
        {R"({"ir":"X","qem_base_method":2,"depths":[3],"nl_shots":5,"samples":6,"noise_model_file":"m",)"
         R"("file":"f","pattern":1,"expectations":["Z0"],"qem_method":1})",
         R"({"pattern":1,"file":"f","noise_model_file":"m","samples":6,"nl_shots":5,"depths":[3],)"
         R"("qem_base_method":2})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(build_chip_noise_learning_task_json_msg(c.params),
                  R"({"ir":["X"],"callbackAddr":"TCP_CB","ChipID":"72","QMachineType":"5","Configuration":)" +
                      c.configuration + "}");
    }
}

TEST(task_bodies, bad_parameters_raise_parameter_error) {
    struct Case {
        const char* name;
        bool error_mitigation;
        std::string params;
    };
    const std::vector<Case> cases = {
        {"no qem_method", true, R"({"ir":"X","expectations":["Z0"]})"},
        {"fractional qem_method", true, R"({"ir":"X","expectations":["Z0"],"qem_method":1.5})"},
        {"expectations not array", true, R"({"ir":"X","expectations":"Z0","qem_method":1})"},
        {"ir not text", true, R"({"ir":["X"],"expectations":[],"qem_method":1})"},
        {"empty object", true, "{}"},
        {"not JSON", true, "ir=X"},
        {"noise learning without ir", false, R"({"pattern":1})"},
        {"noise learning, not JSON", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogSwitchOn log;
        StdoutCapture out;
        try {
            if (c.error_mitigation) {
                build_chip_em_compute_task_json_msg(c.params);
            } else {
                build_chip_noise_learning_task_json_msg(c.params);
            }
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Parameter error!");
        }
        EXPECT_EQ(log_lines(out.text()), "ERROR TaskBodies.cpp: Parameter error!\n");
    }
}

// The builders say when they leave the token out, and never log it when they put it in.
TEST(task_bodies, token_is_never_logged) {
    LogSwitchOn log;
    {
        StdoutCapture out;
        build_chip_measure_tasks_json_msg("", measure_config());
        build_run_simulator_task_json_msg("", "A", "c", 1u);
        EXPECT_EQ(log_lines(out.text()), "INFO TaskBodies.cpp: token is empty\nINFO TaskBodies.cpp: token is empty\n");
    }
    {
        StdoutCapture out;
        build_chip_measure_tasks_json_msg("s3cr3t-token", measure_config());
        build_chip_expectation_task_json_msg("s3cr3t-token", measure_config(), {0});
        build_chip_qst_task_json_msg("s3cr3t-token", measure_config());
        build_chip_measure_tasks_json_msg_without_prog("s3cr3t-token", measure_config());
        build_run_simulator_task_json_msg("s3cr3t-token", "A", {1}, "c");
        build_query_msg("s3cr3t-token", "1");
        EXPECT_EQ(out.text(), "");
    }
}

// Program texts and tokens are copied in full, whatever they hold.
TEST(task_bodies, texts_round_trip_through_the_body) {
    CalcConfig c;
    c.ir_texts = {"line1\nline2\t\"q\"\\", std::string(70000, 'x'), "nul\0inside"s};
    c.chip_id = "chip\xe2\x82\xac";
    const std::string body = build_chip_measure_tasks_json_msg("t\0k"s, c);
    rapidjson::Document doc;
    ASSERT_FALSE(JsonMsg::parse_json(doc, body).IsError());
    const auto& progs = doc["QProg"];
    ASSERT_EQ(progs.Size(), 3u);
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(progs[i].GetString(), progs[i].GetStringLength()), c.ir_texts[i]);
    }
    EXPECT_EQ(std::string(doc["ChipID"].GetString()), c.chip_id);
    EXPECT_EQ(std::string(doc["token"].GetString(), doc["token"].GetStringLength()), "t\0k"s);
}
