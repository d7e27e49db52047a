// Task submission and request bodies of the service object, end to end against the local Tarnis
// service: results of real programs, every option in the posted body, the empty and placeholder
// results of failures, the configuration texts and the refused options.

#include <cmath>
#include <functional>

#include "QTarnisServiceFixture.h"

using namespace service_test;
using Zelqor3::CountMap;
using Zelqor3::ProbMap;
using Zelqor3::QProg;
using Zelqor3::QTarnisService;

namespace {

// Path that every real-chip submission in this file is expected to post to; the local service
// records each request under its path, and the tests look bodies up by this value.
const char* const kRunPath = "/task/realQuantum/run";

// Collects the program texts from a posted body's "QProg" array in order. A body without that
// member gives an empty vector, as the proto message at the build tests does. When "QProg" is
// present it must be an array of strings, because GetArray and GetString assert on other types;
// the simulator body, whose "QProg" is a single string, is therefore read directly instead.
std::vector<std::string> program_texts(const rapidjson::Value& body) {
    std::vector<std::string> out;
    if (!body.HasMember("QProg")) return out;
    for (const auto& text : body["QProg"].GetArray()) out.push_back(text.GetString());
    return out;
}

// Turns a JSON array of unsigned numbers, such as "specified_block" or "qubits", into a vector so
// that one EXPECT_EQ compares the whole list. An empty array gives an empty vector. Any element
// that is not an unsigned integer trips GetUint's assertion.
std::vector<unsigned> uint_list(const rapidjson::Value& array) {
    std::vector<unsigned> out;
    for (const auto& v : array.GetArray()) out.push_back(v.GetUint());
    return out;
}

// Empty subclass, so these tests report under their own suite name while sharing the fixture's
// local service and helpers.
class ServiceSubmit : public ServiceTest {};

}  // namespace

