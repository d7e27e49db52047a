// The execution engine against the local service: the result channel, polling, retries, the
// hand-over of received results, refused submissions, the asynchronous forms and noise learning.

#include "MachineTestSupport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>

#include "QTarnisOS/QTarnisMachineImp.h"

using namespace machine_test;
using QTarnisOS::ErrorCode;
using QTarnisOS::QTarnisMachineImp;

namespace {

using ProbabilityMaps = std::vector<std::map<std::string, double>>;

// There is one map per program in config.ir_texts: the one-qubit program, then the Bell program,
// each outcome with probability 0.5.
const ProbabilityMaps kExpected = {{{"0", 0.5}, {"1", 0.5}}, {{"00", 0.5}, {"11", 0.5}}};
// Stands for "the engine left the caller's result alone".
const ProbabilityMaps kUntouched = {{{"untouched", 1.0}}};

// The reply's "taskId" names the task the service created; parse and text_of come from the test
// support.
std::string task_id_of_reply(const std::string& reply) { return text_of(parse(reply), "taskId"); }

// The engine's log lines of one call ("LEVEL file: text"), without the result channel's own.
std::vector<std::string> engine_log(const std::string& captured) {
    // Lines containing " TCPClient.cpp: " are dropped, so the expected lists hold only the
    // engine's own lines and stay independent of how the channel logs.
    std::vector<std::string> lines;
    std::istringstream in(log_lines(captured));
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" TCPClient.cpp: ") == std::string::npos) lines.push_back(line);
    }
    return lines;
}

// Compares log lines with expected texts; an expected text ending in '*' only has to begin the
// line.
void expect_log(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    // Running to the longer of the two lists makes a missing or surplus line fail too, shown as
    // "<no line>" on the side that has none.
    for (std::size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        SCOPED_TRACE(i);
        const std::string got = i < lines.size() ? lines[i] : "<no line>";
        const std::string want = i < expected.size() ? expected[i] : "<no line>";
        // A trailing '*' compares only the text before it, so "req_str: {*" accepts any line that
        // begins with "req_str: {". The whole line goes into the failure message.
        if (!want.empty() && want.back() == '*') {
            EXPECT_EQ(got.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << got;
        } else {
            EXPECT_EQ(got, want);
        }
    }
}

// The body a compact JSON object text becomes on the wire: the machine flag appended.
std::string flagged(const std::string& compact_object) {
    // The last character, the closing brace, is cut and the flag appended, so {"a":1} becomes
    // {"a":1,"TarnisOSMachineFlag":true}. The input must be a compact object with at least one
    // member.
    return compact_object.substr(0, compact_object.size() - 1) + ",\"TarnisOSMachineFlag\":true}";
}

}  // namespace

class MachineExecute : public ServiceTest {
protected:
    // Every test starts from a machine logged in as "tok-x" against the service, and from a config
    // with two programs on one chip.
    void SetUp() override {
        ServiceTest::SetUp();
        service().configure(R"({"token":"tok-x"})");
        ASSERT_TRUE(machine.init(url(), false));
        ASSERT_EQ(machine.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);
        // Clearing after the login leaves the service's record holding only the test's own
        // requests and frames, which the request counts below rely on.
        service().clear();
        config.ir_texts = {kOneQubitProgram, kBellProgram};
        config.chip_id = "any_quantum_chip";
    }

    // run sends the probability form of the measure task with the fixture's config.
    ErrorCode run(ProbabilityMaps& result) { return machine.execute_measure_task_vec(config, result); }

    QTarnisMachineImp machine;
    CalcConfig config;
};

