#include "QTarnisOS/TCPClient.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FdCapture.h"
#include "LocalTarnisService.h"
#include "QTarnisOS/RapidJson.h"
#include "QTarnisOS/ServiceLog.h"
#include "QTarnisOS/ServiceTimings.h"
#include "StdoutCapture.h"

using namespace std::chrono_literals;
using QTarnisOS::service_timings;
using Zelqor3::TCPClient;

namespace {

struct Frame {
    std::string direction;
    int type = 0;
    std::string body;
};

class TcpChannel : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = service_timings();
        service_timings().heart_beat_interval = 100ms;
        service_timings().tcp_receive_timeout = 100ms;
    }
    void TearDown() override {
        service_timings() = m_saved;
        QTarnisOS::set_stop_check(nullptr);
    }

    // A measurement task the service knows, so that its result message is real.
    std::string submit_task() {
        const auto reply = service.http("POST", "/task/realQuantum/run",
                                        R"({"QProg":["QINIT 2\nCREG 2\nH q[0]\nCNOT q[0],q[1]\n)"
                                        R"(MEASURE q[0],c[0]\nMEASURE q[1],c[1]\n"]})");
        rapidjson::Document d;
        d.Parse(reply.body.c_str());
        return d.IsObject() && d.HasMember("taskId") ? d["taskId"].GetString() : "";
    }

    // Waits until the service has seen the task's connection close, so that its record of the
    // frames is complete.
    void settle(const std::string& task) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            rapidjson::Document d;
            d.Parse(service.connections_json().c_str());
            for (const auto& e : d.GetArray()) {
                if (std::string(e["event"].GetString()) == "close" && e.HasMember("task_id") &&
                    e["task_id"].IsString() && task == e["task_id"].GetString())
                    return;
            }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "the service never saw the connection of " << task << " close";
    }

    std::vector<Frame> frames() {
        rapidjson::Document d;
        d.Parse(service.frames_json().c_str());
        std::vector<Frame> out;
        for (const auto& f : d.GetArray())
            out.push_back({f["direction"].GetString(), f["type"].GetInt(), f["body"].GetString()});
        return out;
    }

    int count(const std::vector<Frame>& fs, const char* direction, int type, const std::string& body) {
        int n = 0;
        for (const auto& f : fs) n += f.direction == direction && f.type == type && f.body == body;
        return n;
    }

    tarnis_test::LocalTarnisService service;

private:
    QTarnisOS::ServiceTimings m_saved;
};

}  // namespace

TEST_F(TcpChannel, result_arrives_after_status_and_is_acknowledged) {
    const std::string task = submit_task();
    ASSERT_FALSE(task.empty());
    service.configure(R"({"tcp":{"status":["1","2"]}})");

    TCPClient client;
    ASSERT_TRUE(client.init("127.0.0.1", static_cast<std::uint16_t>(service.http_port() + 1), task));
    EXPECT_EQ(client.send_data(task, TCPMsg::TcpMsgType::heart_beat), static_cast<long>(task.size() + 16));
    client.start_heart();
    std::string result;
    ASSERT_TRUE(client.wait_recv_task_result(result, task));
    client.stop();
    client.close_socket();
    settle(task);

    EXPECT_EQ(client.last_status(), "2");
    rapidjson::Document d;
    d.Parse(result.c_str());
    ASSERT_TRUE(d.IsObject()) << result;
    EXPECT_STREQ(d["taskId"].GetString(), task.c_str());
    EXPECT_EQ(d["errCode"].GetInt(), 0);

    const auto fs = frames();
    EXPECT_GE(count(fs, "in", 3, task), 1);
    EXPECT_EQ(count(fs, "in", 4, task), 1);  // one acknowledgement

    // Every frame the client sent, as the service read it off the wire: magic, zero reserved
    // field, the trailer repeating the length, nothing before or after.
    rapidjson::Document sent;
    sent.Parse(service.frames_json("direction=in").c_str());
    ASSERT_TRUE(sent.IsArray());
    ASSERT_GE(sent.Size(), 2u);
    for (const auto& f : sent.GetArray()) {
        EXPECT_TRUE(f["magic_ok"].GetBool());
        EXPECT_EQ(f["reserved"].GetInt(), 0);
        EXPECT_TRUE(f["trailer_ok"].GetBool());
        EXPECT_EQ(f["length"].GetUint(), task.size());
        EXPECT_EQ(f["size"].GetUint(), task.size() + 16);
    }
    for (const auto& f : fs) {
        if (f.direction == "out" && f.type == 2) {
            EXPECT_EQ(f.body, result);
        }
    }
}

