// The machine object's set-up, login and queries, against the local service.

#include "MachineTestSupport.h"

#include <stdexcept>

#include "QTarnisOS/QTarnisMachineImp.h"

using namespace machine_test;
using QTarnisOS::ErrorCode;
using QTarnisOS::QTarnisMachineImp;

namespace {

// The token the measurement body carries: it is built from the machine's stored token.
std::string stored_token(QTarnisMachineImp& machine) {
    CalcConfig config;
    const auto body = parse(machine.build_chip_measure_tasks_json_msg(config));
    std::string last;
    for (const auto& m : body.GetObject())
        if (std::string(m.name.GetString()) == "token") last = m.value.GetString();
    return last;
}

}  // namespace

TEST(QTarnisMachineImp_init, takes_host_and_port_from_the_url) {
    struct Case {
        const char* url;
        bool ok;
        const char* ip;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"http://10.1.2.3:8080", true, "10.1.2.3", 8080},
        {"https://10.1.2.3:8080/x", true, "10.1.2.3", 8080},  // the leading number counts
        {"http://127.0.0.1:65535", true, "127.0.0.1", 65535},
        {"http://10.1.2.3:", false, "", 0},       // no port
        {"http://:8080", false, "", 0},           // no host
        {"10.1.2.3:8080", false, "", 0},          // no scheme
        {"http://10.1.2.3:65536", false, "", 0},  // beyond 16 bits: not wrapped to port 0
        {"http://10.1.2.3:70000", false, "", 0},
        {"http://10.1.2.3:-1", false, "", 0},
        // A user name and password are for HTTP: the channel connects to the host alone, and a
        // ':' between them is no port.
        {"https://alice:pw@10.1.2.3:8080", true, "10.1.2.3", 8080},
        {"https://alice@10.1.2.3:8080/x", true, "10.1.2.3", 8080},
        {"https://alice:p@ss@10.1.2.3:8080", true, "10.1.2.3", 8080},
        {"https://alice:1234@10.1.2.3", false, "", 0},
        {"https://alice:pw@:8080", false, "", 0},
        {"HTTPS://10.1.2.3:8080", true, "10.1.2.3", 8080},  // schemes in any case
        {"ftp://10.1.2.3:8080", false, "", 0},              // only http and https
        {"file://10.1.2.3:8080", false, "", 0},
        {"gopher://10.1.2.3:8080", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        QTarnisMachineImp machine;
        EXPECT_EQ(machine.init(c.url, false), c.ok);
        EXPECT_EQ(machine.is_initialised(), c.ok);
        if (c.ok) {
            EXPECT_EQ(machine.tcp_ip(), c.ip);
            EXPECT_EQ(machine.tcp_port(), c.port);
            EXPECT_EQ(machine.url(), c.url);
        }
    }
}

TEST(QTarnisMachineImp_init, url_without_port_throws_and_later_urls_are_ignored) {
    QTarnisMachineImp bad;
    EXPECT_THROW(bad.init("http://somehost", false), std::invalid_argument);
    EXPECT_FALSE(bad.is_initialised());
    // A failed init parses again next time.
    EXPECT_TRUE(bad.init("http://10.0.0.1:81", false));

    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init("http://10.1.2.3:8080", false));
    EXPECT_TRUE(machine.init("http://10.9.9.9:9", false));
    EXPECT_EQ(machine.url(), "http://10.1.2.3:8080");
    EXPECT_EQ(machine.tcp_port(), 8080);
}

class MachineLogin : public ServiceTest {};

TEST_F(MachineLogin, both_logins_post_their_body_and_store_the_token) {
    service().configure(R"({"token":"tok-fixed","credentials":{"username":"alice","password":"pw","apiKey":"key-1"}})");
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), false));

    EXPECT_EQ(machine.execute_login_tarnis("alice", "pw"), ErrorCode::NO_ERROR_FOUND);
    EXPECT_EQ(stored_token(machine), "tok-fixed");

    service().configure(R"({"token":"tok-api"})");
    EXPECT_EQ(machine.execute_login_tarnis_api("key-1"), ErrorCode::NO_ERROR_FOUND);
    EXPECT_EQ(stored_token(machine), "tok-api");

    const auto reqs = requests(service());
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, "/management/login");
    EXPECT_EQ(reqs[0].body, R"({"username":"alice","password":"pw","TarnisOSMachineFlag":true})");
    EXPECT_EQ(reqs[1].path, "/management/tarnisosmachinelogin");
    EXPECT_EQ(reqs[1].body, R"({"apiKey":"key-1","TarnisOSMachineFlag":true})");
}