// Each of the four run overloads must return one Bell distribution per program and post all
// programs in a single request to kRunPath.
TEST_F(ServiceSubmit, every_run_form_measures_the_bell_pair) {
    auto service = connect();
    // The text the service writes for the Bell program. It is computed once and compared with the
    // posted texts, so a program that is rewritten differently before sending shows up as a
    // mismatch.
    const std::string ir = bell_prog().to_ulmorair(8);
    struct Case {
        const char* name;
        std::function<std::vector<ProbMap>()> call;
        // How many programs the case submits; both the expected results and the expected "QProg"
        // list are built from this count.
        std::size_t programs;
    };
    // The lambdas capture service and ir by reference, which is fine because every case runs
    // inside this scope.
    const std::vector<Case> cases = {
        {"program", [&] { return std::vector<ProbMap>{service->run(bell_prog())}; }, 1},
        {"IR text", [&] { return std::vector<ProbMap>{service->run(ir)}; }, 1},
        {"program list",
         [&] {
             return service->run(std::vector<QProg>{bell_prog(), bell_prog()});
         },
         2},
        {"IR list",
         [&] {
             return service->run(std::vector<std::string>{ir, ir});
         },
         2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Clearing before each case leaves only this case's request in the record, so the body
        // read below belongs to it.
        local().clear();
        const auto results = test.call();
        EXPECT_EQ(results, std::vector<ProbMap>(test.programs, kBell));
        const auto body = only_body_to(kRunPath);
        EXPECT_EQ(program_texts(body), std::vector<std::string>(test.programs, ir));
        // Plain runs ask for probabilities rather than counts and keep amendment on by default.
        EXPECT_FALSE(body["Configuration"]["IsProbCount"].GetBool());
        EXPECT_TRUE(body["Configuration"]["amendFlag"].GetBool());
    }
}

// The count forms must return raw counts, set IsProbCount, switch amendFlag off and forward the
// shot number.
TEST_F(ServiceSubmit, every_count_form_counts_the_bell_pair_without_amending) {
    auto service = connect();
    const std::string ir = bell_prog().to_ulmorair(8);
    // The split expected from the local service for 400 shots of the Bell pair: an even 200 on
    // "00" and 200 on "11".
    const CountMap counts{{"00", 200}, {"11", 200}};
    struct Case {
        const char* name;
        std::function<std::vector<CountMap>()> call;
        std::size_t programs;
    };
    const std::vector<Case> cases = {
        {"program", [&] { return std::vector<CountMap>{service->real_chip_measure_prob_count(bell_prog(), 400)}; }, 1},
        {"IR text", [&] { return std::vector<CountMap>{service->real_chip_measure_prob_count(ir, 400)}; }, 1},
        {"program list",
         [&] {
             // Two programs in, so two count maps are expected. The "IR list" case below passes
             // one text, so its count is 1.
             return service->real_chip_measure_prob_count(std::vector<QProg>{bell_prog(), bell_prog()}, 400);
         },
         2},
        {"IR list", [&] { return service->real_chip_measure_prob_count(std::vector<std::string>{ir}, 400); }, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        local().clear();
        EXPECT_EQ(test.call(), std::vector<CountMap>(test.programs, counts));
        const auto body = only_body_to(kRunPath);
        EXPECT_EQ(program_texts(body), std::vector<std::string>(test.programs, ir));
        EXPECT_TRUE(body["Configuration"]["IsProbCount"].GetBool());
        EXPECT_FALSE(body["Configuration"]["amendFlag"].GetBool());
        EXPECT_EQ(body["Configuration"]["shot"].GetUint(), 400u);
    }
}

// The positional options of run go to these fields: shot, ChipID, the three flags (amend, mapping,
// optimization in that order, as the last test shows), specified_block, taskDescribe and
// PointLabel.
TEST_F(ServiceSubmit, options_land_in_the_posted_body) {
    auto service = connect();
    service->run(bell_prog(), 321, "chip-9", false, false, false, {1, 2}, "my task", 7);
    auto body = only_body_to(kRunPath);
    EXPECT_STREQ(body["ChipID"].GetString(), "chip-9");
    EXPECT_STREQ(body["taskDescribe"].GetString(), "my task");
    // Options that run does not take keep their defaults: TaskType 0 and Priority 0.
    EXPECT_EQ(body["TaskType"].GetInt(), 0);
    EXPECT_EQ(body["Priority"].GetUint(), 0u);
    const auto& conf = body["Configuration"];
    EXPECT_EQ(conf["shot"].GetUint(), 321u);
    EXPECT_FALSE(conf["amendFlag"].GetBool());
    EXPECT_FALSE(conf["mappingFlag"].GetBool());
    EXPECT_FALSE(conf["circuitOptimization"].GetBool());
    EXPECT_EQ(uint_list(conf["specified_block"]), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(conf["PointLabel"].GetUint(), 7u);

    // The eighth argument of async_run picks counts or probabilities. Both values are tried so
    // that a constant IsProbCount cannot pass, and the last argument is the point label 3.
    for (const bool counts : {true, false}) {
        SCOPED_TRACE(counts);
        local().clear();
        service->async_run(bell_prog(), 10, "c", true, true, true, {}, counts, "", 3);
        body = only_body_to(kRunPath);
        EXPECT_EQ(body["Configuration"]["IsProbCount"].GetBool(), counts);
        EXPECT_EQ(body["Configuration"]["PointLabel"].GetUint(), 3u);
    }

    local().clear();
    // Expectation arguments in order: program, hamiltonian text, qubits, shot, chip, the amend,
    // mapping and optimization flags, block and description. Here amend and optimization are
    // false.
    const double value = service->real_chip_expectation(bell_state_prog(), R"({"Z0 Z1":0.5})", {0, 1}, 55, "chip-e",
                                                        false, true, false, {4}, "exp");
    EXPECT_NEAR(value, 0.5, 1e-9);
    body = only_body_to(kRunPath);
    EXPECT_EQ(program_texts(body), std::vector<std::string>{bell_state_prog().to_ulmorair(8)});
    // TaskType 5 marks an expectation task. The hamiltonian is forwarded as the same JSON text,
    // not as a parsed object.
    EXPECT_EQ(body["TaskType"].GetInt(), 5);
    EXPECT_STREQ(body["ChipID"].GetString(), "chip-e");
    EXPECT_STREQ(body["taskDescribe"].GetString(), "exp");
    EXPECT_STREQ(body["Configuration"]["hamiltonian"].GetString(), R"({"Z0 Z1":0.5})");
    EXPECT_EQ(uint_list(body["Configuration"]["qubits"]), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(uint_list(body["Configuration"]["specified_block"]), (std::vector<unsigned>{4}));
    EXPECT_EQ(body["Configuration"]["shot"].GetUint(), 55u);
    EXPECT_FALSE(body["Configuration"]["amendFlag"].GetBool());
    EXPECT_FALSE(body["Configuration"]["circuitOptimization"].GetBool());
}

// Each asynchronous form posts exactly one request and returns the taskId that the local service
// put in its reply. The TaskType tells the forms apart.
TEST_F(ServiceSubmit, asynchronous_submissions_return_the_task_id_with_their_task_type) {
    auto service = connect();
    const std::string ir = x_prog().to_ulmorair(8);
    struct Case {
        const char* name;
        std::function<std::string()> submit;
        // 0 for plain runs, 2 for tomography, 4 for both the density and the fidelity forms, and 5
        // for expectation.
        int task_type;
        // Only the list forms post two texts; every other form posts one.
        bool single_text;
    };
    const std::vector<Case> cases = {
        {"program", [&] { return service->async_run(x_prog()); }, 0, true},
        {"IR text", [&] { return service->async_run(ir); }, 0, true},
        {"program list",
         [&] {
             return service->async_run(std::vector<QProg>{x_prog(), x_prog()});
         },
         0, false},
        {"IR list",
         [&] {
             return service->async_run(std::vector<std::string>{ir, ir});
         },
         0, false},
        {"tomography", [&] { return service->async_real_chip_QST(x_prog()); }, 2, true},
        {"tomography density", [&] { return service->async_real_chip_QST_density(x_prog()); }, 4, true},
        {"tomography fidelity", [&] { return service->async_real_chip_QST_fidelity(x_prog()); }, 4, true},
        {"expectation", [&] { return service->async_real_chip_expectation(x_prog(), "Z0"); }, 5, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        local().clear();
        const std::string task_id = test.submit();
        const auto all = requests();
        // ASSERT, not EXPECT, so the [0] lookups below are reached only when exactly one request
        // was recorded. Each record carries "path", the raw "reply" text and the parsed "json"
        // body.
        ASSERT_EQ(all.Size(), 1u);
        EXPECT_STREQ(all[0]["path"].GetString(), kRunPath);
        // The reply is stored as text, so it is parsed here to pull out the taskId the service
        // should have returned.
        EXPECT_EQ(task_id, parse(all[0]["reply"].GetString())["taskId"].GetString());
        EXPECT_EQ(all[0]["json"]["TaskType"].GetInt(), test.task_type);
        EXPECT_EQ(program_texts(all[0]["json"]).size(), test.single_text ? 1u : 2u);
    }
}

// The build_* methods return body text without posting anything; the request count of zero at the
// end proves this.
TEST_F(ServiceSubmit, request_bodies_are_returned_not_sent) {
    // The token is configured before connecting, and it then appears in the built bodies at the
    // "token" checks.
    local().configure(R"({"token":"tok-b"})");
    auto service = connect();
    // Cleared after connecting, so requests made while connecting are not counted by the final
    // check.
    local().clear();
    const std::string ir = bell_prog().to_ulmorair(8);

    // The last two arguments are the point label 5 and the priority 6. In this body Priority sits
    // at the top level.
    auto body =
        parse(service->build_measure_task_msg({bell_prog(), x_prog()}, 12, "c1", false, true, false, {3}, "d", 5, 6));
    EXPECT_EQ(program_texts(body), (std::vector<std::string>{ir, x_prog().to_ulmorair(8)}));
    EXPECT_EQ(body["Priority"].GetUint(), 6u);
    EXPECT_EQ(body["Configuration"]["PointLabel"].GetUint(), 5u);
    EXPECT_EQ(body["Configuration"]["shot"].GetUint(), 12u);
    EXPECT_STREQ(body["token"].GetString(), "tok-b");

    // The proto form carries no programs, and it puts Priority inside Configuration rather than at
    // the top level. Its second flag (false here) is mappingFlag.
    body = parse(service->build_measure_task_proto_msg(13, "c2", true, false, true, {}, "", 8, 9));
    EXPECT_FALSE(body.HasMember("QProg"));
    EXPECT_EQ(body["Configuration"]["Priority"].GetUint(), 9u);
    EXPECT_EQ(body["Configuration"]["PointLabel"].GetUint(), 8u);
    EXPECT_FALSE(body["Configuration"]["mappingFlag"].GetBool());

    body = parse(service->build_expectation_task_msg(bell_prog(), "Z0", {1}, 14, "c3"));
    EXPECT_EQ(program_texts(body), std::vector<std::string>{ir});
    EXPECT_EQ(body["TaskType"].GetInt(), 5);
    EXPECT_STREQ(body["Configuration"]["hamiltonian"].GetString(), "Z0");

    body = parse(service->build_qst_task_msg(bell_prog(), 15, "c4", true, true, true, {}, "qst"));
    EXPECT_EQ(program_texts(body), std::vector<std::string>{ir});
    EXPECT_EQ(body["TaskType"].GetInt(), 2);
    // Tomography bodies carry no PointLabel.
    EXPECT_FALSE(body["Configuration"].HasMember("PointLabel"));

    // Compared as exact text, so the quotes inside the key must come out escaped in the JSON.
    EXPECT_EQ(service->build_init_msg("api-\"x\""), R"({"apiKey":"api-\"x\""})");
    body = parse(service->build_query_msg("task-1"));
    EXPECT_STREQ(body["taskId"].GetString(), "task-1");
    EXPECT_STREQ(body["token"].GetString(), "tok-b");

    EXPECT_EQ(request_count(), 0u);
}

// Error mitigation and noise learning post their parameter text to their own paths. Their results,
// or task ids, come from the replies.
TEST_F(ServiceSubmit, error_mitigation_and_noise_learning) {
    auto service = connect();
    const std::string ir = x_prog().to_ulmorair(8);
    const std::string parameters =
        R"({"ir":")" + std::string("QINIT 1\\nCREG 1\\nX q[0]\\n") + R"(","expectations":["Z0","X0"],"qem_method":1})";
    const auto values = service->em_compute(parameters);
    ASSERT_EQ(values.size(), 2u);
    // One value per listed expectation, in order. The X gate leaves qubit 0 in state 1, where Z
    // gives -1 and X gives 0.
    EXPECT_NEAR(values[0], -1.0, 1e-9);
    EXPECT_NEAR(values[1], 0.0, 1e-9);
    // qem_method from the parameter text reaches the posted Configuration.
    EXPECT_EQ(only_body_to("/task/realQuantum/em_compute")["Configuration"]["qem_method"].GetInt(), 1);

    local().clear();
    const std::string em_task = service->async_em_compute(parameters);
    EXPECT_FALSE(em_task.empty());
    // The asynchronous form returns the taskId from the reply instead of waiting for values.
    EXPECT_EQ(em_task, parse(requests()[0]["reply"].GetString())["taskId"].GetString());

    local().clear();
    const std::string nl_task = service->noise_learning(R"({"ir":"QINIT 1\nCREG 1\nX q[0]\n","samples":3})");
    EXPECT_EQ(nl_task, parse(requests()[0]["reply"].GetString())["taskId"].GetString());
    // Fields of the parameter text, here "samples", are copied into Configuration.
    EXPECT_EQ(only_body_to("/task/realQuantum/noise_learning")["Configuration"]["samples"].GetUint(), 3u);

    // A parameter text the body builder refuses posts nothing.
    local().clear();
    // Without "expectations" and "qem_method" the result is empty, and the zero request count
    // shows nothing was posted.
    EXPECT_TRUE(service->em_compute(R"({"ir":"x"})").empty());
    EXPECT_EQ(request_count(), 0u);
}

// The simulator posts to "/task/run" with "QProg" as a single string. Its failures are thrown as
// runtime_error and also printed to stderr.
TEST_F(ServiceSubmit, simulator_runs_and_raises_its_failures) {
    auto service = connect();
    EXPECT_EQ(service->run_simulator(bell_prog(), 100), kBell);
    auto body = only_body_to("/task/run");
    EXPECT_STREQ(body["QProg"].GetString(), bell_prog().to_ulmorair(8).c_str());

    const ProbMap one_qubit{{"0", 0.5}, {"1", 0.5}};
    // Given a list of qubits, the simulator reports probabilities over those qubits only: index 1
    // alone gives a two-entry, one-qubit map.
    EXPECT_EQ(service->run_simulator(bell_state_prog(), std::vector<std::int64_t>{1}), one_qubit);

    // From here on the local service reports an error for each task.
    local().configure(R"({"task_errCode":24,"task_errInfo":"cluster down"})");
    FdCapture err(STDERR_FILENO);
    std::string message;
    try {
        service->run_simulator(bell_prog(), 100);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    const std::string prefix = "Error: full_amplitude run error: ";
    // rfind with start 0 is a starts-with check. The code after the prefix is only required to be
    // a nonzero number, not to equal the configured 24.
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_NE(std::stoul(message.substr(prefix.size())), 0u);
    try {
        // The qubit-list overload throws a fixed message instead of the prefixed error code.
        service->run_simulator(bell_prog(), std::vector<std::int64_t>{0});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "QTARNISOS MACHINE ERROR");
    }
    const std::string printed = err.text();
    // Each failure is printed with the qualified method name before the message. The printed text
    // as a whole begins with the source file name.
    EXPECT_NE(printed.find("Zelqor3::QTarnisService::run_simulator " + message + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Zelqor3::QTarnisService::run_simulator QTARNISOS MACHINE ERROR\n"), std::string::npos);
    EXPECT_EQ(printed.rfind("QTarnisService.cpp ", 0), 0u) << printed;
}

// A task that fails on the service gives empty results, and 0.0 for an expectation, instead of
// throwing. The reason is written to stdout only while the log switch is on.
TEST_F(ServiceSubmit, failed_tasks_give_empty_results_and_log_why) {
    local().configure(R"({"task_errCode":7,"task_errInfo":"chip broke"})");
    auto service = connect();
    FdCapture out(STDOUT_FILENO);
    // The switch is turned on because the log checks below need the messages on stdout.
    QTarnisOS::get_log_switch().store(true);
    EXPECT_TRUE(service->run(bell_prog()).empty());
    EXPECT_TRUE(service->real_chip_measure_prob_count(bell_prog()).empty());
    EXPECT_EQ(service->real_chip_expectation(bell_state_prog(), "Z0"), 0.0);
    const std::string log = out.text();
    EXPECT_NE(log.find("Catch exceptiontask execute error!"), std::string::npos) << log;
    EXPECT_NE(log.find("Catch unknow exceptiontask execute error!"), std::string::npos) << log;
}

// A program that cannot be written as text stops every operation before sending. Each form returns
// its empty value, or "" for the list-with-config forms, and the simulator throws
// bad_variant_access.
TEST_F(ServiceSubmit, a_program_that_cannot_be_written_is_not_sent) {
    auto service = connect();
    local().clear();
    FdCapture out(STDOUT_FILENO);
    QTarnisOS::get_log_switch().store(true);
    EXPECT_TRUE(service->run(broken_prog()).empty());
    EXPECT_TRUE(service->run(std::vector<QProg>{broken_prog()}).empty());
    EXPECT_EQ(service->async_run(broken_prog()), "");
    EXPECT_EQ(service->async_real_chip_QST(broken_prog()), "");
    EXPECT_EQ(service->real_chip_expectation(broken_prog(), "Z0"), 0.0);
    EXPECT_EQ(service->build_qst_task_msg(broken_prog()), "");
    EXPECT_EQ(service->run(std::vector<QProg>{broken_prog()}, R"({"ChipID":72})"), "");
    EXPECT_EQ(service->async_run(std::vector<QProg>{broken_prog()}, R"({"ChipID":72})"), "");
    EXPECT_THROW(service->run_simulator(broken_prog(), 10), std::bad_variant_access);
    const std::string log = out.text();
    // Both an INFO and an ERROR line from the service's source file are expected in the captured
    // stdout.
    EXPECT_NE(log.find("INFO [default] QTarnisService.cpp "), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR [default] QTarnisService.cpp "), std::string::npos) << log;
    EXPECT_NE(log.find("Catch unknow exception"), std::string::npos);
    EXPECT_EQ(request_count(), 0u);
}

TEST_F(ServiceSubmit, placeholders_when_the_machine_cannot_be_initialised) {
    // A port beyond 16 bits: the machine object refuses the URL (and keeps refusing it).
    QTarnisService service("http://127.0.0.1:99999", false, "key");
    const std::string not_executed = "task not execute";
    EXPECT_TRUE(service.run(bell_prog()).empty());
    EXPECT_TRUE(service.run(std::vector<QProg>{bell_prog()}).empty());
    EXPECT_EQ(service.run(std::vector<QProg>{bell_prog()}, R"({"ChipID":72})"), "");
    EXPECT_TRUE(service.real_chip_measure_prob_count(bell_prog()).empty());
    EXPECT_EQ(service.real_chip_expectation(bell_prog(), "Z0"), 0.0);
    EXPECT_TRUE(service.em_compute(R"({"ir":"x","expectations":[],"qem_method":1})").empty());
    // Asynchronous forms return "task not execute" as their placeholder. The asynchronous
    // expectation below returns "default" instead.
    EXPECT_EQ(service.async_run(bell_prog()), not_executed);
    EXPECT_EQ(service.async_run(std::vector<QProg>{bell_prog()}, R"({"ChipID":72})"), not_executed);
    EXPECT_EQ(service.async_real_chip_QST(bell_prog()), not_executed);
    EXPECT_EQ(service.async_real_chip_QST_density(bell_prog()), not_executed);
    EXPECT_EQ(service.async_real_chip_QST_fidelity(bell_prog()), not_executed);
    EXPECT_EQ(service.async_real_chip_expectation(bell_prog(), "Z0"), "default");
    EXPECT_EQ(service.async_em_compute("{}"), not_executed);
    EXPECT_EQ(service.noise_learning("{}"), not_executed);
    // Body builders give empty text when the machine is not set up.
    EXPECT_EQ(service.build_measure_task_msg({bell_prog()}, 1, "c", true, true, true, {}, "", 0, 0), "");
    EXPECT_EQ(service.build_measure_task_proto_msg(1, "c", true, true, true, {}, "", 0, 0), "");
    EXPECT_EQ(service.build_expectation_task_msg(bell_prog(), "Z0"), "");
    EXPECT_EQ(service.build_qst_task_msg(bell_prog()), "");

    FdCapture err(STDERR_FILENO);
    try {
        service.run_simulator(bell_prog(), 10);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // Without a machine the simulator reports code 38 under the usual prefix. The qubit-list
        // overload still throws and prints the machine error.
        EXPECT_STREQ(e.what(), "Error: full_amplitude run error: 38");
    }
    EXPECT_THROW(service.run_simulator(bell_prog(), std::vector<std::int64_t>{0}), std::runtime_error);
    EXPECT_NE(err.text().find("QTARNISOS MACHINE ERROR"), std::string::npos);
}

// The run and async_run forms that take a JSON configuration text read their options from it.
// Fields left out get defaults, and fields of the wrong JSON type are ignored or refused as the
// cases show.
TEST_F(ServiceSubmit, configuration_texts) {
    auto service = connect();
    struct Case {
        const char* name;
        std::string config;
        bool async;
        std::function<void(const rapidjson::Value&)> check;
    };
    const auto conf = [](const rapidjson::Value& body) -> const rapidjson::Value& { return body["Configuration"]; };
    const std::vector<Case> cases = {
        {"chip and shot", R"({"ChipID":72,"shot":500})", false,
         [&](const rapidjson::Value& body) {
             // A numeric ChipID is written into the body as a string, so 72 becomes "72".
             EXPECT_STREQ(body["ChipID"].GetString(), "72");
             EXPECT_EQ(conf(body)["shot"].GetUint(), 500u);
             // Defaults when the configuration leaves them out: all three flags on, probabilities
             // rather than counts, no PulsePeriod, PointLabel 0, TaskType 0 and Priority 0.
             EXPECT_TRUE(conf(body)["amendFlag"].GetBool());
             EXPECT_TRUE(conf(body)["mappingFlag"].GetBool());
             EXPECT_TRUE(conf(body)["circuitOptimization"].GetBool());
             EXPECT_FALSE(conf(body)["IsProbCount"].GetBool());
             EXPECT_FALSE(conf(body).HasMember("PulsePeriod"));
             EXPECT_EQ(conf(body)["PointLabel"].GetUint(), 0u);
             EXPECT_EQ(body["TaskType"].GetInt(), 0);
             EXPECT_EQ(body["Priority"].GetUint(), 0u);
         }},
        {"zero shot keeps the default", R"({"ChipID":72,"shot":0})", false,
         [&](const rapidjson::Value& body) { EXPECT_EQ(conf(body)["shot"].GetUint(), 1000u); }},
        {"flags only as booleans", R"({"ChipID":72,"amendFlag":"false","mappingFlag":false})", false,
         [&](const rapidjson::Value& body) {
             // The string "false" is ignored, leaving amendFlag at its default true, while the
             // boolean false for mappingFlag is honoured.
             EXPECT_TRUE(conf(body)["amendFlag"].GetBool());
             EXPECT_FALSE(conf(body)["mappingFlag"].GetBool());
         }},
        {"everything else",
         R"({"ChipID":5,"PulsePeriod":40,"circuitOptimization":false,"specified_block":[2,3],)"
         R"("taskDescribe":"cfg"})",
         true,
         [&](const rapidjson::Value& body) {
             EXPECT_EQ(conf(body)["PulsePeriod"].GetUint(), 40u);
             EXPECT_FALSE(conf(body)["circuitOptimization"].GetBool());
             EXPECT_EQ(uint_list(conf(body)["specified_block"]), (std::vector<unsigned>{2, 3}));
             EXPECT_STREQ(body["taskDescribe"].GetString(), "cfg");
         }},
        {"run reads PointLable", R"({"ChipID":72,"PointLable":4,"PointLabel":9})", false,
         [&](const rapidjson::Value& body) { EXPECT_EQ(conf(body)["PointLabel"].GetUint(), 4u); }},
        {"async_run reads PointLabel", R"({"ChipID":72,"PointLable":4,"PointLabel":9})", true,
         [&](const rapidjson::Value& body) { EXPECT_EQ(conf(body)["PointLabel"].GetUint(), 9u); }},
        {"task type", R"({"ChipID":72,"TaskType":2})", true,
         [&](const rapidjson::Value& body) { EXPECT_EQ(body["TaskType"].GetInt(), 2); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        local().clear();
        // The asynchronous form returns a task id; the synchronous form returns the final message
        // text.
        const std::string out = test.async ? service->async_run(std::vector<QProg>{bell_prog()}, test.config)
                                           : service->run(std::vector<QProg>{bell_prog()}, test.config);
        const auto body = only_body_to(kRunPath);
        test.check(body);
        EXPECT_EQ(program_texts(body), std::vector<std::string>{bell_prog().to_ulmorair(8)});
        if (test.async) {
            EXPECT_EQ(out, parse(requests()[0]["reply"].GetString())["taskId"].GetString());
        } else {
            // The synchronous form gives the task's whole final message.
            const auto reply = parse(out);
            // A finished task's message has errCode 0 and a taskResult array.
            EXPECT_EQ(reply["errCode"].GetInt(), 0);
            EXPECT_TRUE(reply["taskResult"].IsArray());
        }
    }
}

// A configuration without a usable ChipID is answered with a fixed message instead of an
// exception, while a number of the wrong kind throws invalid_argument. Neither posts anything.
TEST_F(ServiceSubmit, configuration_texts_without_a_chip_or_with_unusable_numbers) {
    auto service = connect();
    local().clear();
    // An empty object, ChipID 0, text that is not JSON and a boolean ChipID all count as having no
    // chip.
    for (const char* config : {"{}", R"({"ChipID":0})", "not json", R"({"ChipID":false})"}) {
        SCOPED_TRACE(config);
        EXPECT_EQ(service->run(std::vector<QProg>{bell_prog()}, config), "Config field need ChipID!");
        EXPECT_EQ(service->async_run(std::vector<QProg>{bell_prog()}, config), "Config field need ChipID!");
    }
    // A quoted shot, negative values, a quoted or negative ChipID, a fractional PulsePeriod, a
    // TaskType above the int range, an array as point label and a shot of 2^32 are all refused.
    // The quoted ChipID throws here, unlike the boolean one above.
    for (const char* config :
         {R"({"ChipID":72,"shot":"500"})", R"({"ChipID":72,"shot":-5})", R"({"ChipID":"72"})",
          R"({"ChipID":72,"PulsePeriod":1.5})", R"({"ChipID":-72})", R"({"ChipID":72,"TaskType":4294967295})",
          R"({"ChipID":72,"PointLable":[1]})", R"({"ChipID":72,"shot":4294967296})"}) {
        SCOPED_TRACE(config);
        EXPECT_THROW(service->run(std::vector<QProg>{bell_prog()}, config), std::invalid_argument);
    }
    // async_run checks the "PointLabel" spelling in the same way.
    EXPECT_THROW(service->async_run(std::vector<QProg>{bell_prog()}, R"({"ChipID":72,"PointLabel":"3"})"),
                 std::invalid_argument);
    // The loop above has already required this configuration to throw; this block checks only the
    // wording.
    try {
        service->run(std::vector<QProg>{bell_prog()}, R"({"ChipID":72,"shot":"500"})");
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Config field shot must be an unsigned integer");
    }
    EXPECT_EQ(request_count(), 0u);
}

// Negative shots, point labels and priorities, and simulator qubit indices outside the 32-bit
// unsigned range, throw invalid_argument naming the parameter and value before any request is
// made.
TEST_F(ServiceSubmit, negative_counts_and_wide_qubits_are_refused_before_sending) {
    auto service = connect();
    local().clear();
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"run shot", [&] { service->run(bell_prog(), -1); }, "shot must not be negative, got -1"},
        {"run list point label",
         [&] { service->run(std::vector<QProg>{bell_prog()}, 10, "c", true, true, true, {}, "", -2); },
         "point_lable must not be negative, got -2"},
        {"run IR shot", [&] { service->run(std::string("QINIT 1\nCREG 1\n"), -3); },
         "shot must not be negative, got -3"},
        {"count shot", [&] { service->real_chip_measure_prob_count(bell_prog(), -4); },
         "shot must not be negative, got -4"},
        {"async point label", [&] { service->async_run(bell_prog(), 10, "c", true, true, true, {}, true, "", -5); },
         "point_lable must not be negative, got -5"},
        {"QST shot", [&] { service->async_real_chip_QST(bell_prog(), -6); }, "shot must not be negative, got -6"},
        {"expectation shot", [&] { service->real_chip_expectation(bell_prog(), "Z0", {}, -7); },
         "shot must not be negative, got -7"},
        {"async expectation shot", [&] { service->async_real_chip_expectation(bell_prog(), "Z0", {}, -8); },
         "shot must not be negative, got -8"},
        {"body priority",
         [&] { service->build_measure_task_msg({bell_prog()}, 1, "c", true, true, true, {}, "", 0, -9); },
         "priority must not be negative, got -9"},
        {"proto body point label",
         [&] { service->build_measure_task_proto_msg(1, "c", true, true, true, {}, "", -10, 0); },
         "point_lable must not be negative, got -10"},
        {"simulator shot", [&] { service->run_simulator(bell_prog(), -11); }, "shot must not be negative, got -11"},
        {"simulator qubit beyond 32 bits",
         [&] {
             // 4294967296 is one past the largest 32-bit unsigned value, so it is the first index
             // refused at the top of the range.
             service->run_simulator(bell_prog(), std::vector<std::int64_t>{0, 4294967296LL});
         },
         "qubit index 4294967296 is outside the range 0 to 4294967295"},
        {"simulator negative qubit", [&] { service->run_simulator(bell_prog(), std::vector<std::int64_t>{-1}); },
         "qubit index -1 is outside the range 0 to 4294967295"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            test.call();
            ADD_FAILURE() << "not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), test.message);
        }
    }
    EXPECT_EQ(request_count(), 0u);
}

TEST_F(ServiceSubmit, an_interrupted_wait_passes_through_every_handler) {
    // The task stays in state "2" and the TCP side stays silent, so the client keeps waiting until
    // the stop check ends the wait.
    local().configure(R"({"task_states":["2"],"tcp":{"mode":"silence"}})");
    auto service = connect();
    int checks = 0;
    // The check answers false three times and true on the fourth call. checks is reset before the
    // second call so it also gets three rounds.
    QTarnisOS::set_stop_check([&checks] { return ++checks > 3; });
    // WaitInterrupted must pass through the catch handlers that turn other failures into empty
    // results or 0.0.
    EXPECT_THROW(service->run(bell_prog()), QTarnisOS::WaitInterrupted);
    checks = 0;
    EXPECT_THROW(service->real_chip_expectation(bell_prog(), "Z0"), QTarnisOS::WaitInterrupted);
}

// Each operation with options of its own gets distinct values for all of them, so that a swapped
// or dropped parameter shows in the body.
TEST_F(ServiceSubmit, every_operation_sends_its_own_options) {
    // Options given to each case are distinct, so that a swapped or dropped argument changes the
    // body.
    auto service = connect();
    const std::string ir = bell_prog().to_ulmorair(8);
    struct Expected {
        unsigned shot;
        const char* chip;
        bool amend, mapping, optimization;
        std::vector<unsigned> block;
        const char* describe;
        // Expectation bodies are not checked for PointLabel or IsProbCount; -1 skips both checks.
        int point_label;  // -1: the body has none
        bool prob_count;
    };
    struct Case {
        const char* name;
        std::function<void()> call;
        Expected expected;
    };
    const std::vector<Case> cases = {
        {"count, IR list",
         [&] {
             // The count forms take only the mapping and optimization flags: here false becomes
             // mappingFlag and true becomes circuitOptimization. amendFlag is always false for
             // counts.
             service->real_chip_measure_prob_count(std::vector<std::string>{ir}, 11, "k1", false, true, {5}, "d1", 21);
         },
         {11, "k1", false, false, true, {5}, "d1", 21, true}},
        {"count, program",
         [&] {
             // With true, false, mapping is on and optimization off, which confirms that the order
             // is mapping then optimization.
             service->real_chip_measure_prob_count(bell_prog(), 12, "k2", true, false, {6, 7}, "d2", 22);
         },
         {12, "k2", false, true, false, {6, 7}, "d2", 22, true}},
        {"run, IR list",
         [&] { service->run(std::vector<std::string>{ir}, 13, "k3", true, false, true, {8}, "d3", 23); },
         {13, "k3", true, false, true, {8}, "d3", 23, false}},
        {"async, IR list",
         [&] { service->async_run(std::vector<std::string>{ir}, 14, "k4", false, true, false, {9}, false, "d4", 24); },
         {14, "k4", false, true, false, {9}, "d4", 24, false}},
        {"async, program list",
         [&] { service->async_run(std::vector<QProg>{bell_prog()}, 15, "k5", true, true, false, {}, true, "d5", 25); },
         {15, "k5", true, true, false, {}, "d5", 25, true}},
        {"tomography",
         [&] { service->async_real_chip_QST(bell_prog(), 16, "k6", false, false, true, {1}, "d6", 26); },
         {16, "k6", false, false, true, {1}, "d6", 26, false}},
        {"tomography density",
         [&] { service->async_real_chip_QST_density(bell_prog(), 17, "k7", true, false, false, {2}, "d7", 27); },
         {17, "k7", true, false, false, {2}, "d7", 27, false}},
        {"tomography fidelity",
         [&] { service->async_real_chip_QST_fidelity(bell_prog(), 18, "k8", false, true, true, {3}, "d8", 28); },
         {18, "k8", false, true, true, {3}, "d8", 28, false}},
        {"async expectation",
         [&] { service->async_real_chip_expectation(bell_prog(), "Z1", {1}, 19, "k9", true, false, true, {4}, "d9"); },
         {19, "k9", true, false, true, {4}, "d9", -1, false}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        local().clear();
        test.call();
        const auto body = only_body_to(kRunPath);
        const auto& conf = body["Configuration"];
        const Expected& want = test.expected;
        EXPECT_EQ(conf["shot"].GetUint(), want.shot);
        EXPECT_STREQ(body["ChipID"].GetString(), want.chip);
        EXPECT_EQ(conf["amendFlag"].GetBool(), want.amend);
        EXPECT_EQ(conf["mappingFlag"].GetBool(), want.mapping);
        EXPECT_EQ(conf["circuitOptimization"].GetBool(), want.optimization);
        EXPECT_EQ(uint_list(conf["specified_block"]), want.block);
        EXPECT_STREQ(body["taskDescribe"].GetString(), want.describe);
        if (want.point_label >= 0) {
            // Read with GetInt to compare against the signed expected value.
            EXPECT_EQ(conf["PointLabel"].GetInt(), want.point_label);
            EXPECT_EQ(conf["IsProbCount"].GetBool(), want.prob_count);
        }
    }
}
