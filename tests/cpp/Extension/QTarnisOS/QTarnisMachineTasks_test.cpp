// Each kind of task reaches its path with its body and comes back through its parser.

#include "MachineTestSupport.h"

#include <functional>
#include <stdexcept>

#include "QTarnisOS/QTarnisMachineImp.h"

using namespace machine_test;
using QTarnisOS::ErrorCode;
using QTarnisOS::QTarnisMachineImp;

namespace {
// |1> on one qubit, read out without measurement: <Z0> = -1.
const char* const kFlipProgram = "QINIT 1\nCREG 1\nX q[0]\n";
const char* const kEmParameters = R"({"ir":"QINIT 1\nCREG 1\nX q[0]\n","expectations":["Z0"],"qem_method":1})";
}  // namespace

class MachineTasks : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ASSERT_TRUE(machine.init(url(), false));
        ASSERT_EQ(machine.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);
        service().clear();
    }

    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : requests(service())) out.push_back(r.path);
        return out;
    }

    QTarnisMachineImp machine;
};

TEST_F(MachineTasks, expectation) {
    CalcConfig config;
    config.task_type = 5;
    config.ir_text = kFlipProgram;
    config.hamiltonian = R"({"Z0":1.0})";
    std::vector<double> values;
    ASSERT_EQ(machine.execute_expectation_task(config, {0}, values), ErrorCode::NO_ERROR_FOUND);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0], -1.0, 1e-9);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/task/realQuantum/run"}));
    const auto body = parse(requests(service())[0].body);
    EXPECT_EQ(text_of(body["Configuration"], "hamiltonian"), R"({"Z0":1.0})");

    service().clear();
    const std::string task_id = machine.async_execute_expectation_task(config, {0}, values);
    const auto reqs = requests(service());
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(task_id, text_of(parse(reqs[0].reply), "taskId"));
    EXPECT_FALSE(task_id.empty());

    // No task, no id: the caller sees an empty text.
    service().configure(R"({"http":{"/task/realQuantum/run":{"refuse":true}}})");
    EXPECT_EQ(machine.async_execute_expectation_task(config, {0}, values), "");
}

TEST_F(MachineTasks, error_mitigation) {
    std::string unused = "same";
    std::vector<double> values;
    ASSERT_EQ(machine.execute_em_compute_task(kEmParameters, unused, values), ErrorCode::NO_ERROR_FOUND);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0], -1.0, 1e-9);
    EXPECT_EQ(unused, "same");

    std::string task_id;
    ASSERT_EQ(machine.async_execute_em_compute_task(kEmParameters, task_id), ErrorCode::NO_ERROR_FOUND);
    const auto reqs = requests(service());
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, "/task/realQuantum/em_compute");
    EXPECT_EQ(reqs[1].path, "/task/realQuantum/em_compute");
    EXPECT_EQ(reqs[1].body, R"({"ir":["QINIT 1\nCREG 1\nX q[0]\n"],"callbackAddr":"TCP_CB","ChipID":72,)"
                            R"("QMachineType":5,"Configuration":{"qem_method":1,"expectations":["Z0"]},)"
                            R"("TarnisOSMachineFlag":true})");
    EXPECT_EQ(task_id, text_of(parse(reqs[1].reply), "taskId"));
}

TEST_F(MachineTasks, bad_parameters) {
    const std::string bad = R"({"ir":"X","expectations":["Z0"]})";  // no "qem_method"
    std::vector<double> values = {7.0};
    std::string unused;
    EXPECT_EQ(machine.execute_em_compute_task(bad, unused, values), ErrorCode::ERR_PARAMETER);
    EXPECT_EQ(values, std::vector<double>{7.0});
    std::string task_id = "keep";
    EXPECT_EQ(machine.execute_noise_learning_task("{}", task_id), ErrorCode::ERR_PARAMETER);
    EXPECT_EQ(task_id, "keep");
    try {
        machine.async_execute_em_compute_task(bad, task_id);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Parameter error!");
    }
    EXPECT_EQ(task_id, "keep");
    EXPECT_TRUE(requests(service()).empty());
}

TEST_F(MachineTasks, simulator_both_forms) {
    std::map<std::string, double> by_shots;
    ASSERT_EQ(machine.execute_run_simulator_task(kOneQubitProgram, by_shots, "any_cluster_backend", 100),
              ErrorCode::NO_ERROR_FOUND);
    EXPECT_EQ(by_shots, (std::map<std::string, double>{{"0", 0.5}, {"1", 0.5}}));

    std::map<std::string, double> by_qubits;
    ASSERT_EQ(machine.execute_run_simulator_task(kBellProgram, {1}, by_qubits, "any_cluster_backend"),
              ErrorCode::NO_ERROR_FOUND);
    EXPECT_EQ(by_qubits, (std::map<std::string, double>{{"0", 0.5}, {"1", 0.5}}));

    const auto reqs = requests(service());
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, "/task/run");
    EXPECT_EQ(reqs[1].path, "/task/run");
    const auto shots = parse(reqs[0].body);
    EXPECT_EQ(shots["Configuration"]["shot"].GetInt(), 100);
    const auto qubits = parse(reqs[1].body);
    EXPECT_EQ(qubits["Configuration"]["measure_type"].GetInt(), 2);
}