TEST_F(MachineLogin, replies_decide_code_and_token) {
    struct Case {
        const char* name;
        const char* reply;
        ErrorCode code;
        const char* token_after;  // the machine held "old" before
    };
    const Case cases[] = {
        {"new token", R"({"errCode":0,"token":"new"})", ErrorCode::NO_ERROR_FOUND, "new"},
        {"no token", R"({"errCode":0})", ErrorCode::NO_ERROR_FOUND, "old"},
        {"empty token", R"({"errCode":0,"token":""})", ErrorCode::NO_ERROR_FOUND, "old"},
        {"no errCode", R"({"token":"new"})", ErrorCode::UNDEFINED_ERROR, "old"},
        {"service code", R"({"errCode":12,"errInfo":"x","token":"new"})", ErrorCode::ERR_PRE_ESTIMATE, "old"},
        {"not JSON", "<html>", ErrorCode::UNDEFINED_ERROR, "old"},
        {"array", "[1]", ErrorCode::UNDEFINED_ERROR, "old"},
        // A code written as digits or as a whole number means that number.
        {"code as text", R"({"errCode":"5","token":"new"})", ErrorCode::ERR_TASK_BUF_OVERFLOW, "old"},
        {"code as text 0", R"({"errCode":"0","token":"new"})", ErrorCode::NO_ERROR_FOUND, "new"},
        {"0 with a fraction", R"({"errCode":0.0,"token":"new"})", ErrorCode::NO_ERROR_FOUND, "new"},
        {"5 with a fraction", R"({"errCode":5.0,"token":"new"})", ErrorCode::ERR_TASK_BUF_OVERFLOW, "old"},
        // Codes that cannot be read as a plain non-negative number are never success.
        {"negative code as text", R"({"errCode":"-1","token":"new"})", ErrorCode::JSON_FIELD_ERROR, "old"},
        {"empty text", R"({"errCode":"","token":"new"})", ErrorCode::JSON_FIELD_ERROR, "old"},
        {"fraction", R"({"errCode":0.5,"token":"new"})", ErrorCode::JSON_FIELD_ERROR, "old"},
        {"null", R"({"errCode":null,"token":"new"})", ErrorCode::JSON_FIELD_ERROR, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().configure(R"({"http":{"/management/login":null},"token":"old"})");
        QTarnisMachineImp machine;
        ASSERT_TRUE(machine.init(url(), false));
        ASSERT_EQ(machine.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);

        service().configure(http_reply_rule("/management/login", c.reply));

        EXPECT_EQ(machine.execute_login_tarnis("u", "p"), c.code);
        EXPECT_EQ(stored_token(machine), c.token_after);
    }
}

TEST_F(MachineLogin, negative_code_is_a_failure) {
    service().configure(R"({"login_errCode":-1,"token":"new"})");
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), false));
    EXPECT_NE(machine.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);
    EXPECT_FALSE(machine.has_token());
}

TEST_F(MachineLogin, retries_then_gives_up_after_eleven_posts) {
    service().configure(R"({"http":{"/management/login":{"refuse":true}}})");
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), false));
    EXPECT_EQ(machine.execute_login_tarnis("u", "p"), ErrorCode::JSON_FIELD_ERROR);
    EXPECT_EQ(requests_to(service(), "/management/login").size(), 11u);
    EXPECT_FALSE(machine.has_token());

    service().reset();
    service().configure(R"({"token":"t2","http":{"/management/login":{"fail_first":2}}})");
    EXPECT_EQ(machine.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);
    EXPECT_EQ(requests_to(service(), "/management/login").size(), 3u);
    EXPECT_EQ(stored_token(machine), "t2");
}

