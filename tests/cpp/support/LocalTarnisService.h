#pragma once

// The local Tarnis service (tests/tarnis_local) run as a child process for one test: real HTTP on
// 127.0.0.1 and the TCP result channel on the HTTP port + 1. The constructor returns once the
// service answers; the destructor ends its whole process group, so nothing is left behind even
// when the test fails. If the test process dies first, the service notices the end of its
// standard input and stops by itself.
//
// The control calls talk to the service's "/__control/" paths (documented in
// tests/tarnis_local/README.md) and hand back the JSON texts it returns.

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnis_test {

class LocalTarnisService {
public:
    struct Reply {
        int status = 0;    // HTTP status, 0 when no reply came
        std::string body;  // reply body
    };

    // Starts the service on a free pair of ports; throws std::runtime_error when it does not get
    // ready within `ready_timeout_s` seconds.
    explicit LocalTarnisService(double ready_timeout_s = 30.0);
    ~LocalTarnisService();
    LocalTarnisService(const LocalTarnisService&) = delete;
    LocalTarnisService& operator=(const LocalTarnisService&) = delete;

    // "http://127.0.0.1:<http_port>", the base URL a client is given.
    const std::string& url() const { return m_url; }
    std::uint16_t http_port() const { return m_http_port; }
    std::uint16_t tcp_port() const { return m_tcp_port; }
    pid_t pid() const { return m_pid; }

    // Merges a behaviour (JSON object text) into the service's; throws std::runtime_error when
    // the service refuses it (unknown keys, not JSON).
    void configure(const std::string& behaviour_json);
    // Back to the default behaviour, with no records and no tasks.
    void reset();
    // Drops the records of requests, frames and connections; keeps behaviour and tasks.
    void clear();

    std::string requests_json();     // every request the client made, in order
    std::string frames_json();       // every TCP frame, both directions, in order
    std::string connections_json();  // TCP connections opened and closed

    // The same lists filtered by `filter`, a URL query of record fields such as "type=4",
    // "direction=in&type=3", "path=/task/realQuantum/query" or "event=close"; they wait up to
    // `timeout_s` seconds until at least `at_least` records match (what the client sent last,
    // an acknowledgement for instance, may still be on its way when the client returns).
    std::string requests_json(const std::string& filter, std::size_t at_least = 0, double timeout_s = 10.0);
    std::string frames_json(const std::string& filter, std::size_t at_least = 0, double timeout_s = 10.0);
    std::string connections_json(const std::string& filter, std::size_t at_least = 0, double timeout_s = 10.0);
    std::string tasks_json();      // the tasks the service holds
    std::string behaviour_json();  // the behaviour in force

    // One plain HTTP/1.1 request to the service (Content-Length body, connection closed after).
    Reply http(const std::string& method, const std::string& path, const std::string& body = "");

    // Ends the service now (the destructor does the same); safe to call twice.
    void stop();

private:
    std::string control_get(const std::string& what);
    std::string records(const std::string& what, const std::string& filter, std::size_t at_least, double timeout_s);

    pid_t m_pid = -1;
    int m_stdin_fd = -1;
    std::uint16_t m_http_port = 0;
    std::uint16_t m_tcp_port = 0;
    std::string m_url;
};

}  // namespace tarnis_test
