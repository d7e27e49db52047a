/*
 * Runs the local Tarnis Python service as a child process in its own process group and talks to it
 * over loopback. The constructor builds argv and the environment, forks and execs the service,
 * then reads its first stdout line for the HTTP and TCP ports. The write end of the child's stdin
 * pipe stays open, unused, until stop; the service sees end of input when it is closed or the test
 * process dies. Control calls go through http(), one request per connection, and throw on any
 * status but 200.
 */
#include "LocalTarnisService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

// The parent's environment is copied into the child's, with PYTHONPATH rewritten.
extern char** environ;

namespace tarnis_test {

namespace {

// Returns the text after key up to the next space or the end, or empty when key is absent; for
// "TARNIS_LOCAL_READY http_port=5000 tcp_port=5001" and "http_port=" it gives "5000".
std::string field_after(const std::string& line, const std::string& key) {
    auto pos = line.find(key);
    if (pos == std::string::npos) {
        return {};
    }
    pos += key.size();
    auto end = line.find(' ', pos);
    return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

// Waits for the child to end; true when it did within the time given.
bool wait_child(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        // WNOHANG polls every 10 ms; ECHILD means there is no such child left to wait for, which
        // counts as ended.
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Setting fd to -1 makes a second call a no-op, which stop relies on.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

LocalTarnisService::LocalTarnisService(double ready_timeout_s) {
    // out_pipe carries the child's stdout to the parent; in_pipe becomes the child's stdin. With
    // O_CLOEXEC the originals close at execve, while the dup2 copies on 0 and 1 stay open.
    int out_pipe[2];
    int in_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("local Tarnis service: pipe failed");
    }
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        throw std::runtime_error("local Tarnis service: pipe failed");
    }

    // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
    const std::string python = TARNIS_TEST_PYTHON;
    // Putting the tests directory first lets "-m tarnis_local" find the service package.
    const std::string tests_dir = std::string(TARNIS_SOURCE_DIR) + "/tests";
    std::vector<std::string> args = {python, "-m", "tarnis_local", "--port", "0", "--watch-stdin"};
    std::vector<std::string> env;
    std::string pythonpath = "PYTHONPATH=" + tests_dir;
    // An inherited PYTHONPATH is appended after the tests directory and dropped from env, so the
    // child gets exactly one entry, e.g. "PYTHONPATH=<src>/tests:/a" for an inherited "/a".
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "PYTHONPATH=", 11) == 0) {
            pythonpath += ":" + std::string(*e + 11);
        } else {
            env.emplace_back(*e);
        }
    }
    env.push_back(pythonpath);
    // argv and envp point into the buffers of args and env, which must stay alive until execve.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {out_pipe[0], out_pipe[1], in_pipe[0], in_pipe[1]}) {
            ::close(fd);
        }
        throw std::runtime_error("local Tarnis service: fork failed");
    }
    // The child makes its own process group; the parent calls setpgid too, so the group exists
    // whichever runs first, and stop can signal all of it.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        // no descriptor of the test (listening sockets, other pipes) may live on in the service
        ::close_range(3, ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    m_pid = pid;
    ::close(out_pipe[1]);
    ::close(in_pipe[0]);
    // Never written to; its only job is to be closed, which gives the service end of input.
    m_stdin_fd = in_pipe[1];
    int out_fd = out_pipe[0];

    std::string line;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(ready_timeout_s * 1000));
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{out_fd, POLLIN, 0};
        // poll waits no longer than the remaining time; EINTR retries, while a timeout or error
        // ends the wait with whatever arrived.
        int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        char buf[512];
        ssize_t n = ::read(out_fd, buf, sizeof buf);
        // End of file means the child closed stdout or exited before a full line.
        if (n <= 0) {
            break;
        }
        line.append(buf, static_cast<size_t>(n));
    }
    ::close(out_fd);

    const std::string port = field_after(line, "http_port=");
    const std::string tcp = field_after(line, "tcp_port=");
    // rfind at 0 tests that the line starts with the ready word; std::stoul below reads only
    // leading digits, so the newline after the last field does no harm.
    if (line.rfind("TARNIS_LOCAL_READY", 0) != 0 || port.empty() || tcp.empty()) {
        // A throwing constructor runs no destructor, so the child is stopped here.
        stop();
        throw std::runtime_error("local Tarnis service did not get ready: '" + line + "'");
    }
    m_http_port = static_cast<std::uint16_t>(std::stoul(port));
    m_tcp_port = static_cast<std::uint16_t>(std::stoul(tcp));
    m_url = "http://127.0.0.1:" + std::to_string(m_http_port);
}

LocalTarnisService::~LocalTarnisService() { stop(); }