TEST_F(MachineLogin, secrets_never_reach_the_log) {
    QTarnisOS::get_log_switch().store(true);
    service().configure(R"({"token":"SECRET-TOKEN-1"})");
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), true));
    // Failures are reported after the capture ends, or they would land in the captured text.
    std::vector<ErrorCode> codes;
    bool queried = false;
    StdoutCapture out;
    codes.push_back(machine.execute_login_tarnis("alice", "PASSWORD-X"));
    codes.push_back(machine.execute_login_tarnis_api("APIKEY-Y"));
    // A refused login is logged with its reply; the token inside it must not show.
    service().configure(R"({"http":{"/management/login":{"reply":"{\"errCode\":12,\"token\":\"SECRET-TOKEN-2\"}"}}})");
    codes.push_back(machine.execute_login_tarnis("alice", "PASSWORD-X"));
    // A task body carries the token; its log line must not.
    std::vector<std::map<std::string, double>> result;
    CalcConfig config;
    config.ir_texts = {kOneQubitProgram};
    codes.push_back(machine.execute_measure_task_vec(config, result));
    std::string task_id;
    codes.push_back(machine.async_execute_measure_task_vec(config, task_id));
    QTarnisOS::TarnisTaskQueryResult record;
    queried = machine.execute_query_task_state(task_id, record);
    const std::string log = out.text();
    EXPECT_EQ(codes,
              (std::vector<ErrorCode>{ErrorCode::NO_ERROR_FOUND, ErrorCode::NO_ERROR_FOUND, ErrorCode::ERR_PRE_ESTIMATE,
                                      ErrorCode::NO_ERROR_FOUND, ErrorCode::NO_ERROR_FOUND}));
    EXPECT_TRUE(queried);
    EXPECT_NE(log.find("execute_login_tarnis start..."), std::string::npos) << "the log was off";
    EXPECT_NE(log.find("Login failed! response: "), std::string::npos);
    for (const char* secret : {"SECRET-TOKEN-1", "SECRET-TOKEN-2", "PASSWORD-X", "APIKEY-Y"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in:\n" << log;
    }
}

class MachineQuery : public ServiceTest {
protected:
    // A finished measurement task submitted by a logged-in machine.
    std::string submit(QTarnisMachineImp& machine) {
        EXPECT_EQ(machine.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);
        CalcConfig config;
        config.ir_texts = {kOneQubitProgram, kBellProgram};
        std::string task_id;
        EXPECT_EQ(machine.async_execute_measure_task_vec(config, task_id), ErrorCode::NO_ERROR_FOUND);
        service().clear();
        return task_id;
    }
};

TEST_F(MachineQuery, task_state_fills_the_record_and_sends_the_task_id_alone) {
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), false));
    const std::string task_id = submit(machine);

    QTarnisOS::TarnisTaskQueryResult record;
    StdoutCapture out;
    const bool ok = machine.execute_query_task_state(task_id, record);
    const std::string printed = out.text();
    ASSERT_TRUE(ok);

    EXPECT_EQ(record.task_id, task_id);
    EXPECT_EQ(record.task_state, "3");
    EXPECT_EQ(record.err_code, 0u);
    ASSERT_EQ(record.task_result_list.size(), 2u);
    EXPECT_NE(record.task_result_list[1].find("\"11\""), std::string::npos);
    const auto reqs = requests(service());
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].path, "/task/realQuantum/query");
    EXPECT_EQ(reqs[0].body, "{\"taskId\":\"" + task_id + "\",\"TarnisOSMachineFlag\":true}");
    EXPECT_EQ(record.reply_text, reqs[0].reply);
    EXPECT_NE(printed.find("------------------- get time info ---------------------------\n"), std::string::npos);
    EXPECT_NE(printed.find("totalTime: "), std::string::npos);
}

TEST_F(MachineQuery, nothing_is_asked_without_task_id_or_token) {
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), false));
    QTarnisOS::TarnisTaskQueryResult record;
    EXPECT_FALSE(machine.execute_query_task_state("ABC", record));  // not logged in
    ASSERT_EQ(machine.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);
    service().clear();
    EXPECT_FALSE(machine.execute_query_task_state("", record));
    EXPECT_TRUE(requests(service()).empty());
    EXPECT_FALSE(machine.query_task_state_execute(url() + "/task/realQuantum/query", R"({"taskId":""})", record));
    EXPECT_FALSE(machine.query_task_state_execute(url() + "/task/realQuantum/query", "not json", record));
    EXPECT_TRUE(requests(service()).empty());
}

