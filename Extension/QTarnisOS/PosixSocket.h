#pragma once
// A TCP stream socket: the little the result channel needs of the platform. Connects go to
// numeric IPv4 addresses only; sends never raise SIGPIPE; calls cut short by a signal are
// repeated. The waits here (connect, receive) run on the caller's thread in short slices and ask
// check_stop() between them, so an abandoned wait ends with WaitInterrupted.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace QTarnisOS {

class PosixSocket {
public:
    enum class RecvStatus {
        data,       // bytes arrived
        timed_out,  // nothing within the time-out: the connection is still open, receive again
        closed,     // the peer closed the connection
        failed,     // any other error; last_error() tells which
    };
    struct RecvResult {
        RecvStatus status = RecvStatus::failed;
        std::size_t bytes = 0;
    };

    PosixSocket() = default;
    ~PosixSocket();
    PosixSocket(const PosixSocket&) = delete;
    PosixSocket& operator=(const PosixSocket&) = delete;
    PosixSocket(PosixSocket&& other) noexcept;
    PosixSocket& operator=(PosixSocket&& other) noexcept;

    // Opens a socket and connects it to a dotted numeric IPv4 address; any socket held before is
    // closed first. No time-out of our own: the platform decides when an unanswered connect fails.
    // On failure the socket is closed and last_error() holds the reason.
    bool connect_ipv4(const char* host, std::uint16_t port);

    // The longest a receive waits for data before it reports timed_out.
    bool set_receive_timeout(std::chrono::milliseconds timeout);

    // Sends what the socket takes now (blocking until it takes something). Returns the bytes
    // taken, or -1 with last_error() set; a closed peer gives -1 with EPIPE, never SIGPIPE.
    long send_some(const void* data, std::size_t size);

    // Receives up to size bytes, waiting at most the receive time-out.
    RecvResult receive(void* data, std::size_t size);

    // Ends both directions without closing the handle: a send or receive blocked on another
    // thread returns at once.
    void shutdown();

    void close();
    bool is_open() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    // The errno of the last failed call on this socket, 0 when none failed.
    int last_error() const { return m_last_error.load(); }

private:
    int m_fd = -1;
    // Written by a sending and a receiving thread alike.
    std::atomic<int> m_last_error{0};
    std::chrono::milliseconds m_receive_timeout{0};  // 0: wait without limit
};

}  // namespace QTarnisOS
