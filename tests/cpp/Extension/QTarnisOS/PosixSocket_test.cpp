/*
 * Checks PosixSocket against a real loopback listener. connect_ipv4 takes only full dotted-quad
 * IPv4 text, and a failed connect leaves the socket closed with errno in last_error. receive
 * reports data, timed_out, closed or failed as separate states, and send_some returns -1 instead
 * of raising SIGPIPE. The global stop check can cut a receive short with WaitInterrupted, and
 * StopCheckReset clears it when the test ends.
 */
#include "QTarnisOS/PosixSocket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "QTarnisOS/ServiceTimings.h"

using namespace QTarnisOS;
using namespace std::chrono_literals;

namespace {

// A listening socket on the loopback, and the peer end of the one connection made to it.
class Listener {
public:
    // The address is zero-initialised, so the port is 0 and the kernel picks a free one, which
    // getsockname then reads back. None of these setup calls are checked.
    Listener() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_fd, 4);
        socklen_t len = sizeof addr;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~Listener() {
        if (m_peer >= 0) close(m_peer);
        close(m_fd);
    }
    std::uint16_t port() const { return m_port; }
    // Called after the client connects, so the pending connection waits in the backlog and accept
    // returns at once.
    int accept_peer() {
        m_peer = accept(m_fd, nullptr, nullptr);
        return m_peer;
    }
    void close_peer() {
        close(m_peer);
        // Setting -1 keeps the destructor from closing the peer a second time.
        m_peer = -1;
    }

private:
    int m_fd = -1;
    int m_peer = -1;
    std::uint16_t m_port = 0;
};

// The stop check is process-wide. Resetting it in a destructor clears it even when an ASSERT
// leaves the test early.
struct StopCheckReset {
    ~StopCheckReset() { set_stop_check(nullptr); }
};

}  // namespace

TEST(posix_socket, connect_accepts_numeric_ipv4_only) {
    Listener listener;
    struct Case {
        const char* host;
        bool connects;
    };
    // "127.1" and "localhost" would reach the listener through other parsers or name lookup, so
    // the false results show the host text is taken only as a full dotted quad.
    const std::vector<Case> cases = {
        {"127.0.0.1", true}, {"localhost", false}, {"127.1", false}, {"::1", false}, {"", false}, {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(null)");
        PosixSocket s;
        EXPECT_EQ(s.connect_ipv4(c.host, listener.port()), c.connects);
        EXPECT_EQ(s.is_open(), c.connects);
    }
}

TEST(posix_socket, refused_connect_closes_the_socket) {
    std::uint16_t port;
    {
        // The listener closes at the end of the block, so nothing listens on the port and the
        // connect is refused.
        Listener gone;
        port = gone.port();
    }
    PosixSocket s;
    EXPECT_FALSE(s.connect_ipv4("127.0.0.1", port));
    EXPECT_FALSE(s.is_open());
    EXPECT_EQ(s.last_error(), ECONNREFUSED);
}

TEST(posix_socket, receive_tells_time_out_from_close) {
    Listener listener;
    PosixSocket s;
    ASSERT_TRUE(s.connect_ipv4("127.0.0.1", listener.port()));
    ASSERT_TRUE(s.set_receive_timeout(50ms));
    const int peer = listener.accept_peer();
    char buf[8];

    // Nothing has been sent, so the 50 ms timeout expires and the socket stays usable.
    auto r = s.receive(buf, sizeof buf);
    EXPECT_EQ(r.status, PosixSocket::RecvStatus::timed_out);  // still open: receive again

    ASSERT_EQ(write(peer, "abc", 3), 3);
    r = s.receive(buf, sizeof buf);
    EXPECT_EQ(r.status, PosixSocket::RecvStatus::data);
    EXPECT_EQ(std::string(buf, r.bytes), "abc");

    listener.close_peer();
    // An orderly close by the peer reads as closed, not as timed_out.
    r = s.receive(buf, sizeof buf);
    EXPECT_EQ(r.status, PosixSocket::RecvStatus::closed);
}

TEST(posix_socket, send_to_a_closed_peer_fails_without_sigpipe) {
    Listener listener;
    PosixSocket s;
    ASSERT_TRUE(s.connect_ipv4("127.0.0.1", listener.port()));
    listener.accept_peer();
    listener.close_peer();
    const std::string chunk(65536, 'x');
    long n = 0;
    // The first sends may still land in the kernel's buffer; the reset arrives soon after.
    for (int i = 0; i < 100 && n >= 0; ++i) n = s.send_some(chunk.data(), chunk.size());
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(s.last_error() == EPIPE || s.last_error() == ECONNRESET) << s.last_error();
}

TEST(posix_socket, closed_socket_fails_at_once) {
    PosixSocket s;
    char buf[4];
    // A default-constructed socket has no descriptor, so send_some fails with EBADF.
    EXPECT_EQ(s.send_some("x", 1), -1);
    EXPECT_EQ(s.last_error(), EBADF);
    EXPECT_EQ(s.receive(buf, sizeof buf).status, PosixSocket::RecvStatus::failed);
    EXPECT_FALSE(s.set_receive_timeout(10ms));
}

TEST(posix_socket, stop_check_abandons_a_receive) {
    StopCheckReset reset;
    Listener listener;
    PosixSocket s;
    ASSERT_TRUE(s.connect_ipv4("127.0.0.1", listener.port()));
    ASSERT_TRUE(s.set_receive_timeout(60s));
    int calls = 0;
    // The check returns true on its third call. calls == 3 shows receive polls it during the 60 s
    // wait, throws right away, and leaves the socket open.
    set_stop_check([&] { return ++calls == 3; });
    char buf[4];
    EXPECT_THROW(s.receive(buf, sizeof buf), WaitInterrupted);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(s.is_open());
}