TEST_F(MachineExecute, result_arrives_on_the_result_channel) {
    ProbabilityMaps result;
    // When the result channel delivers the message, the run needs no query, so the service sees
    // exactly one HTTP request.
    ASSERT_EQ(run(result), ErrorCode::NO_ERROR_FOUND);
    EXPECT_EQ(result, kExpected);

    const auto reqs = requests(service());
    ASSERT_EQ(reqs.size(), 1u) << "no polling when the channel delivers";
    EXPECT_EQ(reqs[0].path, "/task/realQuantum/run");
    // The expected body pins the exact field order. It holds the default configuration for 1000
    // shots, the token and the machine flag each written twice, and "TCP_CB" as the callback
    // address.
    EXPECT_EQ(reqs[0].body, R"({"TarnisOSMachineFlag":true,"QProg":["QINIT 1\nCREG 1\nH q[0]\nMEASURE q[0],c[0]\n",)"
                            R"("QINIT 2\nCREG 2\nH q[0]\nCNOT q[0],q[1]\nMEASURE q[0],c[0]\nMEASURE q[1],c[1]\n"],)"
                            R"("QMachineType":"5","TaskType":0,"token":"tok-x","ChipID":"any_quantum_chip",)"
                            R"("Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,"mappingFlag":true,)"
                            R"("circuitOptimization":true,"IsProbCount":false,"specified_block":[]},"Priority":0,)"
                            R"("callbackAddr":"TCP_CB","token":"tok-x","TarnisOSMachineFlag":true})");

    const std::string task_id = task_id_of_reply(reqs[0].reply);
    // The acknowledgement is sent before run() returns, but the service may record it a moment
    // later.
    service().frames_json("type=4", 1);
    // frames_json above waits until one frame of type 4 is recorded, so this read sees the whole
    // exchange.
    const auto fr = frames(service());
    ASSERT_GE(fr.size(), 4u);
    EXPECT_EQ(fr.front().direction, "in");
    // The exchange opens with an incoming type 3 frame carrying the task id.
    EXPECT_EQ(fr.front().type, 3);
    EXPECT_EQ(fr.front().body, task_id);
    int acks = 0, results = 0;
    // Every frame must end in a well-formed trailer. Incoming frames are type 3 or 4 and name the
    // task. Among the outgoing frames there is exactly one type 2 result, matched by exactly one
    // type 4 acknowledgement.
    for (const auto& f : fr) {
        EXPECT_TRUE(f.trailer_ok);
        if (f.direction == "in") {
            EXPECT_TRUE(f.type == 3 || f.type == 4) << f.type;
            EXPECT_EQ(f.body, task_id);
            acks += f.type == 4;
        } else {
            results += f.type == 2;
        }
    }
    EXPECT_EQ(acks, 1);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(fr.back().type, 4) << "the acknowledgement ends the exchange";
    // The hand-over map is empty afterwards, so the delivered message was taken and not left
    // behind.
    EXPECT_EQ(machine.pending_message_count(), 0u);
}

TEST_F(MachineExecute, counts_and_text_forms) {
    // With is_prob_count the service returns counts; at 1000 shots an even split gives 500 per
    // outcome.
    config.is_prob_count = true;
    std::vector<std::map<std::string, std::uint64_t>> counts;
    ASSERT_EQ(machine.execute_measure_task_vec(config, counts), ErrorCode::NO_ERROR_FOUND);
    EXPECT_EQ(counts, (std::vector<std::map<std::string, std::uint64_t>>{{{"0", 500}, {"1", 500}},
                                                                         {{"00", 500}, {"11", 500}}}));

    std::string text;
    // The text form hands back the raw result message: state "3" and one taskResult entry per
    // program.
    ASSERT_EQ(machine.execute_measure_task_vec(config, text), ErrorCode::NO_ERROR_FOUND);
    const auto message = parse(text);
    EXPECT_EQ(text_of(message, "taskState"), "3");
    ASSERT_TRUE(message.HasMember("taskResult") && message["taskResult"].IsArray());
    EXPECT_EQ(message["taskResult"].Size(), 2u);
}

TEST_F(MachineExecute, polls_when_nothing_listens_on_the_channel) {
    // Without a listener nothing arrives on the channel, so the engine polls; the service answers
    // the four queries with states 1, 2, 5 and 3 in turn.
    service().configure(R"({"tcp":{"listener":false},"task_states":["1","2","5","3"]})");
    QTarnisOS::service_timings().poll_interval = 30ms;
    ProbabilityMaps result;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(result), ErrorCode::NO_ERROR_FOUND);
    // The three states before "3" each cause a 30 ms pause, so the run takes at least 90 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * 30ms) << "a pause after each running state";
    EXPECT_EQ(result, kExpected);

    const auto reqs = requests(service());
    // The service sees one submission and four queries, one per listed state.
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_EQ(reqs[0].path, "/task/realQuantum/run");
    for (std::size_t i = 1; i < reqs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reqs[i].path, "/task/realQuantum/query");
        // The submission reply names the task and serves as the query body.
        EXPECT_EQ(reqs[i].body, flagged(reqs[0].reply));
    }
    // There are no frames at all, since nothing connected on the channel.
    EXPECT_TRUE(frames(service()).empty());
}

