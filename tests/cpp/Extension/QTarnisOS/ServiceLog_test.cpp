#include "QTarnisOS/ServiceLog.h"

#include "StdoutCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using QTarnisOS::get_log_switch;
using QTarnisOS::loggable_body;
using QTarnisOS::loggable_url;

TEST(service_log, line_format_per_level) {
    LogSwitchOn log;
    StdoutCapture out;
    const int line = __LINE__ + 1;
    TARNIS_LOG_INFO << "task id:" << 42;
    TARNIS_LOG_WARNING << "warn";
    TARNIS_LOG_ERROR << "bad " << std::string("thing");
    const std::string text = out.text();
    EXPECT_EQ(log_lines(text),
              "INFO ServiceLog_test.cpp: task id:42\n"
              "WARNING ServiceLog_test.cpp: warn\n"
              "ERROR ServiceLog_test.cpp: bad thing\n");
    EXPECT_NE(text.find(" INFO [default] ServiceLog_test.cpp " + std::to_string(line) + ": task id:42\n"),
              std::string::npos)
        << text;
}

TEST(service_log, switch_off_writes_and_evaluates_nothing) {
    const bool previous = get_log_switch().exchange(false);
    int evaluated = 0;
    StdoutCapture out;
    TARNIS_LOG_INFO << "hidden " << ++evaluated;
    if (evaluated == 0)
        TARNIS_LOG_ERROR << "dangling else must not bind here";
    else
        ADD_FAILURE() << "the macro swallowed the else branch";
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(evaluated, 0);
    get_log_switch().store(previous);
}

TEST(service_log, switch_is_one_process_wide_flag) {
    EXPECT_EQ(&get_log_switch(), &get_log_switch());
    const bool previous = get_log_switch().load();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([i] { get_log_switch().store(i % 2 == 0); });
    }
    for (auto& t : threads) {
        t.join();
    }
    get_log_switch().store(true);
    EXPECT_TRUE(get_log_switch().load());
    get_log_switch().store(previous);
}

// Bodies and replies are logged without anything that lets someone else act as the user.
TEST(service_log, loggable_body_drops_secrets) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {R"({"TarnisOSMachineFlag":true,"token":"s3cr3t","ChipID":"c","token":"s3cr3t"})",
         R"({"TarnisOSMachineFlag":true,"ChipID":"c"})"},
        {R"({"username":"u","password":"pw"})", R"({"username":"u"})"},
        {R"({"apiKey":"k"})", "{}"},
        {R"({"a":{"token":"t","b":[{"password":"p","c":1}]}})", R"({"a":{"b":[{"c":1}]}})"},
        {R"({"tokens":"visible","Token":"visible"})", R"({"tokens":"visible","Token":"visible"})"},
        {R"({"token":"t", "QProg" : ["A"] })", R"({"QProg":["A"]})"},
        {R"({"token":"s3cr3t" broken)", "<text not shown: not JSON>"},
        {"[1,2]", "[1,2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(loggable_body(c.text), c.shown);
    }
}

TEST(service_log, loggable_url_hides_user_name_and_password) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"https://alice:secret@tarnis.example:8443", "https://***@tarnis.example:8443"},
        {"http://alice@127.0.0.1:80/base", "http://***@127.0.0.1:80/base"},
        {"http://alice:p@ss:w@rd@10.0.0.1:80", "http://***@10.0.0.1:80"},
        {"alice:secret@10.0.0.1:80", "***@10.0.0.1:80"},
        // An unencoded '/' in the password must not let its tail through.
        {"http://alice:pa/ss@10.0.0.1:80", "http://***@10.0.0.1:80"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/task?x=a@b", "http://127.0.0.1:8080/task?x=a@b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(loggable_url(c.url), c.shown);
    }
}
