/*
 * Tests `http_post` and `add_machine_flag`. Bodies are checked as JSON and get the flag member
 * added; bodies whose flagged size is over one mebibyte are sent bzip2-packed. Transfer failures
 * replace the reply with libcurl's error text. Timeouts come from the shared `service_timings()`,
 * and a stop check can abandon a wait. Peers are a closed port, a listener that never reads, a
 * forked HTTPS server with a self-signed certificate, and `LocalTarnisService`, which records each
 * request and follows per-path reply rules. `http_global_init` must run before any post and
 * `http_global_cleanup` after the last.
 */
#include "QTarnisOS/HttpPoster.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FdCapture.h"
#include "LocalTarnisService.h"
#include "QTarnisOS/RapidJson.h"
#include "QTarnisOS/ServiceLog.h"
#include "QTarnisOS/ServiceTimings.h"

using namespace QTarnisOS;
using namespace std::chrono_literals;

namespace {

// Pairs `http_global_init` with `http_global_cleanup` for the lifetime of one test.
struct GlobalCurl {
    GlobalCurl() { http_global_init(); }
    ~GlobalCurl() { http_global_cleanup(); }
};

// A port on which nothing listens.
int closed_port() {
    // Binding to port 0 makes the kernel choose a free port. Once the socket is closed, nothing
    // listens on the returned port.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);
    return ntohs(addr.sin_port);
}

}  // namespace

// The flag is appended as the last member of a top-level object and the JSON is written back
// without spaces. An existing flag is not detected, so it appears twice. Any input that is not an
// object, or is nested too deeply, gives an empty string.
TEST(http_poster, add_machine_flag_table) {
    struct Case {
        const char* name;
        std::string body;
        std::string flagged;
    };
    std::string many_objects = "[";
    // Builds "[{},{},...]" with 1000 objects, then turns the trailing comma into the closing
    // bracket.
    for (int i = 0; i < 1000; ++i) many_objects += "{},";
    many_objects.back() = ']';
    const std::vector<Case> cases = {
        {"plain object", R"({"a":1})", R"({"a":1,"TarnisOSMachineFlag":true})"},
        {"spaced and indented", "{\n  \"a\" : [ 1, 2 ],\n  \"b\" : { \"c\" : \"d\" }\n}",
         R"({"a":[1,2],"b":{"c":"d"},"TarnisOSMachineFlag":true})"},
        {"flag already there", R"({"TarnisOSMachineFlag":true,"x":"y"})",
         R"({"TarnisOSMachineFlag":true,"x":"y","TarnisOSMachineFlag":true})"},
        {"empty object", "{}", R"({"TarnisOSMachineFlag":true})"},
        {"escapes re-written", R"({"s":"a\u0041\/b"})", R"({"s":"aA/b","TarnisOSMachineFlag":true})"},
        // A round trip through a double would move the first by one unit in the last place.
        {"numbers as written", R"({"n":[0.11935319286735585,0.9303381542885225,-0,1E5,2.50,-7]})",
         R"({"n":[0.11935319286735585,0.9303381542885225,-0,1E5,2.50,-7],"TarnisOSMachineFlag":true})"},
        {"text after a NUL is not read", std::string("{\"a\":1}\0garbage", 15),
         R"({"a":1,"TarnisOSMachineFlag":true})"},
        {"array has nowhere to carry the flag", "[1,2]", ""},
        {"bare number", "42", ""},
        {"array of more objects than nesting levels allowed", many_objects, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string flagged;
        std::string complaint;
        {
            // The capture lives in its own block so that it ends before the expectations run.
            FdCapture err(STDERR_FILENO);
            flagged = add_machine_flag(c.body);
            complaint = err.text();
        }
        EXPECT_EQ(flagged, c.flagged);
        EXPECT_EQ(complaint, "");  // every body here is JSON
    }
}

TEST(http_poster, body_that_is_not_json_is_reported_and_not_sent) {
    struct Case {
        std::string body;
        std::string stderr_line;
    };
    // RapidJSON's parse-error codes: 1 empty document, 3 invalid value, 4 missing object name,
    // 16 parse stopped (here: nesting too deep to parse and write back safely).
    const std::vector<Case> cases = {
        {"", "Error parsing JSON: 1\n"},
        {"not json", "Error parsing JSON: 3\n"},
        {"{1:2}", "Error parsing JSON: 4\n"},
        {"{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}", "Error parsing JSON: 16\n"},
    };
    // Each case needs libcurl initialised because `http_post` is called; the body check must
    // reject the body before any connection is tried.
    GlobalCurl curl;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 20));
        // The reply keeps its old text, so a rejected body changes neither the reply nor anything
        // beyond the stderr line.
        std::string reply = "kept";
        FdCapture err(STDERR_FILENO);
        // Nothing listens there: had the body gone out, the reply would hold libcurl's text.
        EXPECT_FALSE(http_post("http://127.0.0.1:" + std::to_string(closed_port()), c.body, reply));
        EXPECT_EQ(err.text(), c.stderr_line);
        EXPECT_EQ(reply, "kept");
    }
}