TEST_F(MachineExecute, polls_when_the_channel_yields_no_message_for_the_task) {
    struct Case {
        const char* name;
        const char* tcp;
    };
    // Each case spoils the channel in another way. The engine must fall back to exactly one query,
    // which returns the result.
    const Case cases[] = {
        {"message not JSON", R"({"tcp":{"result_body":"not json"}})"},
        {"message without task id", R"({"tcp":{"result_body":"{\"errCode\":0}"}})"},
        {"message for another task", R"({"tcp":{"wrong_task_id":true}})"},
        {"channel closed early", R"({"tcp":{"mode":"early_close"}})"},
        {"empty result frame", R"({"tcp":{"empty_body":true}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // reset forgets the previous case's behaviour and record before the new behaviour is set.
        service().reset();
        service().configure(c.tcp);
        ProbabilityMaps result;
        EXPECT_EQ(run(result), ErrorCode::NO_ERROR_FOUND);
        EXPECT_EQ(result, kExpected);
        EXPECT_EQ(requests_to(service(), "/task/realQuantum/query").size(), 1u);
    }
}

TEST_F(MachineExecute, retries_the_submission_then_gives_up) {
    // The first two posts fail and the third succeeds, so the run still succeeds after three
    // posts.
    service().configure(R"({"http":{"/task/realQuantum/run":{"fail_first":2}}})");
    ProbabilityMaps result;
    ASSERT_EQ(run(result), ErrorCode::NO_ERROR_FOUND);
    EXPECT_EQ(result, kExpected);
    EXPECT_EQ(requests_to(service(), "/task/realQuantum/run").size(), 3u);

    service().reset();
    service().configure(R"({"http":{"/task/realQuantum/run":{"refuse":true}}})");
    // With every post refused the engine gives up after eleven posts; the 20 ms interval keeps the
    // ten pauses between them short.
    QTarnisOS::service_timings().post_retry_interval = 20ms;
    result = kUntouched;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(result), ErrorCode::ERR_TCP_INIT_FATLT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10 * 20ms) << "ten pauses between eleven posts";
    EXPECT_EQ(result, kUntouched);
    // Eleven posts are recorded, and no channel connection is made for a task that was never
    // submitted.
    EXPECT_EQ(requests(service()).size(), 11u);
    EXPECT_EQ(connection_count(service()), 0u);
}

TEST_F(MachineExecute, refused_submissions_are_failures) {
    struct Case {
        const char* name;
        const char* behaviour;
        ErrorCode code;  // NO_ERROR_FOUND: any failure code
        const char* printed;
    };
    // A service code of 7, written 7, "7" or 7.0, gives ERR_UNSUPPORT_BACKEND_TYPE and is printed
    // as 7. A missing, empty or numeric task id, or a reply that is not JSON, gives
    // JSON_FIELD_ERROR. So do "-1" as text and 0.5, which are printed as 3. A nullptr in printed
    // skips the output check.
    const Case cases[] = {
        {"service code", R"({"submit_errCode":7,"submit_errInfo":"bad"})", ErrorCode::ERR_UNSUPPORT_BACKEND_TYPE,
         "Task failed, errCode: 7, errInfo: bad\n"},
        {"no task id", R"({"submit_omit_task_id":true})", ErrorCode::JSON_FIELD_ERROR,
         "Task failed, errCode: 0, errInfo: \n"},
        {"empty task id", R"({"submit_task_id":""})", ErrorCode::JSON_FIELD_ERROR,
         "Task failed, errCode: 0, errInfo: \n"},
        {"numeric task id", R"({"http":{"/task/realQuantum/run":{"reply":"{\"errCode\":0,\"taskId\":5}"}}})",
         ErrorCode::JSON_FIELD_ERROR, nullptr},
        {"not JSON", R"({"http":{"/task/realQuantum/run":{"garbage":true}}})", ErrorCode::JSON_FIELD_ERROR,
         "Task failed, errCode: 0, errInfo: \n"},
        {"negative code", R"({"http":{"/task/realQuantum/run":{"reply":"{\"errCode\":-1,\"taskId\":\"T\"}"}}})",
         ErrorCode::NO_ERROR_FOUND, nullptr},
        {"code as text", R"({"submit_errCode":"7","submit_errInfo":"bad"})", ErrorCode::ERR_UNSUPPORT_BACKEND_TYPE,
         "Task failed, errCode: 7, errInfo: bad\n"},
        {"code with a fraction", R"({"submit_errCode":7.0,"submit_errInfo":"bad"})",
         ErrorCode::ERR_UNSUPPORT_BACKEND_TYPE, "Task failed, errCode: 7, errInfo: bad\n"},
        {"negative code as text", R"({"submit_errCode":"-1"})", ErrorCode::JSON_FIELD_ERROR,
         "Task failed, errCode: 3, errInfo: \n"},
        {"code neither whole nor integer", R"({"submit_errCode":0.5})", ErrorCode::JSON_FIELD_ERROR,
         "Task failed, errCode: 3, errInfo: \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().configure(c.behaviour);
        // Starting from kUntouched shows whether the refused run wrote anything into the result.
        ProbabilityMaps result = kUntouched;
        StdoutCapture out;
        const ErrorCode code = run(result);
        const std::string printed = out.text();
        if (c.code == ErrorCode::NO_ERROR_FOUND) {
            EXPECT_NE(code, ErrorCode::NO_ERROR_FOUND);
        } else {
            EXPECT_EQ(code, c.code);
        }
        if (c.printed) {
            EXPECT_EQ(printed, c.printed);
        }
        EXPECT_EQ(result, kUntouched);
        // Each refusal ends after one post, with no retry and no channel connection.
        EXPECT_EQ(connection_count(service()), 0u);
        EXPECT_EQ(requests(service()).size(), 1u);
    }
}