TEST_F(MachineTasks, simulator_failure_reaches_the_caller) {
    std::map<std::string, double> result;
    StdoutCapture out;
    const ErrorCode code =
        machine.execute_run_simulator_task("QINIT 1\nCREG 1\nNOPE q[0]\n", result, "any_cluster_backend", 100);
    out.text();
    EXPECT_EQ(code, ErrorCode::ULMORAIR_ERROR);
    EXPECT_TRUE(result.empty());
}

// What the service receives from each kind of task, byte for byte: the path, the body in its
// member order and kinds, and the machine flag that posting appends (a second one where the body
// already starts with it).
TEST_F(MachineTasks, bodies_on_the_wire) {
    service().configure(R"({"token":"tok-t"})");
    ASSERT_EQ(machine.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);
    CalcConfig expectation;
    expectation.task_type = 5;
    expectation.ir_text = kFlipProgram;
    expectation.hamiltonian = R"({"Z0":1.0})";
    expectation.chip_id = "72";
    const std::string expectation_body =
        R"({"TarnisOSMachineFlag":true,"QProg":["QINIT 1\nCREG 1\nX q[0]\n"],"QMachineType":"5","TaskType":5,)"
        R"("token":"tok-t","ChipID":"72","Configuration":{"shot":1000,"amendFlag":true,"mappingFlag":true,)"
        R"("circuitOptimization":true,"hamiltonian":"{\"Z0\":1.0}","qubits":[0],"specified_block":[]},)"
        R"("callbackAddr":"TCP_CB","token":"tok-t","TarnisOSMachineFlag":true})";

    struct Case {
        const char* name;
        std::function<ErrorCode()> submit;
        const char* path;
        std::string body;
    };
    std::vector<double> values;
    std::map<std::string, double> probabilities;
    std::string text;
    const Case cases[] = {
        {"expectation", [&] { return machine.execute_expectation_task(expectation, {0}, values); },
         "/task/realQuantum/run", expectation_body},
        {"expectation, asynchronous",
         [&] {
             return machine.async_execute_expectation_task(expectation, {0}, values).empty()
                        ? ErrorCode::JSON_FIELD_ERROR
                        : ErrorCode::NO_ERROR_FOUND;
         },
         "/task/realQuantum/run", expectation_body},
        {"error mitigation", [&] { return machine.execute_em_compute_task(kEmParameters, text, values); },
         "/task/realQuantum/em_compute",
         R"({"ir":["QINIT 1\nCREG 1\nX q[0]\n"],"callbackAddr":"TCP_CB","ChipID":72,"QMachineType":5,)"
         R"("Configuration":{"qem_method":1,"expectations":["Z0"]},"TarnisOSMachineFlag":true})"},
        {"simulator, shots",
         [&] { return machine.execute_run_simulator_task(kFlipProgram, probabilities, "any_cluster_backend", 100); },
         "/task/run",
         R"({"QProg":"QINIT 1\nCREG 1\nX q[0]\n","QMachineType":"0","QProgLength":22,)"
         R"("ClusterID":"any_cluster_backend","token":"tok-t","Configuration":{"shot":100,"measure_type":1},)"
         R"("callbackAddr":"TCP_CB","TarnisOSMachineFlag":true})"},
        {"simulator, qubits",
         [&] {
             return machine.execute_run_simulator_task(kFlipProgram, {0, 3}, probabilities, "c-1");
         },
         "/task/run",
         R"({"QProg":"QINIT 1\nCREG 1\nX q[0]\n","QMachineType":"0","QProgLength":22,"ClusterID":"c-1",)"
         R"("token":"tok-t","Configuration":{"qubits":[0,3],"measure_type":2},"callbackAddr":"TCP_CB",)"
         R"("TarnisOSMachineFlag":true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().clear();
        StdoutCapture out;  // the simulator's time report
        const ErrorCode code = c.submit();
        out.text();
        EXPECT_NE(code, ErrorCode::ERR_TCP_INIT_FATLT);
        const auto reqs = requests(service());
        ASSERT_FALSE(reqs.empty());
        EXPECT_EQ(reqs[0].path, c.path);
        EXPECT_EQ(reqs[0].body, c.body);
    }
}