TEST_F(MachineQuery, state_replies) {
    struct Case {
        const char* name;
        const char* reply;
        bool ok;
        const char* state;
        std::uint64_t code;
        bool time_report;
    };
    const Case cases[] = {
        {"finished", R"({"taskId":"T","taskState":"3","taskResult":["a","b"],"errCode":0,"errInfo":""})", true, "3", 0,
         true},
        {"no errInfo", R"({"taskId":"T","taskState":"3","taskResult":["a","b"],"errCode":0})", false, "", 0, false},
        {"numeric state", R"({"taskId":"T","taskState":3,"taskResult":[],"errCode":0,"errInfo":""})", true, "", 0,
         false},
        {"negative code", R"({"taskId":"T","taskState":"4","taskResult":[],"errCode":-1,"errInfo":"x"})", true, "4",
         18446744073709551615ull, false},
        // A code that is not an int is read as every reply's code is: digits or a whole number
        // give that number, and anything else cannot mean success.
        {"code as text", R"({"taskId":"T","taskState":"3","taskResult":[],"errCode":"7","errInfo":""})", true, "3", 7,
         true},
        {"zero as text", R"({"taskId":"T","taskState":"3","taskResult":[],"errCode":"0","errInfo":""})", true, "3", 0,
         true},
        {"negative code as text", R"({"taskId":"T","taskState":"4","taskResult":[],"errCode":"-1","errInfo":""})", true,
         "4", 3, false},
        {"code with a fraction", R"({"taskId":"T","taskState":"3","taskResult":[],"errCode":7.0,"errInfo":""})", true,
         "3", 7, true},
        {"zero with a fraction", R"({"taskId":"T","taskState":"3","taskResult":[],"errCode":0.0,"errInfo":""})", true,
         "3", 0, true},
        {"negative code with a fraction",
         R"({"taskId":"T","taskState":"4","taskResult":[],"errCode":-1.0,"errInfo":""})", true, "4", 3, false},
        {"code not whole", R"({"taskId":"T","taskState":"3","taskResult":[],"errCode":7.5,"errInfo":""})", true, "3", 3,
         true},
        {"code beyond int", R"({"taskId":"T","taskState":"3","taskResult":[],"errCode":2147483648,"errInfo":""})", true,
         "3", 2147483648u, true},
        {"code beyond 32 bits", R"({"taskId":"T","taskState":"3","taskResult":[],"errCode":4294967296,"errInfo":""})",
         true, "3", 3, true},
        {"null code", R"({"taskId":"T","taskState":"3","taskResult":[],"errCode":null,"errInfo":""})", true, "3", 3,
         true},
        {"not JSON", "oops", false, "", 0, false},
    };
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().configure(http_reply_rule("/task/realQuantum/query", c.reply));

        QTarnisOS::TarnisTaskQueryResult record;
        record.task_state = "untouched";
        StdoutCapture out;
        const bool ok =
            machine.query_task_state_execute(url() + "/task/realQuantum/query", R"({"taskId":"T"})", record);
        const std::string printed = out.text();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(record.task_state, c.ok ? c.state : "untouched");
        EXPECT_EQ(record.err_code, c.code);
        EXPECT_EQ(printed.find("get time info") != std::string::npos, c.time_report);
        if (std::string(c.name) == "finished") {
            EXPECT_EQ(printed, "------------------- get time info ---------------------------\n");
            EXPECT_EQ(record.task_result_list, (std::vector<std::string>{"a", "b"}));
        }
    }
}