// The service may write a success code as a text or as a number with a zero fraction, in the
// submission reply and in the task's result on either channel: the task's result comes back all
// the same.
TEST_F(MachineExecute, success_codes_in_any_writing_give_the_result) {
    struct Case {
        const char* name;
        const char* behaviour;
        std::size_t queries;
    };
    // Success codes on the submission or on the channel need no query; the polling cases need
    // exactly one. Nothing may be printed on success.
    const Case cases[] = {
        {"submission, text", R"({"submit_errCode":"0"})", 0},
        {"submission, fraction", R"({"submit_errCode":0.0})", 0},
        {"result channel, text", R"({"result_override":{"errCode":"0"}})", 0},
        {"result channel, fraction", R"({"result_override":{"errCode":0.0}})", 0},
        {"polling, text", R"({"tcp":{"listener":false},"result_override":{"errCode":"0"}})", 1},
        {"polling, fraction", R"({"tcp":{"listener":false},"result_override":{"errCode":0.0}})", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().configure(c.behaviour);
        ProbabilityMaps result;
        StdoutCapture out;
        EXPECT_EQ(run(result), ErrorCode::NO_ERROR_FOUND);
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(result, kExpected);
        EXPECT_EQ(requests_to(service(), "/task/realQuantum/query").size(), c.queries);
    }
}

TEST_F(MachineExecute, how_the_task_ended_decides_the_code) {
    struct Case {
        const char* name;
        const char* behaviour;
        ErrorCode code;
        std::size_t queries;
    };
    // Code 12 maps to ERR_PRE_ESTIMATE and 9 to ERR_UNKNOW_TASK_TYPE. States "4" and "35" end the
    // run with UNDEFINED_ERROR, and the query count equals the number of states the run reads.
    const Case cases[] = {
        {"failed with a code", R"({"tcp":{"listener":false},"task_states":["2","4"],"task_errCode":12})",
         ErrorCode::ERR_PRE_ESTIMATE, 2},
        // A failed or offline task is no success, even when its code says 0.
        {"failed without code", R"({"tcp":{"listener":false},"task_states":["4"]})", ErrorCode::UNDEFINED_ERROR, 1},
        {"chip offline", R"({"tcp":{"listener":false},"task_states":["35"]})", ErrorCode::UNDEFINED_ERROR, 1},
        {"failed on the channel", R"({"result_override":{"taskState":"4"}})", ErrorCode::UNDEFINED_ERROR, 0},
        {"code on the channel", R"({"task_errCode":9})", ErrorCode::ERR_UNKNOW_TASK_TYPE, 0},
        // Leading blanks and trailing text: the number in front counts.
        {"state with extra text", R"({"tcp":{"listener":false},"task_states":[" 2","2x","3"]})",
         ErrorCode::NO_ERROR_FOUND, 3},
        // A state that cannot be read is no answer: after three such replies in a row the run
        // ends, and a readable state in between starts the count again.
        {"state without number", R"({"tcp":{"listener":false},"task_states":["two"]})", ErrorCode::JSON_FIELD_ERROR, 3},
        {"state as a number", R"({"tcp":{"listener":false},"task_states":[3]})", ErrorCode::JSON_FIELD_ERROR, 3},
        {"unreadable states between readable ones",
         R"({"tcp":{"listener":false},"task_states":[2,"","2",null,true,"3"]})", ErrorCode::NO_ERROR_FOUND, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().configure(c.behaviour);
        ProbabilityMaps result;
        StdoutCapture out;  // the parser prints failures; keep them out of the test log
        const ErrorCode code = run(result);
        // The captured output is read only to end the capture; the parser's lines are not checked
        // here.
        out.text();
        EXPECT_EQ(code, c.code);
        // For "state without number" the single listed state is answered three times. In the last
        // case, 2 and "" are two unreadable replies, "2" resets the count, null and true make two
        // more, and "3" ends the run: six queries and success.
        EXPECT_EQ(requests_to(service(), "/task/realQuantum/query").size(), c.queries);
        if (c.code == ErrorCode::NO_ERROR_FOUND) {
            EXPECT_EQ(result, kExpected);
        } else if (c.queries > 0) {
            EXPECT_TRUE(result.empty());
        }
    }
}

// A failed task's result message may still carry data; the caller gets none of it, on the result
// channel as when polling, and the parser's failure line is printed as before.
TEST_F(MachineExecute, a_failed_task_leaves_the_result_alone_on_both_channels) {
    struct Case {
        const char* name;
        const char* behaviour;
        std::size_t queries;
        const char* printed;
        std::uint32_t code;
    };
    // On the result channel the parser's failure line is printed; when polling nothing is printed.
    // Code 7 comes back as 7 however it is written, while "-1" on the channel comes back as 3.
    const Case cases[] = {
        {"result channel", R"({"result_override":{"errCode":7,"errInfo":"bad"}})", 0,
         "Task error! errCode: 7errInfo: bad\n", 7},
        {"polling", R"({"tcp":{"listener":false},"result_override":{"errCode":7,"errInfo":"bad"}})", 1, "", 7},
        {"code as text on the result channel", R"({"result_override":{"errCode":"7"}})", 0,
         "Task error! errCode: 7errInfo: \n", 7},
        {"code as text when polling", R"({"tcp":{"listener":false},"result_override":{"errCode":"7"}})", 1, "", 7},
        {"code with a fraction on the result channel", R"({"result_override":{"errCode":7.0}})", 0,
         "Task error! errCode: 7errInfo: \n", 7},
        {"code with a fraction when polling", R"({"tcp":{"listener":false},"result_override":{"errCode":7.0}})", 1, "",
         7},
        {"code not a number on the result channel", R"({"result_override":{"errCode":"-1"}})", 0,
         "Task error! errCode: 3errInfo: \n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().configure(c.behaviour);
        ProbabilityMaps result = kUntouched;
        StdoutCapture out;
        const ErrorCode code = run(result);
        EXPECT_EQ(out.text(), c.printed);
        // Comparing as unsigned numbers lets the table give codes such as 3 and 7 directly.
        EXPECT_EQ(static_cast<std::uint32_t>(code), c.code);
        EXPECT_EQ(result, kUntouched);
        EXPECT_EQ(requests_to(service(), "/task/realQuantum/query").size(), c.queries);

        std::vector<double> values{9.0};
        // clear empties the record so the query count below is of the expectation run alone.
        service().clear();
        // The expectation run against the same behaviour fails with the same code and leaves its
        // values at 9.0.
        EXPECT_EQ(static_cast<std::uint32_t>(machine.execute_expectation_task(config, {0}, values)), c.code);
        EXPECT_EQ(values, std::vector<double>{9.0});
        EXPECT_EQ(requests_to(service(), "/task/realQuantum/query").size(), c.queries);
    }
}

TEST_F(MachineExecute, polling_fails_when_the_queries_fail) {
    // Every query is refused: after eleven attempts the run ends with ERR_TCP_INIT_FATLT and the
    // result untouched.
    service().configure(R"({"tcp":{"listener":false},"http":{"/task/realQuantum/query":{"refuse":true}}})");
    ProbabilityMaps result = kUntouched;
    EXPECT_EQ(run(result), ErrorCode::ERR_TCP_INIT_FATLT);
    EXPECT_EQ(result, kUntouched);
    EXPECT_EQ(requests_to(service(), "/task/realQuantum/query").size(), 11u);

    service().reset();
    // Query replies that are not JSON give no readable state, so the third in a row ends the run
    // with JSON_FIELD_ERROR.
    service().configure(R"({"tcp":{"listener":false},"http":{"/task/realQuantum/query":{"garbage":true}}})");
    // result still holds kUntouched from the first half, so this also checks that nothing is
    // written.
    EXPECT_EQ(run(result), ErrorCode::JSON_FIELD_ERROR);
    EXPECT_EQ(result, kUntouched);
    EXPECT_EQ(requests_to(service(), "/task/realQuantum/query").size(), 3u);
}

// The expectation run polls the same way; the log says what was wrong with the state.
TEST_F(MachineExecute, polling_an_expectation_task_gives_up_on_a_state_it_cannot_read) {
    // The state 3 is written as a number, which the engine does not read as a state.
    service().configure(R"({"tcp":{"listener":false},"task_states":[3]})");
    CalcConfig expectation;
    expectation.chip_id = "any_quantum_chip";
    expectation.task_type = QTarnisOS::TaskType::EXPECTATION;
    expectation.hamiltonian = R"({"Z0":1.0})";
    expectation.ir_text = kOneQubitProgram;
    std::vector<double> values = {42.0};
    std::string captured;
    {
        // LogSwitchOn turns logging on for this block only, and StdoutCapture collects what it
        // prints.
        LogSwitchOn log;
        StdoutCapture out;
        EXPECT_EQ(machine.execute_expectation_task(expectation, {0}, values), ErrorCode::JSON_FIELD_ERROR);
        captured = out.text();
    }
    EXPECT_EQ(values, std::vector<double>{42.0});
    EXPECT_EQ(requests_to(service(), "/task/realQuantum/query").size(), 3u);
    // The log line gives the count of failures in a row and why the state could not be read.
    EXPECT_NE(captured.find("could not be read 3 times in a row: \"taskState\" is a number, not a text"),
              std::string::npos)
        << captured;
}

TEST_F(MachineExecute, waits_end_when_the_stop_check_asks) {
    struct Case {
        const char* name;
        const char* behaviour;
    };
    // The three cases wait in the post retry, in polling on an unfinished state, and on a channel
    // that stays silent.
    const Case cases[] = {
        {"retrying", R"({"http":{"/task/realQuantum/run":{"refuse":true}}})"},
        {"polling", R"({"tcp":{"listener":false},"task_states":["2"]})"},
        {"on the channel", R"({"tcp":{"mode":"silence"}})"},
    };
    // Long waits, so that only the stop check can end them in time.
    auto& timings = QTarnisOS::service_timings();
    timings.post_retry_interval = 60s;
    timings.poll_interval = 60s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().configure(c.behaviour);
        // The stop check turns true 300 ms after this point. Each wait must notice it and throw
        // WaitInterrupted well before 20 s.
        const auto deadline = std::chrono::steady_clock::now() + 300ms;
        QTarnisOS::set_stop_check([deadline] { return std::chrono::steady_clock::now() > deadline; });
        ProbabilityMaps result;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(run(result), QTarnisOS::WaitInterrupted);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        // Clearing the stop check keeps it from interrupting later cases and tests.
        QTarnisOS::set_stop_check(nullptr);
    }
}

TEST_F(MachineExecute, asynchronous_submission) {
    std::string task_id = "keep";
    // The asynchronous form posts once and writes the new task's id into the output; no channel
    // connection follows.
    ASSERT_EQ(machine.async_execute_measure_task_vec(config, task_id), ErrorCode::NO_ERROR_FOUND);
    auto reqs = requests(service());
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(task_id, task_id_of_reply(reqs[0].reply));
    EXPECT_EQ(connection_count(service()), 0u);

    struct Case {
        const char* name;
        const char* behaviour;
        ErrorCode code;
    };
    const Case cases[] = {
        // A task id beside a refusal does not make a submitted task.
        {"refused with an id", R"({"http":{"/task/realQuantum/run":{"reply":"{\"errCode\":5,\"taskId\":\"abc\"}"}}})",
         ErrorCode::ERR_TASK_BUF_OVERFLOW},
        {"service code", R"({"submit_errCode":7})", ErrorCode::ERR_UNSUPPORT_BACKEND_TYPE},
        {"empty id", R"({"submit_task_id":""})", ErrorCode::JSON_FIELD_ERROR},
        {"no id", R"({"submit_omit_task_id":true})", ErrorCode::JSON_FIELD_ERROR},
        {"post fails", R"({"http":{"/task/realQuantum/run":{"refuse":true}}})", ErrorCode::JSON_FIELD_ERROR},
    };
    // Every failure leaves the id "keep" and posts only once. errCode 5 gives
    // ERR_TASK_BUF_OVERFLOW, and a failed post gives JSON_FIELD_ERROR here, where the synchronous
    // form gives ERR_TCP_INIT_FATLT.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().configure(c.behaviour);
        task_id = "keep";
        EXPECT_EQ(machine.async_execute_measure_task_vec(config, task_id), c.code);
        EXPECT_EQ(task_id, "keep");
        EXPECT_EQ(requests(service()).size(), 1u) << "posted once, never retried";
    }
}