// The whole exchange through the direct receive, with the service misbehaving in one way each.
TEST_F(TcpChannel, direct_receive_table) {
    struct Case {
        const char* name;
        std::string tcp;  // behaviour of the channel
        bool ok;
        int acks;  // acknowledgements the service must see
    };
    const std::vector<Case> cases = {
        {"normal", "{}", true, 1},
        {"header in pieces of 5, 5 and 6", R"({"split_header":true})", true, 1},
        {"failure status does not end the wait", R"({"status":["2","4","35","2"]})", true, 1},
        {"only after three heart beats", R"({"wait_heartbeats":3})", true, 1},
        {"status that is not a number", R"({"status":["two"]})", false, 0},
        {"frame type 5", R"({"result_type":5})", false, 0},
        {"frame type 3 from the service", R"({"result_type":3})", false, 0},
        {"empty result body", R"({"empty_body":true})", false, 0},
        {"result for another task", R"({"wrong_task_id":true})", false, 0},
        {"bad trailer, then the good frame", R"({"bad_trailer":true,"then_good":true})", true, 1},
        {"bad trailer, then the peer closes", R"({"bad_trailer":true,"hold":0.5})", false, 0},
        // With the service holding the connection for a minute, only the length check ends these.
        {"length that wraps in 32 bits", R"({"huge_length":4294967288})", false, 0},
        {"frame one byte over the receive room", R"({"huge_length":536870896})", false, 0},
        {"peer closes at the first heart beat", R"({"mode":"early_close"})", false, 0},
        {"peer silent, then closes", R"({"mode":"silence","hold":0.5})", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        const std::string task = submit_task();
        ASSERT_FALSE(task.empty());
        service.configure(R"({"tcp":)" + c.tcp + "}");
        std::string result;
        EXPECT_EQ(Zelqor3::tcp_recv_task_result("127.0.0.1", service.http_port(), task, result), c.ok);
        settle(task);
        const auto fs = frames();
        EXPECT_EQ(count(fs, "in", 4, task), c.acks);
        if (c.ok) {
            // Exactly the good result frame's body: a damaged frame before it is not part of it.
            int results = 0;
            for (const auto& f : fs) results += f.direction == "out" && f.type == 2 && f.body == result;
            EXPECT_GE(results, 1);
            rapidjson::Document d;
            d.Parse(result.c_str());
            EXPECT_TRUE(d.IsObject()) << result;
        }
    }
}

TEST_F(TcpChannel, heart_beats_keep_their_cadence_until_the_result) {
    const std::string task = submit_task();
    service.configure(R"({"tcp":{"wait_heartbeats":4}})");
    std::string result;
    ASSERT_TRUE(Zelqor3::tcp_recv_task_result("127.0.0.1", service.http_port(), task, result));
    settle(task);
    // The first beat from the caller, then one from the heart thread at once and one per interval.
    EXPECT_GE(count(frames(), "in", 3, task), 4);

    // The service's own clock: after the heart thread's first beat, the beats keep a pause between
    // them (half the interval leaves room for the service's own scheduling).
    rapidjson::Document beats;
    beats.Parse(service.frames_json("direction=in&type=3").c_str());
    ASSERT_TRUE(beats.IsArray());
    ASSERT_GE(beats.Size(), 4u);
    for (rapidjson::SizeType i = 2; i < beats.Size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(beats[i]["time"].GetDouble() - beats[i - 1]["time"].GetDouble(), 0.05);
    }
}

TEST_F(TcpChannel, channel_that_cannot_be_opened) {
    struct Case {
        const char* name;
        std::string host;
        bool close_listener;
        bool port_65535;
    };
    const std::vector<Case> cases = {
        {"nothing listens", "127.0.0.1", true, false},
        {"host name instead of an address", "localhost", false, false},
        {"HTTP port 65535 gives channel port 0", "127.0.0.1", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        if (c.close_listener) service.configure(R"({"tcp":{"listener":false}})");
        const std::uint16_t http_port = c.port_65535 ? 65535 : service.http_port();
        TCPClient client;
        EXPECT_FALSE(client.init(c.host.c_str(), static_cast<std::uint16_t>(http_port + 1), "t"));
        std::string result;
        EXPECT_FALSE(Zelqor3::tcp_recv_task_result(c.host, http_port, "t", result));
        EXPECT_EQ(result, "");
    }
}

TEST_F(TcpChannel, stop_check_abandons_the_wait) {
    const std::string task = submit_task();
    service.configure(R"({"tcp":{"mode":"silence"}})");
    service_timings().tcp_receive_timeout = 3000ms;
    int calls = 0;
    QTarnisOS::set_stop_check([&] { return ++calls > 5; });
    std::string result;
    EXPECT_THROW(Zelqor3::tcp_recv_task_result("127.0.0.1", service.http_port(), task, result),
                 QTarnisOS::WaitInterrupted);
    QTarnisOS::set_stop_check(nullptr);
    EXPECT_EQ(result, "");
}

// Stopping must not wait out the heart thread's pause, however long the interval.
TEST_F(TcpChannel, stop_ends_the_heart_thread_at_once) {
    service.configure(R"({"tcp":{"mode":"silence"}})");
    service_timings().heart_beat_interval = 600s;
    TCPClient client;
    ASSERT_TRUE(client.init("127.0.0.1", static_cast<std::uint16_t>(service.http_port() + 1), "t"));
    client.send_data("t", TCPMsg::TcpMsgType::heart_beat);
    client.start_heart();
    const auto start = std::chrono::steady_clock::now();
    client.stop();
    client.stop();  // a second stop is harmless
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);

    TCPClient never_started;
    never_started.stop();
    never_started.stop();
}

// Failure states are reported while the wait goes on; a result for another task is named.
TEST_F(TcpChannel, failure_status_and_wrong_task_are_logged) {
    QTarnisOS::get_log_switch() = true;
    const std::string task = submit_task();
    service.configure(R"({"tcp":{"status":["4"]}})");
    std::string result;
    FdCapture out(STDOUT_FILENO);
    EXPECT_TRUE(Zelqor3::tcp_recv_task_result("127.0.0.1", service.http_port(), task, result));
    service.configure(R"({"tcp":{"status":[],"wrong_task_id":true}})");
    EXPECT_FALSE(Zelqor3::tcp_recv_task_result("127.0.0.1", service.http_port(), task, result));
    const std::string log = out.text();
    QTarnisOS::get_log_switch() = false;
    EXPECT_NE(log.find("TCPClient.cpp "), std::string::npos) << log;
    EXPECT_NE(log.find(": Error: the status for task " + task + " is 4"), std::string::npos) << log;
    EXPECT_NE(log.find(": Wrong taskId: other-" + task), std::string::npos) << log;
}

// What the direct receive logs on each road, with the level of each line.
TEST_F(TcpChannel, log_lines_of_the_exchange) {
    struct Line {
        const char* level;
        std::string text;  // "<task>" stands for the task id
    };
    struct Case {
        const char* name;
        std::string tcp;
        std::vector<Line> lines;
    };
    const std::vector<Case> cases = {
        {"status then result after the second beat",
         R"({"status":["2"],"wait_heartbeats":2})",
         {{"INFO", "recv_msg:"},
          {"INFO", "On heart for task: <task>"},
          {"INFO", "tcp recv status: 2, for task:<task>"},
          {"INFO", " tmp recv result size:"},
          {"INFO", "recv result-msg for task: <task>"},
          {"INFO", "On heart-thread exit."},
          {"INFO", "On close socket : "}}},
        {"peer closes at the first heart beat",
         R"({"mode":"early_close"})",
         {{"WARNING", "Warn: recv on error_num: "},
          {"INFO", "tmp recv 0 B"},
          {"ERROR", "Error: On recv failed: "},
          {"ERROR", "Error: Stop recv result !!!"}}},
        {"empty result body",
         R"({"empty_body":true})",
         {{"INFO", "tmp recv 0 B"}, {"ERROR", "Error: On recv failed: "}}},
        {"frame type 5", R"({"result_type":5})", {{"ERROR", "Error: Undef msg type:5"}}},
        {"status that is not a number",
         R"({"status":["two"]})",
         {{"ERROR", "Error: unknow error on recv task-result."}}},
        {"failure status", R"({"status":["35"]})", {{"ERROR", "Error: the status for task <task> is 35"}}},
    };
    QTarnisOS::get_log_switch() = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        const std::string task = submit_task();
        ASSERT_FALSE(task.empty());
        service.configure(R"({"tcp":)" + c.tcp + "}");
        std::string result;
        FdCapture out(STDOUT_FILENO);
        Zelqor3::tcp_recv_task_result("127.0.0.1", service.http_port(), task, result);
        const std::string log = out.text();
        for (const auto& line : c.lines) {
            std::string text = line.text;
            const auto at = text.find("<task>");
            if (at != std::string::npos) text.replace(at, 6, task);
            EXPECT_TRUE(has_log_line(log, line.level, "TCPClient.cpp", text)) << line.level << " " << text << "\n"
                                                                              << log;
        }
        settle(task);
    }
    QTarnisOS::get_log_switch() = false;
}
