/*
 * Wraps one IPv4 TCP descriptor: connect_ipv4 opens and connects it, set_receive_timeout fixes how
 * long receive waits, send_some and receive move bytes, and shutdown and close end it. The connect
 * wait and the receive wait both go through wait_for, which polls in 100 ms slices and calls
 * check_stop() before each one, so a stop request leaves as an exception on the caller's thread.
 * Failures come back as false, -1 or a failed status with the errno kept in m_last_error, and m_fd
 * is -1 whenever no socket is held.
 */
#include "QTarnisOS/PosixSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "QTarnisOS/ServiceTimings.h"

namespace QTarnisOS {

namespace {

// How often a long wait on the socket looks at the stop check.
constexpr std::chrono::milliseconds kWaitSlice{100};

// Writes the flags back only when O_NONBLOCK must change; true when it already had the wanted
// value or the write worked.
bool set_blocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0;
}

// Waits for the events in slices; 1 when they came, 0 at the time-out (never with a zero
// timeout, which means no limit), -1 on error with errno set.
int wait_for(int fd, short events, std::chrono::milliseconds timeout) {
    // The start is taken once, so the time left shrinks across retries: a 250 ms timeout polls
    // 100, 100, then 50 ms, and the next pass returns 0.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        check_stop();
        auto slice = kWaitSlice;
        if (timeout.count() > 0) {
            const auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start);
            if (left.count() <= 0) return 0;
            slice = std::min(slice, left);
        }
        pollfd p{fd, events, 0};
        // An empty slice (rc 0) just starts another pass, which repeats the stop check.
        const int rc = ::poll(&p, 1, static_cast<int>(slice.count()));
        if (rc > 0) return 1;
        if (rc < 0 && errno != EINTR) return -1;
    }
}

}  // namespace

PosixSocket::~PosixSocket() { close(); }

// The source keeps its other fields but gets fd -1, so its destructor closes nothing.
PosixSocket::PosixSocket(PosixSocket&& other) noexcept
    : m_fd(other.m_fd), m_last_error(other.m_last_error.load()), m_receive_timeout(other.m_receive_timeout) {
    other.m_fd = -1;
}

PosixSocket& PosixSocket::operator=(PosixSocket&& other) noexcept {
    if (this != &other) {
        // The self-check keeps a self-move from closing the descriptor it would then take.
        close();
        m_fd = other.m_fd;
        m_last_error = other.m_last_error.load();
        m_receive_timeout = other.m_receive_timeout;
        other.m_fd = -1;
    }
    return *this;
}

bool PosixSocket::connect_ipv4(const char* host, std::uint16_t port) {
    close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (host == nullptr || inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
        m_last_error = EINVAL;
        return false;
    }
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_last_error = errno;
        return false;
    }
    // Connect without blocking so that the wait for the peer can be abandoned; the socket is
    // blocking again afterwards.
    bool ok = set_blocking(m_fd, false);
    if (ok && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // With the zero timeout wait_for waits without limit, leaving the time-out to the platform
        // while still asking the stop check.
        if (errno == EINPROGRESS || errno == EINTR) {
            try {
                ok = wait_for(m_fd, POLLOUT, std::chrono::milliseconds{0}) == 1;
            } catch (...) {
                // A stop request closes the half-connected socket before the exception goes on.
                close();
                throw;
            }
            int err = 0;
            socklen_t len = sizeof err;
            // Writability alone is no success: SO_ERROR holds the connect's own result, copied
            // into errno for the failure path below.
            if (ok && (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)) {
                errno = err != 0 ? err : errno;
                ok = false;
            }
        } else {
            ok = false;
        }
    }
    if (ok) ok = set_blocking(m_fd, true);
    if (!ok) {
        m_last_error = errno;
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

bool PosixSocket::set_receive_timeout(std::chrono::milliseconds timeout) {
    timeval tv{};
    // 2500 ms becomes 2 s and 500000 us.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (m_fd < 0 || setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        m_last_error = m_fd < 0 ? EBADF : errno;
        return false;
    }
    // Kept as well because receive does its own sliced wait with this value before recv.
    m_receive_timeout = timeout;
    return true;
}

long PosixSocket::send_some(const void* data, std::size_t size) {
    if (m_fd < 0) {
        m_last_error = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        m_last_error = errno;
        return -1;
    }
}

PosixSocket::RecvResult PosixSocket::receive(void* data, std::size_t size) {
    RecvResult result;
    if (m_fd < 0) {
        m_last_error = EBADF;
        return result;
    }
    const int ready = wait_for(m_fd, POLLIN, m_receive_timeout);
    if (ready == 0) {
        m_last_error = EAGAIN;
        result.status = RecvStatus::timed_out;
        return result;
    }
    if (ready < 0) {
        m_last_error = errno;
        return result;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, data, size, 0);
        if (n > 0) {
            result.status = RecvStatus::data;
            result.bytes = static_cast<std::size_t>(n);
            return result;
        }
        if (n == 0) {
            result.status = RecvStatus::closed;
            return result;
        }
        if (errno == EINTR) continue;
        m_last_error = errno;
        // EAGAIN here comes from the socket's own SO_RCVTIMEO, reported like the poll time-out.
        result.status = (errno == EAGAIN || errno == EWOULDBLOCK) ? RecvStatus::timed_out : RecvStatus::failed;
        return result;
    }
}

void PosixSocket::shutdown() {
    // The descriptor stays valid until close, so a thread blocked on it wakes without the number
    // being reused.
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

void PosixSocket::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace QTarnisOS