TEST_F(MachineExecute, noise_learning) {
    // The expected body shows "ir" wrapped in an array and "samples" moved under Configuration.
    // ChipID "72", QMachineType "5" and the callback address are added, and the flag is appended.
    const std::string params = R"({"ir":"X","samples":3})";
    std::string out;
    ASSERT_EQ(machine.execute_noise_learning_task(params, out), ErrorCode::NO_ERROR_FOUND);
    auto reqs = requests(service());
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].path, "/task/realQuantum/noise_learning");
    EXPECT_EQ(reqs[0].body, flagged(R"({"ir":["X"],"callbackAddr":"TCP_CB","ChipID":"72","QMachineType":"5",)"
                                    R"("Configuration":{"samples":3}})"));
    // The output receives the task id from the submission reply.
    EXPECT_EQ(out, task_id_of_reply(reqs[0].reply));
    EXPECT_EQ(connection_count(service()), 0u);

    struct Case {
        const char* name;
        const char* behaviour;
        ErrorCode code;
        std::size_t posts;
    };
    // A refused or incomplete reply stops after one post, while a failing post is tried eleven
    // times. Each failure sets the output to "task execute error".
    const Case cases[] = {
        {"no id", R"({"submit_omit_task_id":true})", ErrorCode::JSON_FIELD_ERROR, 1},
        {"refused", R"({"submit_errCode":9,"submit_errInfo":"no"})", ErrorCode::ERR_UNKNOW_TASK_TYPE, 1},
        {"post fails", R"({"http":{"/task/realQuantum/noise_learning":{"refuse":true}}})",
         ErrorCode::ERR_TCP_INIT_FATLT, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().configure(c.behaviour);
        out.clear();
        EXPECT_EQ(machine.execute_noise_learning_task(params, out), c.code);
        EXPECT_EQ(out, "task execute error");
        EXPECT_EQ(requests(service()).size(), c.posts);
    }
}