// On transfer failure `http_post` returns false and overwrites the reply with `curl_easy_strerror`
// of the failing code, even where the reply already held text.
TEST(http_poster, transfer_failures_give_libcurls_text) {
    GlobalCurl curl;
    struct Case {
        const char* name;
        std::string url;
        CURLcode code;
    };
    const std::vector<Case> cases = {
        {"nothing listens", "http://127.0.0.1:" + std::to_string(closed_port()) + "/task/run", CURLE_COULDNT_CONNECT},
        {"unknown scheme", "gopherx://127.0.0.1/", CURLE_UNSUPPORTED_PROTOCOL},
        {"malformed URL", "http://", CURLE_URL_MALFORMAT},
        // Only http and https are ever spoken, whatever libcurl was built with.
        {"file URL", "file:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL},
        {"ftp URL", "ftp://127.0.0.1:" + std::to_string(closed_port()) + "/", CURLE_UNSUPPORTED_PROTOCOL},
        {"gopher URL", "gopher://127.0.0.1:" + std::to_string(closed_port()) + "/", CURLE_UNSUPPORTED_PROTOCOL},
        {"NUL in the URL", std::string("http://127.0.0.1:1") + '\0' + "/x", CURLE_URL_MALFORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply = "stale";
        EXPECT_FALSE(http_post(c.url, R"({"taskId":"t"})", reply));
        EXPECT_EQ(reply, curl_easy_strerror(c.code));
    }
}

// A peer that takes the connection and never answers: the request must end at the time-out.
TEST(http_poster, silent_server_times_out) {
    GlobalCurl curl;
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // `listen` lets connections complete in the kernel's queue; with no `accept` and no reads, the
    // client waits until its time-out.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(s, 4), 0);  // the kernel completes the handshake; nobody ever reads
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);

    // `request_timeout` is shared state, so it is saved, shortened to 300 ms for this one call,
    // and restored before any expectation can end the test.
    const auto saved = service_timings().request_timeout;
    service_timings().request_timeout = 300ms;
    std::string reply;
    const bool ok = http_post("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x", "{}", reply);
    service_timings().request_timeout = saved;
    close(s);
    EXPECT_FALSE(ok);
    EXPECT_EQ(reply, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
}

namespace {

// An HTTPS server with a self-signed certificate made for 127.0.0.1, in a process of its own.
// It appends the path of every request it gets to a file.
class SelfSignedServer {
public:
    // If the temporary directory or certificate cannot be made, or the child prints no port,
    // `m_port` stays 0, which the caller checks before using the server.
    SelfSignedServer() {
        char dir_template[] = "/tmp/tarnis_tls_XXXXXX";
        m_dir = mkdtemp(dir_template);
        const std::string openssl =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1 -keyout " +
            m_dir + "/key.pem -out " + m_dir + "/cert.pem >/dev/null 2>&1";
        // Returns before forking when openssl fails, so no child process is left to stop.
        if (std::system(openssl.c_str()) != 0) return;
        std::ofstream(m_dir + "/server.py") << R"(import http.server, ssl, sys
d = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        with open(d + '/requests', 'a') as f:
            f.write(self.path + '\n')
        self.send_response(200)
        self.end_headers()
        self.wfile.write(b'{"errCode":0}')
    def log_message(self, *args):
        pass
srv = http.server.HTTPServer(('127.0.0.1', 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(d + '/cert.pem', d + '/key.pem')
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print(srv.server_address[1], flush=True)
srv.serve_forever()
)";
        int out[2];
        if (pipe(out) != 0) return;
        m_pid = fork();
        // The child sends its standard output into the pipe so that the port the script prints
        // reaches the parent; `_exit(127)` ends the child if the interpreter cannot be started.
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(TARNIS_TEST_PYTHON, TARNIS_TEST_PYTHON, (m_dir + "/server.py").c_str(), m_dir.c_str(), nullptr);
            _exit(127);
        }
        // The parent closes its copy of the write end, so `read` sees end of file if the child
        // dies before printing. The first line is read byte by byte, and `atoi` turns an empty
        // line into 0.
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        m_port = std::atoi(line.c_str());
    }
    // SIGTERM ends the server and `waitpid` reaps it before the directory holding the script, the
    // keys and the request log is removed.
    ~SelfSignedServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        std::system(("rm -rf " + m_dir).c_str());
    }
    int port() const { return m_port; }
    // The file is created only when a request arrives, so an empty string means the server never
    // received one.
    std::string requests() const {
        std::ifstream in(m_dir + "/requests");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::string m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace

// Verification fails during the TLS handshake, before any HTTP request is sent, so the server's
// request log stays empty.
TEST(http_poster, self_signed_peer_is_refused) {
    SelfSignedServer server;
    ASSERT_GT(server.port(), 0) << "could not start the HTTPS server";
    GlobalCurl curl;
    std::string reply;
    EXPECT_FALSE(http_post("https://127.0.0.1:" + std::to_string(server.port()) + "/management/login",
                           R"({"username":"u","password":"p"})", reply));
    EXPECT_EQ(reply, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
    EXPECT_EQ(server.requests(), "");  // the credentials never left the client
}

// ---------------------------------------------------------------- against the local service

namespace {

class HttpPosterService : public ::testing::Test {
protected:
    // libcurl is initialised once for the whole suite, while each test gets a fresh service
    // instance through the member below.
    static void SetUpTestSuite() { http_global_init(); }
    static void TearDownTestSuite() { http_global_cleanup(); }

    tarnis_test::LocalTarnisService service;

    // The last request the service recorded.
    rapidjson::Document last_request() {
        rapidjson::Document all;
        all.Parse(service.requests_json().c_str());
        rapidjson::Document last;
        if (all.IsArray() && !all.Empty()) last.CopyFrom(all[all.Size() - 1], last.GetAllocator());
        return last;
    }
};

const char* const kMeasureBody =
    R"({"QProg":["QINIT 1\nCREG 1\nH q[0]\nMEASURE q[0],c[0]\n"],"Configuration":{"shot":100}})";

// A JSON body whose flagged form is exactly `size` bytes long.
std::string body_flagged_to(std::size_t size) {
    const std::size_t bare = add_machine_flag(R"({"pad":""})").size();
    return R"({"pad":")" + std::string(size - bare, 'p') + R"("})";
}

}  // namespace

// The service must see the flagged body, sent chunked and not packed, and no "Expect" header.
TEST_F(HttpPosterService, posts_flagged_json_with_the_service_headers) {
    std::string reply;
    ASSERT_TRUE(http_post(service.url() + "/task/realQuantum/run", kMeasureBody, reply)) << reply;
    rapidjson::Document r;
    r.Parse(reply.c_str());
    ASSERT_TRUE(r.IsObject()) << reply;
    EXPECT_TRUE(r.HasMember("taskId"));

    const auto req = last_request();
    ASSERT_TRUE(req.IsObject());
    EXPECT_STREQ(req["method"].GetString(), "POST");
    EXPECT_STREQ(req["path"].GetString(), "/task/realQuantum/run");
    EXPECT_TRUE(req["chunked"].GetBool());
    EXPECT_FALSE(req["bzip2"].GetBool());
    EXPECT_EQ(std::string(req["body"].GetString()), add_machine_flag(kMeasureBody));

    // Our four headers in our order; libcurl adds Host and Accept around them.
    std::vector<std::string> ours;
    for (const auto& h : req["headers"].GetArray()) {
        const std::string name = h[0].GetString();
        if (name == "Content-Type" || name == "Server" || name == "Connection" || name == "Transfer-Encoding")
            ours.push_back(name + ": " + h[1].GetString());
        EXPECT_NE(name, "Expect");
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type: application/json;charset=UTF-8", "Server: nginx/1.16.1",
                                              "Connection: keep-alive", "Transfer-Encoding: chunked"}));
}

// The threshold applies to the flagged body, not to the body passed in. "body" is the service's
// unpacked text, so its length must equal the flagged size in both cases; only the packed case is
// smaller on the wire.
TEST_F(HttpPosterService, bodies_over_one_mebibyte_go_out_packed) {
    struct Case {
        std::size_t flagged_size;
        bool packed;
    };
    for (const Case c : std::vector<Case>{{1048576, false}, {1048577, true}}) {
        SCOPED_TRACE(c.flagged_size);
        const std::string body = body_flagged_to(c.flagged_size);
        ASSERT_EQ(add_machine_flag(body).size(), c.flagged_size);
        std::string reply;
        ASSERT_TRUE(http_post(service.url() + "/task/realQuantum/query", body, reply)) << reply;
        const auto req = last_request();
        ASSERT_TRUE(req.IsObject());
        EXPECT_EQ(req["bzip2"].GetBool(), c.packed);
        EXPECT_TRUE(req["bzip2_error"].IsNull());
        EXPECT_EQ(req["body"].GetStringLength(), c.flagged_size);  // what the service unpacked
        if (c.packed) {
            EXPECT_LT(req["raw_length"].GetUint64(), c.flagged_size);
        }
    }
}

// Each case sets the service's rule for the query path, posts, then resets the rule. A status of
// 500 still returns true with its body. Bzip2 failures give "bz2 decompress failed: <code>" with
// bzlib's return code, as in the codec tests. `max_reply` is inclusive: 1000 bytes pass and 5000
// fail.
TEST_F(HttpPosterService, replies_table) {
    struct Case {
        const char* name;
        std::string rule;  // the reply rule for the path
        HttpPostLimits limits;
        bool ok;
        std::string reply;  // expected reply text, or "" to skip the comparison
    };
    HttpPostLimits small;
    small.max_reply = 1000;
    const std::string long_text(5000, 'r');
    const std::vector<Case> cases = {
        {"status 500 with a body", R"({"status":500,"reply":"{\"errCode\":9}"})", {}, true, R"({"errCode":9})"},
        {"empty reply", R"({"reply":""})", {}, true, ""},
        {"bzip2 reply unpacked",
         R"({"reply":"{\"errCode\":0,\"taskId\":\"z\"}","bzip2":true})",
         {},
         true,
         R"({"errCode":0,"taskId":"z"})"},
        {"three bytes BZh are no stream", R"({"reply":"BZh"})", {}, true, "BZh"},
        {"BZh then no stream", R"({"reply":"BZh9 not a stream"})", {}, false, "bz2 decompress failed: -4"},
        {"bzip2 bomb", R"({"bomb":true})", {}, false, "bz2 decompress failed: -8"},
        {"reply over the limit", R"({"reply":")" + long_text + R"("})", small, false,
         curl_easy_strerror(CURLE_WRITE_ERROR)},
        {"reply at the limit", R"({"reply":")" + long_text.substr(0, 1000) + R"("})", small, true,
         long_text.substr(0, 1000)},
        {"connection closed mid-reply",
         R"({"reply":")" + long_text + R"(","truncate":true})",
         {},
         false,
         curl_easy_strerror(CURLE_PARTIAL_FILE)},
        {"connection closed without reply", R"({"refuse":true})", {}, false, curl_easy_strerror(CURLE_GOT_NOTHING)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.configure(R"({"http":{"/task/realQuantum/query":)" + c.rule + "}}");
        std::string reply = "stale";
        EXPECT_EQ(http_post(service.url() + "/task/realQuantum/query", R"({"taskId":"t"})", reply, c.limits), c.ok);
        EXPECT_EQ(reply, c.reply);
        // Clearing the rule keeps a truncating or refusing rule from affecting the next case.
        service.configure(R"({"http":{"/task/realQuantum/query":null}})");
    }
}

// The log tells what happened to a packed body and a packed reply.
TEST_F(HttpPosterService, packing_is_logged) {
    // The log switch is global, so it is turned off again before any expectation can end the test.
    QTarnisOS::get_log_switch() = true;
    std::string reply;
    FdCapture out(STDOUT_FILENO);
    // 1048577 flagged bytes are just over the threshold, so the body is packed and the compression
    // lines are logged.
    EXPECT_TRUE(http_post(service.url() + "/task/realQuantum/query", body_flagged_to(1048577), reply));
    service.configure(R"({"http":{"/task/realQuantum/query":{"reply":"BZh9 not a stream"}}})");
    EXPECT_FALSE(http_post(service.url() + "/task/realQuantum/query", "{}", reply));
    const std::string log = out.text();
    QTarnisOS::get_log_switch() = false;
    EXPECT_NE(log.find("HttpPoster.cpp "), std::string::npos) << log;
    EXPECT_NE(log.find(": bz2 compress successed, data-len:1048577->"), std::string::npos) << log;
    EXPECT_NE(log.find(": The bz2 compress takes "), std::string::npos) << log;
    EXPECT_NE(log.find(": Error: bz2 decompress failed: -4"), std::string::npos) << log;
}

// A post that waits on a slow service can be abandoned like any other wait.
TEST_F(HttpPosterService, stop_check_abandons_a_post) {
    // The service delays its reply, so `http_post` waits and polls the stop check.
    service.configure(R"({"http":{"/task/realQuantum/query":{"delay":20}}})");
    int calls = 0;
    // The check returns true on its fourth call, which makes `http_post` throw `WaitInterrupted`.
    // The check is removed afterwards so that later tests are not stopped.
    set_stop_check([&] { return ++calls > 3; });
    std::string reply;
    EXPECT_THROW(http_post(service.url() + "/task/realQuantum/query", "{}", reply), WaitInterrupted);
    set_stop_check(nullptr);
    EXPECT_GT(calls, 3);
}