void LocalTarnisService::stop() {
    // Stdin is closed first, so a service that ignores signals still sees end of input.
    close_fd(m_stdin_fd);
    if (m_pid <= 0) {
        return;
    }
    // A negative pid signals the whole process group; if that fails, the child alone gets SIGTERM.
    if (::kill(-m_pid, SIGTERM) != 0) {
        ::kill(m_pid, SIGTERM);  // the child had no group of its own yet
    }
    // After 5 s without exit, SIGKILL goes to group and child, with another wait of up to 5 s.
    if (!wait_child(m_pid, std::chrono::seconds(5))) {
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        wait_child(m_pid, std::chrono::seconds(5));
    }
    // anything the service may have started in its group goes too
    ::kill(-m_pid, SIGKILL);
    // With m_pid at -1, a second stop or the destructor only closes descriptors.
    m_pid = -1;
}

LocalTarnisService::Reply LocalTarnisService::http(const std::string& method, const std::string& path,
                                                   const std::string& body) {
    Reply reply;
    // Any failure before a full reply returns status 0 with an empty body.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return reply;
    }
    // The 120 s receive timeout ends recv if the service stops answering.
    timeval tv{120, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_http_port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return reply;
    }
    // "Connection: close" makes the service close after the reply, which ends the read loop below.
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                      "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < req.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        ssize_t n = ::send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return reply;
        }
        sent += static_cast<size_t>(n);
    }
    std::string raw;
    char buf[65536];
    while (true) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 means the service closed the connection; a negative value is an error or the receive
        // timeout.
        if (n <= 0) {
            break;
        }
        raw.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    auto head_end = raw.find("\r\n\r\n");
    // Anything not starting with "HTTP/" or lacking the blank line after the headers yields status
    // 0.
    if (raw.rfind("HTTP/", 0) != 0 || head_end == std::string::npos) {
        return reply;
    }
    // The status follows the first space: "HTTP/1.1 200 OK" gives 200; the body is everything
    // after the blank line.
    auto sp = raw.find(' ');
    reply.status = std::atoi(raw.c_str() + sp + 1);
    reply.body = raw.substr(head_end + 4);
    return reply;
}

std::string LocalTarnisService::control_get(const std::string& what) {
    Reply r = http("GET", "/__control/" + what);
    // A missing reply has status 0, so it throws here too.
    if (r.status != 200) {
        throw std::runtime_error("local Tarnis service: GET /__control/" + what + " gave " + std::to_string(r.status) +
                                 ": " + r.body);
    }
    return r.body;
}

void LocalTarnisService::configure(const std::string& behaviour_json) {
    Reply r = http("POST", "/__control/behaviour", behaviour_json);
    if (r.status != 200) {
        throw std::runtime_error("local Tarnis service refused the behaviour (" + std::to_string(r.status) +
                                 "): " + r.body);
    }
}

void LocalTarnisService::reset() {
    Reply r = http("POST", "/__control/reset", "{}");
    if (r.status != 200) {
        throw std::runtime_error("local Tarnis service: reset failed: " + r.body);
    }
}

void LocalTarnisService::clear() {
    Reply r = http("POST", "/__control/clear", "{}");
    if (r.status != 200) {
        throw std::runtime_error("local Tarnis service: clear failed: " + r.body);
    }
}

std::string LocalTarnisService::records(const std::string& what, const std::string& filter, std::size_t at_least,
                                        double timeout_s) {
    // With filter "type=4", at_least 2 and timeout 10 the path becomes
    // "frames?type=4&at_least=2&timeout=10.000000"; with at_least 0 only the filter is sent.
    std::string query = filter;
    if (at_least > 0) {
        query += (query.empty() ? "" : "&") + std::string("at_least=") + std::to_string(at_least) +
                 "&timeout=" + std::to_string(timeout_s);
    }
    return control_get(what + (query.empty() ? "" : "?" + query));
}

std::string LocalTarnisService::requests_json(const std::string& filter, std::size_t at_least, double timeout_s) {
    return records("requests", filter, at_least, timeout_s);
}

std::string LocalTarnisService::frames_json(const std::string& filter, std::size_t at_least, double timeout_s) {
    return records("frames", filter, at_least, timeout_s);
}

std::string LocalTarnisService::connections_json(const std::string& filter, std::size_t at_least, double timeout_s) {
    return records("connections", filter, at_least, timeout_s);
}

// The unfiltered lists send no query and return at once.
std::string LocalTarnisService::requests_json() { return control_get("requests"); }
std::string LocalTarnisService::frames_json() { return control_get("frames"); }
std::string LocalTarnisService::connections_json() { return control_get("connections"); }
std::string LocalTarnisService::tasks_json() { return control_get("tasks"); }
std::string LocalTarnisService::behaviour_json() { return control_get("behaviour"); }

}  // namespace tarnis_test
