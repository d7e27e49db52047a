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

#include "QTarnisOS/ServiceTimings.h"

using namespace QTarnisOS;
using namespace std::chrono_literals;

namespace {

// Collects what the process writes to standard error at the descriptor level.
class StderrCapture {
public:
    StderrCapture() : m_file(std::tmpfile()), m_saved(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        std::fclose(m_file);
    }
    std::string text() {
        restore();
        std::string out;
        std::rewind(m_file);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, m_file)) > 0;) out.append(buf, n);
        return out;
    }

private:
    void restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        std::cerr.flush();
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved;
};

struct GlobalCurl {
    GlobalCurl() { http_global_init(); }
    ~GlobalCurl() { http_global_cleanup(); }
};

// A port on which nothing listens.
int closed_port() {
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

TEST(http_poster, add_machine_flag_table) {
    struct Case {
        const char* name;
        std::string body;
        std::string flagged;
    };
    const std::vector<Case> cases = {
        {"plain object", R"({"a":1})", R"({"a":1,"TarnisOSMachineFlag":true})"},
        {"spaced and indented", "{\n  \"a\" : [ 1, 2 ],\n  \"b\" : { \"c\" : \"d\" }\n}",
         R"({"a":[1,2],"b":{"c":"d"},"TarnisOSMachineFlag":true})"},
        {"flag already there", R"({"TarnisOSMachineFlag":true,"x":"y"})",
         R"({"TarnisOSMachineFlag":true,"x":"y","TarnisOSMachineFlag":true})"},
        {"empty object", "{}", R"({"TarnisOSMachineFlag":true})"},
        {"escapes re-written", R"({"s":"a\u0041\/b"})", R"({"s":"aA/b","TarnisOSMachineFlag":true})"},
        {"text after a NUL is not read", std::string("{\"a\":1}\0garbage", 15), R"({"a":1,"TarnisOSMachineFlag":true})"},
        {"array has nowhere to carry the flag", "[1,2]", ""},
        {"bare number", "42", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(add_machine_flag(c.body), c.flagged);
    }
}

TEST(http_poster, body_that_is_not_json_is_reported_and_not_sent) {
    struct Case {
        std::string body;
        std::string stderr_line;
    };
    // RapidJSON's parse-error codes: 1 empty document, 3 invalid value, 4 missing object name.
    const std::vector<Case> cases = {
        {"", "Error parsing JSON: 1\n"},
        {"not json", "Error parsing JSON: 3\n"},
        {"{1:2}", "Error parsing JSON: 4\n"},
    };
    GlobalCurl curl;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::string reply = "kept";
        StderrCapture err;
        // Nothing listens there: had the body gone out, the reply would hold libcurl's text.
        EXPECT_FALSE(http_post("http://127.0.0.1:" + std::to_string(closed_port()), c.body, reply));
        EXPECT_EQ(err.text(), c.stderr_line);
        EXPECT_EQ(reply, "kept");
    }
}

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
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(s, 4), 0);  // the kernel completes the handshake; nobody ever reads
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);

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
    SelfSignedServer() {
        char dir_template[] = "/tmp/tarnis_tls_XXXXXX";
        m_dir = mkdtemp(dir_template);
        const std::string openssl = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                    " -addext subjectAltName=IP:127.0.0.1 -keyout " + m_dir + "/key.pem -out " +
                                    m_dir + "/cert.pem >/dev/null 2>&1";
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
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(TARNIS_TEST_PYTHON, TARNIS_TEST_PYTHON, (m_dir + "/server.py").c_str(), m_dir.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        m_port = std::atoi(line.c_str());
    }
    ~SelfSignedServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        std::system(("rm -rf " + m_dir).c_str());
    }
    int port() const { return m_port; }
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
