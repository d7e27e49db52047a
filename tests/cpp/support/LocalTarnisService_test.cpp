/*
 * Tests LocalTarnisService, which runs a service in its own process with an HTTP port and a TCP
 * port one above it. It records each HTTP request and TCP frame it handles, changes its replies
 * when given JSON switches through configure(), and restores its defaults on reset(). The parse
 * and port_accepts helpers turn JSON replies into documents and check whether a loopback port
 * takes connections. The last test sends a heartbeat frame for a task started over HTTP, then
 * waits for the service's answering frame.
 */
#include "LocalTarnisService.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include "QTarnisOS/RapidJson.h"

using tarnis_test::LocalTarnisService;

namespace {

// A parse error is recorded as a non-fatal failure that shows the offending text, and the document
// is still returned so the test can go on.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document d;
    d.Parse(text.c_str());
    EXPECT_FALSE(d.HasParseError()) << text;
    return d;
}

// True only when a loopback connect succeeds. If socket() fails it returns -1, connect on that
// fails, and the answer is false. The socket is closed in both cases.
bool port_accepts(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

TEST(LocalTarnisService, starts_on_free_ports_and_records_what_it_is_sent) {
    LocalTarnisService service;
    EXPECT_EQ(service.url(), "http://127.0.0.1:" + std::to_string(service.http_port()));
    // Pins the port layout: the TCP listener always sits directly above the HTTP port.
    EXPECT_EQ(service.tcp_port(), service.http_port() + 1);
    EXPECT_TRUE(port_accepts(service.tcp_port()));

    auto reply = service.http("POST", "/management/login", R"({"username":"u","password":"p"})");
    ASSERT_EQ(reply.status, 200);
    auto login = parse(reply.body);
    EXPECT_EQ(login["errCode"].GetInt(), 0);
    EXPECT_GT(login["token"].GetStringLength(), 0u);

    // Reading url() and the ports sends no request, so the login is the only entry in the log. Its
    // body appears already parsed under "json".
    auto requests = parse(service.requests_json());
    ASSERT_TRUE(requests.IsArray());
    ASSERT_EQ(requests.Size(), 1u);
    EXPECT_STREQ(requests[0]["path"].GetString(), "/management/login");
    EXPECT_STREQ(requests[0]["json"]["username"].GetString(), "u");
}

TEST(LocalTarnisService, configure_changes_replies_and_reset_restores_them) {
    LocalTarnisService service;
    // Per-path override: the service answers with this status and this exact body instead of its
    // default login reply.
    service.configure(R"({"http":{"/management/login":{"status":500,"reply":"down"}}})");
    auto reply = service.http("POST", "/management/login", "{}");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "down");

    // Turning the listener off closes the TCP port, so a later connect is refused.
    service.configure(R"({"tcp":{"listener":false}})");
    EXPECT_FALSE(port_accepts(service.tcp_port()));

    // Unknown switches and text that is not JSON both throw instead of being ignored.
    EXPECT_THROW(service.configure(R"({"no_such_switch":1})"), std::runtime_error);
    EXPECT_THROW(service.configure("not json"), std::runtime_error);

    service.reset();
    EXPECT_EQ(service.http("POST", "/management/login", "{}").status, 200);
    EXPECT_TRUE(port_accepts(service.tcp_port()));
    // Only the login sent after reset() is logged, so reset() clears the request log as well as
    // the replies and the listener.
    EXPECT_EQ(parse(service.requests_json()).Size(), 1u);
}

TEST(LocalTarnisService, stop_leaves_no_process_and_no_listener) {
    pid_t pid = -1;
    std::uint16_t port = 0;
    {
        LocalTarnisService service;
        pid = service.pid();
        port = service.http_port();
        // Signal 0 sends nothing. It only checks that the process exists.
        ASSERT_EQ(::kill(pid, 0), 0);
    }
    // errno is cleared so that the ESRCH check reflects this kill() call alone.
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(port_accepts(port));
    EXPECT_FALSE(port_accepts(port + 1));
}

TEST(LocalTarnisService, two_services_run_side_by_side) {
    LocalTarnisService a;
    LocalTarnisService b;
    EXPECT_NE(a.http_port(), b.http_port());
    // The switch changes the login errCode of service a only. Service b keeps its default of 0.
    a.configure(R"({"login_errCode":7})");
    EXPECT_NE(a.http("POST", "/management/login", "{}").body.find("\"errCode\":7"), std::string::npos);
    EXPECT_NE(b.http("POST", "/management/login", "{}").body.find("\"errCode\":0"), std::string::npos);
}

TEST(LocalTarnisService, frames_of_a_task_are_recorded_and_can_be_awaited) {
    LocalTarnisService service;
    // Starting a task returns a taskId. The heartbeat below must carry that id.
    auto reply = service.http(
        "POST", "/task/realQuantum/run",
        R"({"QProg":["QINIT 2\nCREG 2\nH q[0]\nCNOT q[0],q[1]\nMEASURE q[0],c[0]\nMEASURE q[1],c[1]\n"],"TaskType":0})");
    const std::string task_id = parse(reply.body)["taskId"].GetString();

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(service.tcp_port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // heart beat: magic, type 3, reserved, length, task id, trailer
    std::string frame("\x2a\x2a\x2a\x3c\x03\x00\x00\x00", 8);
    // The length is copied from the uint32's own memory, so it goes out in this machine's byte
    // order. It appears twice, once before the body and once after it as the trailer.
    const std::uint32_t n = static_cast<std::uint32_t>(task_id.size());
    frame.append(reinterpret_cast<const char*>(&n), 4).append(task_id).append(reinterpret_cast<const char*>(&n), 4);
    ASSERT_EQ(::send(fd, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));

    // Waits until one outgoing frame of type 2 has been recorded. That frame is the service's
    // answer to the heartbeat, and its body is JSON naming the same task.
    auto out = parse(service.frames_json("direction=out&type=2", 1));
    ::close(fd);
    ASSERT_EQ(out.Size(), 1u);
    auto result = parse(out[0]["body"].GetString());
    EXPECT_STREQ(result["taskId"].GetString(), task_id.c_str());
    EXPECT_TRUE(out[0]["trailer_ok"].GetBool());
    // The incoming log holds just the heartbeat, with the raw task id as its body.
    auto in = parse(service.frames_json("direction=in"));
    ASSERT_EQ(in.Size(), 1u);
    EXPECT_EQ(in[0]["type"].GetInt(), 3);
    EXPECT_STREQ(in[0]["body"].GetString(), task_id.c_str());
    // nothing matches: the wait gives up after its time-out and returns what there is
    EXPECT_EQ(parse(service.frames_json("type=4", 1, 0.2)).Size(), 0u);
}