// The hand-over map on its own: what the result channel delivered, taken by task id.
TEST(QTarnisMachineImp_handover, stores_the_first_message_per_task) {
    // Short timings keep the misses below fast, since each miss waits three hand-over intervals;
    // restore_timings at the end puts them back.
    use_short_timings();
    QTarnisMachineImp machine;
    std::string first = R"({"taskId":"A","n":1})";
    std::string second = R"({"taskId":"A","n":2})";
    machine.handle_recv_msg(first);
    // The second message for task A is dropped, so one is held, and taking it empties the map.
    machine.handle_recv_msg(second);
    EXPECT_EQ(machine.pending_message_count(), 1u);
    EXPECT_EQ(machine.get_result_blocking("A"), first);
    EXPECT_EQ(machine.pending_message_count(), 0u);

    struct Case {
        const char* name;
        std::string msg;
        std::size_t stored;
    };
    // Texts that are not JSON, lack a task id or are not objects are not stored, while a numeric
    // task id is stored. Asking for A after each still misses with kNoMessage.
    Case cases[] = {
        {"not JSON", "oops", 0},
        {"no task id", R"({"x":1})", 0},
        {"not an object", "[1]", 0},
        {"numeric task id", R"({"taskId":7})", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.handle_recv_msg(c.msg);
        EXPECT_EQ(machine.pending_message_count(), c.stored);
        EXPECT_EQ(machine.get_result_blocking("A"), QTarnisMachineImp::kNoMessage);
    }
    // A miss looks three times, pausing after each look.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(machine.get_result_blocking("B"), QTarnisMachineImp::kNoMessage);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * QTarnisOS::service_timings().handover_interval);
    // A numeric id is kept under the empty task id, and stays for nobody asks for it.
    EXPECT_EQ(machine.get_result_blocking(""), R"({"taskId":7})");
    restore_timings();
}

// The log of a synchronous run, line by line: a failed post names the failure alone, then the
// submission, the result channel and the hand-over of the result. The machine object is split
// over three sources, yet every line it logs names QTarnisMachineImp.cpp.
TEST_F(MachineExecute, log_of_a_run_on_the_result_channel) {
    // The first post fails, which gives the one ERROR line among the expected ones.
    service().configure(R"({"http":{"/task/realQuantum/run":{"fail_first":1}}})");
    ProbabilityMaps result;
    std::string captured;
    {
        LogSwitchOn log;
        StdoutCapture out;
        ASSERT_EQ(run(result), ErrorCode::NO_ERROR_FOUND);
        captured = out.text();
    }
    // The id comes from the last run post, the one that succeeded.
    const std::string id = task_id_of_reply(requests_to(service(), "/task/realQuantum/run").back().reply);
    const std::string engine = "INFO QTarnisMachineImp.cpp: ";
    // The ERROR line ends with libcurl's text for CURLE_GOT_NOTHING, the error of the failed first
    // post. Starred lines check only their start, since the rest is JSON of the run.
    expect_log(
        engine_log(captured),
        {"INFO QTarnisMachineImp.cpp: execute_measure_task_vec start...", engine + "synchsronous_execute_vec start...",
         engine + "req_str: {\"TarnisOSMachineFlag\":true,*",
         std::string("ERROR QTarnisMachineImp.cpp: Error: tarnisos machine curl post fail:") +
             curl_easy_strerror(CURLE_GOT_NOTHING),
         engine + "on json parser:{*", engine + "task id:" + id, engine + "recved msg: {*", engine + "recv msg:{*",
         engine + "find task:" + id, engine + "On get_result_blocking for task: " + id,
         engine + "Got msg for task " + id + ":{*", engine + "Got task_result for task " + id + ", task_result:{*"});
}

TEST_F(MachineExecute, log_of_a_polled_run_and_of_noise_learning) {
    // With no listener the run polls through states 5 and 3, and the noise learning post fails
    // once before succeeding.
    service().configure(R"({"tcp":{"listener":false},"task_states":["5","3"],)"
                        R"("http":{"/task/realQuantum/noise_learning":{"fail_first":1}}})");
    ProbabilityMaps result;
    std::string out_text;
    std::string captured;
    {
        LogSwitchOn log;
        StdoutCapture out;
        ASSERT_EQ(run(result), ErrorCode::NO_ERROR_FOUND);
        ASSERT_EQ(machine.execute_noise_learning_task(R"({"ir":"X"})", out_text), ErrorCode::NO_ERROR_FOUND);
        captured = out.text();
    }
    const std::string id = task_id_of_reply(requests_to(service(), "/task/realQuantum/run").back().reply);
    const std::string engine = "INFO QTarnisMachineImp.cpp: ";
    // The lines after the first state explanation carry no prefix. The noise learning request
    // shows an empty Configuration, since the parameters hold only "ir".
    expect_log(
        engine_log(captured),
        {"INFO QTarnisMachineImp.cpp: execute_measure_task_vec start...", engine + "synchsronous_execute_vec start...",
         engine + "req_str: *", engine + "on json parser:*", engine + "task id:" + id,
         engine + "task_State 1 is System received task.", "task_State 2 is system calculating task.",
         "task_State 5 is task in queue.", "INFO QTarnisMachineImp.cpp: query_task_state_execute start...",
         engine + "On 1 times queryResult is :{*", "INFO QTarnisMachineImp.cpp: query_task_state_execute start...",
         engine + "On 2 times queryResult is :{*", "INFO QTarnisMachineImp.cpp: execute_noise_learning_task start...",
         engine + "synchronous_noise_learning start...",
         engine + "req_str: {\"ir\":[\"X\"],\"callbackAddr\":\"TCP_CB\",\"ChipID\":\"72\",\"QMachineType\":\"5\","
                  "\"Configuration\":{}}",
         std::string("ERROR QTarnisMachineImp.cpp: Error: tarnisos machine curl post fail:") +
             curl_easy_strerror(CURLE_GOT_NOTHING),
         engine + "str_resp: {*"});
}
