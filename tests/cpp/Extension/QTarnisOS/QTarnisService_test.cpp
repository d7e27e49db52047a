// The service object's construction, re-configuration, login and log switch, end to end against
// the local Tarnis service.

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "QTarnisServiceFixture.h"
#include "StdoutCapture.h"

using namespace service_test;
using QTarnisOS::ErrorCode;
using QTarnisOS::TarnisTaskQueryResult;
using Zelqor3::QTarnisService;

namespace {

// A system information file in a fresh temporary directory, removed with the object.
class SysinfoFile {
public:
    // mkdtemp writes over the XXXXXX in place, so the template must be a writable array; a fresh
    // directory keeps parallel runs from sharing a path, and a null return throws before any
    // member is set.
    explicit SysinfoFile(const std::string& content) {
        char dir[] = "/tmp/tarnis_sysinfo_XXXXXX";
        if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_dir = dir;
        m_path = m_dir + "/sysinfo";
        // Binary mode keeps tabs and newlines byte for byte; the temporary stream closes at the
        // end of this statement, so the file is complete before the constructor returns.
        std::ofstream(m_path, std::ios::binary) << content;
    }
    // The file goes first because rmdir only removes an empty directory; a failure of either call
    // is ignored.
    ~SysinfoFile() {
        std::remove(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    const std::string& path() const { return m_path; }
    // Reads the whole file back, so a test can check the service left its bytes unchanged.
    std::string content() const {
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::string m_dir;
    std::string m_path;
};

// Groups the tests below under one suite name on top of ServiceTest.
class ServiceConstruction : public ServiceTest {};

// Base64 as HTTP basic authentication writes the user name and password.
std::string base64(const std::string& text) {
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each pass packs up to three bytes into a 24-bit group, zero-filled on the right, and emits
    // one digit per six bits; k <= n emits n+1 digits and pads with '=', so two bytes give three
    // digits and one '=', and one byte gives two digits and two '='.
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, text.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // The unsigned char cast keeps bytes above 127 from sign-extending into the group.
            group = (group << 8) | (k < n ? static_cast<unsigned char>(text[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

}  // namespace

// Both constructor forms run against a local service that demands the token "tok-fixed"; each case
// checks the exact login body on its own path, then that the next task submit carries the token.
TEST_F(ServiceConstruction, logs_in_with_either_credential_and_keeps_the_token) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QTarnisService>(const std::string&)> make;
        const char* login_path;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"user name and password",
         [](const std::string& url) { return std::make_unique<QTarnisService>(url, false, "alice", "pw-1"); },
         "/management/login", R"({"username":"alice","password":"pw-1","TarnisOSMachineFlag":true})"},
        {"api key", [](const std::string& url) { return std::make_unique<QTarnisService>(url, false, "key-1"); },
         "/management/tarnisosmachinelogin", R"({"apiKey":"key-1","TarnisOSMachineFlag":true})"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Clearing before each case leaves the body lists with only this case's requests, so the
        // login path must hold exactly one body.
        local().reset();
        local().configure(R"({"token":"tok-fixed","require_token":true})");
        auto service = test.make(local().url());
        EXPECT_EQ(bodies_to(test.login_path), std::vector<std::string>{test.body});

        // The token reaches the next task body, and the service (which checks it) takes the task.
        const auto result = service->run(bell_prog());
        // The even split over "00" and "11" only comes back if the service accepted the token it
        // required.
        EXPECT_EQ(result, (Zelqor3::ProbMap{{"00", 0.5}, {"11", 0.5}}));
        const auto submit = only_body_to("/task/realQuantum/run");
        EXPECT_STREQ(submit["token"].GetString(), "tok-fixed");
    }
}

TEST_F(ServiceConstruction, refused_login_leaves_a_usable_object_that_is_not_logged_in) {
    // The login reply carries code 12, which construction logs instead of throwing.
    local().configure(R"({"login_errCode":12,"login_errInfo":"bad user"})");
    FdCapture out(STDOUT_FILENO);
    auto service = connect(true);
    const std::string log = out.text();
    EXPECT_NE(log.find("Catch unknow exceptionlogin tarnis error,please check the parms,error code:12"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("***************** on QTarnisService::init ok ****************"), std::string::npos);

    // With no token the query fails before any request: UNDEFINED_ERROR, a "not logged in" text,
    // and nothing recorded on the query path.
    TarnisTaskQueryResult record;
    EXPECT_FALSE(service->query_task_state_vec("any-task", record));
    EXPECT_EQ(record.err_code, static_cast<std::uint64_t>(ErrorCode::UNDEFINED_ERROR));
    EXPECT_NE(record.err_info.find("not logged in"), std::string::npos);
    EXPECT_TRUE(bodies_to("/task/realQuantum/query").empty());
}

// Each login method returns its outcome as a bool; once the local service accepts only the key
// "right", the key "wrong" returns false.
TEST_F(ServiceConstruction, login_methods_report_the_outcome) {
    auto service = connect();
    EXPECT_TRUE(service->login_tarnis("u", "p"));
    EXPECT_TRUE(service->login_tarnis_with_api_key("k"));
    local().configure(R"({"credentials":{"apiKey":"right"}})");
    EXPECT_FALSE(service->login_tarnis_with_api_key("wrong"));
}

// "port" is no number; construction catches that, logs it and still finishes, so the object stays
// usable.
TEST_F(ServiceConstruction, unreadable_port_is_logged_and_construction_goes_on) {
    FdCapture out(STDOUT_FILENO);
    QTarnisService service("http://127.0.0.1:port", true, "u", "p");
    const std::string log = out.text();
    EXPECT_NE(log.find("Catch unknow exception"), std::string::npos) << log;
    EXPECT_NE(log.find("***************** on QTarnisService::init ok ****************"), std::string::npos);
    EXPECT_EQ(service.output_version(), "Version: 1.0");
}

// The file starts with a space and a tab, then the URL, then more words; only the first word is
// taken, and it overrides the URL on port 1, where nothing listens.
TEST_F(ServiceConstruction, first_word_of_the_sysinfo_file_replaces_the_url) {
    SysinfoFile file("  \t" + local().url() + "  second-word\nthird\n");
    chmod(file.path().c_str(), 0444);  // read access is all the client needs
    QTarnisService::set_sysinfo_path(file.path());

    QTarnisService service("http://127.0.0.1:1", false, "u", "p");
    EXPECT_EQ(bodies_to("/management/login").size(), 1u);
    EXPECT_EQ(service.run(x_prog()), (Zelqor3::ProbMap{{"1", 1.0}}));
    // The file keeps its exact bytes after the service has read it.
    EXPECT_EQ(file.content(), "  \t" + local().url() + "  second-word\nthird\n");

    // init_config hands the word back to its caller and drops the login.
    std::string url = "http://127.0.0.1:1";
    // init_config writes the file's word back into the caller's url and leaves the object with no
    // token.
    service.init_config(url, false);
    EXPECT_EQ(url, local().url());
    TarnisTaskQueryResult record;
    EXPECT_FALSE(service.query_task_state_vec("t", record));
    EXPECT_NE(record.err_info.find("not logged in"), std::string::npos);
}

// The path comes from a non-empty setter value first, then TARNIS_SYSINFO_PATH, then the fixed
// default; an empty setter value counts as unset.
TEST_F(ServiceConstruction, sysinfo_path_comes_from_setter_environment_or_default) {
    QTarnisService::set_sysinfo_path("");
    unsetenv("TARNIS_SYSINFO_PATH");
    EXPECT_EQ(QTarnisService::sysinfo_path(), "/etc/statetab.d/sysinfo");
    setenv("TARNIS_SYSINFO_PATH", "/tmp/from-env", 1);
    EXPECT_EQ(QTarnisService::sysinfo_path(), "/tmp/from-env");
    QTarnisService::set_sysinfo_path("/tmp/from-setter");
    EXPECT_EQ(QTarnisService::sysinfo_path(), "/tmp/from-setter");
    // Clearing the variable again keeps later tests from inheriting it.
    unsetenv("TARNIS_SYSINFO_PATH");
}

// The warning appears only when a file was read and gave no word; with no file at all it is left
// out, and in every case the backend still starts and returns 0.
TEST_F(ServiceConstruction, empty_url_warning_only_when_the_file_was_read) {
    struct Case {
        const char* name;
        bool with_file;
        const char* content;
        bool warns;
    };
    const std::vector<Case> cases = {
        {"empty file", true, "", true},
        {"white space only", true, " \n\t \n", true},
        {"no file", false, "", false},
    };
    const std::string warning = "Warn: No Permission with Tarnis, try run local.";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::unique_ptr<SysinfoFile> file;
        if (test.with_file) {
            file = std::make_unique<SysinfoFile>(test.content);
            QTarnisService::set_sysinfo_path(file->path());
        } else {
            QTarnisService::set_sysinfo_path("/nonexistent/tarnis-test/sysinfo");
        }
        FdCapture out(STDOUT_FILENO);
        std::string url;
        // The url is empty in every case, so any address could only come from the file.
        QTarnisService service(url, true, "key");
        const std::string log = out.text();
        EXPECT_EQ(log.find(warning) != std::string::npos, test.warns) << log;
        EXPECT_NE(log.find("m_tarnis_backend init return 0"), std::string::npos) << log;
        EXPECT_NE(log.find("***************** QTarnisService::init ok ****************"), std::string::npos);
    }
}

// The log switch is one setting for the whole process: the second connect(false) silences the
// first object, and the second object's init_config with true turns it back on for both.
TEST_F(ServiceConstruction, the_latest_construction_sets_the_log_switch_for_the_process) {
    auto first = connect(true);
    auto second = connect(false);
    FdCapture out(STDOUT_FILENO);
    TarnisTaskQueryResult record;
    first->query_task_state_vec("", record);
    first->async_run(x_prog());
    // Both calls would log while the switch is on, yet nothing is printed here.
    EXPECT_EQ(out.text(), "");

    std::string url = local().url();
    second->init_config(url, true);
    // A new capture so only output after the re-configuration is checked.
    FdCapture again(STDOUT_FILENO);
    first->query_task_state_vec("", record);
    EXPECT_NE(again.text().find("task id is empty"), std::string::npos);
}

// Success and failure paths all run with the log on; the three secrets must not appear in stdout
// or stderr.
TEST_F(ServiceConstruction, secrets_never_reach_the_log_or_printed_text) {
    const std::string password = "pw-SECRET-6f1";
    const std::string api_key = "key-SECRET-93a";
    const std::string token = "tok-SECRET-d27";
    local().configure(R"({"token":")" + token + R"("})");
    FdCapture out(STDOUT_FILENO);
    FdCapture err(STDERR_FILENO);
    {
        QTarnisService by_user(local().url(), true, "alice", password);
        QTarnisService by_key(local().url(), true, api_key);
        by_key.run(bell_prog());
        const std::string task = by_key.async_run(bell_prog());
        std::vector<Zelqor3::ProbMap> probabilities;
        ErrorCode code;
        std::string text;
        by_key.get_measure_result(task, probabilities, code, text);
        std::string path = "/nonexistent/tarnis-test/";
        TarnisTaskQueryResult record;
        by_key.query_result(task, record, true, path);
        by_key.get_token(R"({"errCode":0,"token":")" + token + R"("})");

        // Failures print and log more; none of it may carry a secret either.
        local().configure(R"({"login_errCode":5,"task_errCode":7,"task_errInfo":"boom"})");
        by_user.login_tarnis("alice", password);
        by_key.login_tarnis_with_api_key(api_key);
        by_key.run(bell_prog());
        by_key.get_token(R"({"errCode":3,"token":")" + token + R"(","password":")" + password + R"("})");
    }
    const std::string printed = out.text() + err.text();
    // Without the log on, an empty output would pass the secret checks without proving anything.
    EXPECT_NE(printed.find("execute_login_tarnis"), std::string::npos) << "the log was off";
    for (const auto& secret : {password, api_key, token}) {
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret;
    }
}

// A user name and password in the URL are sent as they are (HTTP basic authentication), but every
// log line shows the URL with them hidden, failures included.
TEST_F(ServiceConstruction, credentials_in_the_url_are_sent_but_never_logged) {
    const std::string password = "pw-SECRET-url";
    const std::string url = "http://alice:" + password + "@127.0.0.1:" + std::to_string(local().http_port());
    const std::string shown = "http://***@127.0.0.1:" + std::to_string(local().http_port());
    // The first api-key login request fails, so a failure log line with the URL is among those
    // checked.
    local().configure(R"({"http":{"/management/tarnisosmachinelogin":{"fail_first":1}}})");
    FdCapture out(STDOUT_FILENO);
    FdCapture err(STDERR_FILENO);
    Zelqor3::ProbMap result;
    {
        QTarnisService service(url, true, "key");
        result = service.run(bell_prog());
        std::string again = url;
        // A second configuration with the same URL prints the address lines again.
        service.init_config(again, true);
    }
    const std::string printed = out.text() + err.text();
    EXPECT_EQ(result, kBell);
    EXPECT_EQ(printed.find(password), std::string::npos) << printed;
    EXPECT_EQ(printed.find("alice"), std::string::npos) << printed;
    // Each kind of address line shows the URL with the user name and password replaced by "***";
    // the TCP line carries only host and port.
    EXPECT_NE(printed.find("Tarnis url: " + shown + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("tarnis addr:" + shown + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(", url:" + shown + "/management/tarnisosmachinelogin\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("tarnis tcp addr:127.0.0.1 " + std::to_string(local().http_port()) + "\n"),
              std::string::npos)
        << printed;

    // What is sent is unchanged: the service gets the credentials, and the result comes back on
    // the result channel of the host.
    const auto all = requests();
    ASSERT_GT(all.Size(), 0u);
    // Every recorded request must carry an Authorization header built from the URL's user name and
    // password.
    for (const auto& request : all.GetArray()) {
        std::string authorization;
        for (const auto& header : request["headers"].GetArray()) {
            if (std::string(header[0].GetString()) == "Authorization") authorization = header[1].GetString();
        }
        EXPECT_EQ(authorization, "Basic " + base64("alice:" + password)) << request["path"].GetString();
    }
    EXPECT_EQ(parse(local().frames_json("direction=in&type=4", 1)).Size(), 1u);
}

// The class is split over several sources, yet every line it logs names QTarnisService.cpp, at the
// level each failure is logged with.
TEST_F(ServiceConstruction, every_log_line_of_the_service_object_names_its_one_source) {
    // behaviour configures the local service, act provokes the log line, and level with text names
    // the line expected.
    struct Case {
        const char* name;
        const char* behaviour;
        std::function<void(QTarnisService&)> act;
        const char* level;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"construction", "{}", [](QTarnisService&) {}, "INFO",
         "***************** On QTarnisService::init Version: 1.0"},
        {"refused login", R"({"login_errCode":12})", [](QTarnisService&) {}, "INFO",
         "Catch unknow exceptionlogin tarnis error,please check the parms,error code:12"},
        {"single run of a failing task", R"({"task_errCode":7,"task_errInfo":"chip broke"})",
         [](QTarnisService& s) { s.run(bell_prog()); }, "INFO", "Catch exceptiontask execute error!"},
        {"expectation without a value", R"({"task_errCode":7,"task_errInfo":"chip broke"})",
         [](QTarnisService& s) { s.real_chip_expectation(bell_prog(), "Z0"); }, "INFO",
         "Catch unknow exceptiontask execute error!"},
        {"configuration form of async_run", "{}",
         [](QTarnisService& s) { s.async_run(std::vector<Zelqor3::QProg>{broken_prog()}, R"({"ChipID":72})"); },
         "ERROR", "Catch unknow exception"},
        {"getter of a failed task", R"({"task_errCode":7,"task_errInfo":"chip broke"})",
         [](QTarnisService& s) {
             std::vector<Zelqor3::ProbMap> value;
             ErrorCode code;
             std::string text;
             s.get_measure_result(s.async_run(bell_prog()), value, code, text);
         },
         "INFO", "Task failed!, errInfo: chip broke"},
        {"result file in a missing folder", "{}",
         [](QTarnisService& s) {
             TarnisTaskQueryResult record;
             std::string path = "/nonexistent/tarnis-test";
             s.query_result(s.async_run(bell_prog()), record, true, path);
         },
         "ERROR", "Can't open this file: /nonexistent/tarnis-test/"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        local().reset();
        local().configure(test.behaviour);
        FdCapture out(STDOUT_FILENO);
        FdCapture err(STDERR_FILENO);
        auto service = connect(true);
        test.act(*service);
        const std::string log = out.text();
        // stderr is captured so it stays out of the checked text; its content is not examined.
        err.text();
        // has_log_line must find level, source name and text together on one line.
        EXPECT_TRUE(has_log_line(log, test.level, "QTarnisService.cpp", test.text)) << log;
        EXPECT_EQ(log.find("QTarnisServiceSubmit.cpp"), std::string::npos) << log;
        EXPECT_EQ(log.find("QTarnisServiceResults.cpp"), std::string::npos) << log;
    }
}

TEST_F(ServiceConstruction, output_version_whatever_the_state) {
    // The version text is fixed on the class and comes back the same even for an object whose URL
    // is empty.
    QTarnisService never_initialised("", false, "key");
    EXPECT_EQ(never_initialised.output_version(), "Version: 1.0");
    EXPECT_EQ(QTarnisService::version_string, "Version: 1.0");
}