TEST_F(MachineQuery, compiled_program) {
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), false));
    const std::string task_id = submit(machine);

    std::string prog;
    bool without = false;
    ASSERT_TRUE(machine.execute_query_compile_prog(task_id, prog, without));
    EXPECT_EQ(prog, kOneQubitProgram);
    without = true;
    ASSERT_TRUE(machine.execute_query_compile_prog(task_id, prog, without));
    EXPECT_EQ(prog, std::string(kOneQubitProgram) + "// without compensation\n");
    const auto reqs = requests(service());
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, "/management/query/taskinfo");
    const auto body = parse(reqs[0].body);
    EXPECT_EQ(text_of(body, "taskid"), task_id);
    EXPECT_FALSE(text_of(body, "token").empty());

    // The code travels as text here; a numeric 0 is not the service's success.
    service().configure(R"({"taskinfo_errCode":0})");
    StdoutCapture out;
    const bool ok = machine.execute_query_compile_prog(task_id, prog, without);
    EXPECT_NE(out.text().find("errCode: \nerrInfo: \n"), std::string::npos);
    EXPECT_FALSE(ok);
}

TEST_F(MachineQuery, compiled_program_replies) {
    struct Case {
        const char* name;
        const char* reply;
        bool ok;
        const char* printed;
    };
    const Case cases[] = {
        {"no code", R"({"compile_output_prog":"C","without_compensate_prog":"W"})", true, ""},
        {"empty program", R"({"errCode":"0","compile_output_prog":"","without_compensate_prog":"W"})", false,
         "taskinfo does not have without_compensate_prog or compile_output_prog!!!\n"},
        {"missing program", R"({"errCode":"0","compile_output_prog":"C"})", false, ""},
        {"failure", R"({"errCode":"7","errInfo":"bad"})", false, "errCode: 7\nerrInfo: bad\n"},
    };
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service().configure(http_reply_rule("/management/query/taskinfo", c.reply));
        std::string prog;
        bool without = false;
        StdoutCapture out;
        const bool ok = machine.execute_query_compile_prog("T", prog, without);
        EXPECT_EQ(out.text(), c.printed);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(prog, c.ok ? "C" : c.reply);  // a refused reply is left as received
    }
}

TEST_F(MachineQuery, gives_up_after_eleven_posts) {
    service().configure(R"({"http":{"*":{"refuse":true}}})");
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), false));
    std::string prog;
    bool without = false;
    EXPECT_FALSE(machine.execute_query_compile_prog("T", prog, without));
    EXPECT_FALSE(prog.empty());  // libcurl's text for the failure
    std::string reply;
    EXPECT_FALSE(machine.query_task_state_execute(url() + "/task/realQuantum/query", R"({"taskId":"T"})", reply));
    EXPECT_EQ(requests(service()).size(), 22u);
}

class MachinePost : public ServiceTest {};

// Request bodies above 1 MiB go out bzip2-packed, one byte less goes out plain; packed replies
// come back unpacked.
TEST_F(MachinePost, bzip2_at_the_one_mebibyte_boundary) {
    QTarnisMachineImp machine;
    ASSERT_TRUE(machine.init(url(), false));
    const std::string head = R"({"pad":")";
    const std::string tail = R"(","TarnisOSMachineFlag":true})";
    for (std::size_t sent : {std::size_t{1048576}, std::size_t{1048577}}) {
        SCOPED_TRACE(sent);
        service().clear();
        const std::string pad(sent - head.size() - tail.size(), 'x');
        std::string reply;
        ASSERT_TRUE(machine.curl_post(url() + "/task/realQuantum/query", head + pad + R"("})", reply));
        const auto reqs = requests(service());
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].bzip2, sent > 1048576);
        EXPECT_EQ(reqs[0].body.size(), sent);
        EXPECT_TRUE(reqs[0].body == head + pad + tail);
    }

    // A whole synchronous run with packed replies and a packed request.
    service().reset();
    service().configure(R"({"http":{"*":{"bzip2":true}},"tcp":{"listener":false}})");
    CalcConfig config;
    config.ir_texts = {kOneQubitProgram, kBellProgram};
    config.task_describe = std::string(1100000, 'd');
    std::vector<std::map<std::string, double>> result;
    const auto code = machine.execute_measure_task_vec(config, result);
    const auto reqs = requests(service());
    ASSERT_FALSE(reqs.empty());
    EXPECT_TRUE(reqs[0].bzip2);
    EXPECT_GT(reqs[0].body.size(), 1048576u);
    EXPECT_EQ(code, ErrorCode::NO_ERROR_FOUND);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_DOUBLE_EQ(result[0].at("0"), 0.5);
    EXPECT_DOUBLE_EQ(result[1].at("11"), 0.5);
}
