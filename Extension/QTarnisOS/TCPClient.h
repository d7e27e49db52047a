#pragma once
// The client end of a task's result channel. One client serves one task: it connects to the
// service, sends the task id as a heart beat every service_timings().heart_beat_interval on a
// thread of its own, receives status frames until the result frame arrives and acknowledges it.
//
// Calling order: init, send_data(task id, heart_beat), start_heart, wait_recv_task_result, stop;
// the destructor releases whatever is left.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QTarnisOS/PosixSocket.h"
#include "QTarnisOS/TCPMsg.h"

namespace Zelqor3 {

class TCPClient {
public:
    // The receive buffer grows with the frames up to this size; a frame longer than
    // kLongestFrame ends the wait.
    static constexpr std::size_t kReceiveBufferSize = 536870912;
    static constexpr std::size_t kLongestFrame = kReceiveBufferSize - 1;

    TCPClient() = default;
    ~TCPClient();
    TCPClient(const TCPClient&) = delete;
    TCPClient& operator=(const TCPClient&) = delete;

    // Connects to host (a dotted numeric IPv4 address) and port and sets the receive time-out.
    // False, with the socket closed, when either fails.
    bool init(const char* host, const std::uint16_t& port, std::string task_id);

    // Sends one frame, all of it. Returns body length + 16 on success, otherwise what the last
    // send reported (-1). A failed send is retried a few times after a pause unless the socket
    // cannot recover or the client is being stopped.
    long send_data(const std::string& body, TCPMsg::TcpMsgType type);

    // Starts the heart thread; call once, after the first heart beat went out.
    void start_heart();

    // Receives frames until a result frame with a good trailer arrives: its body is appended to
    // result, the heart thread is stopped and the acknowledgement is sent; true. Status frames are
    // noted (last_status) and the wait goes on; a result frame with a bad trailer is dropped and
    // the wait goes on. False on a receive error, a closed connection, an empty or over-long frame,
    // an unknown frame type, a status that is not a number, or a result naming another task.
    // WaitInterrupted from the stop check passes through.
    bool wait_recv_task_result(std::string& result, const std::string& task_id);

    // Stops the heart thread and waits for it; harmless when already stopped or never started.
    void stop();

    void close_socket();

    const std::string& last_status() const { return m_last_status; }

private:
    long send_frame(const std::string& body, TCPMsg::TcpMsgType type, bool from_heart_thread);
    // True when the client was stopped during the pause.
    bool heart_pause(std::chrono::milliseconds duration);
    void heart();
    // Receives one whole frame into the buffer; its body length, or 0 when the receive failed (an
    // empty body ends the wait just the same).
    long long full_recv(std::size_t room);
    void on_got_task_result();
    void halt_heart(bool interruptible);

    QTarnisOS::PosixSocket m_socket;
    std::string m_task_id;
    std::thread m_heart_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_heart_done{false};
    std::mutex m_stop_mutex;  // pairs with m_stop_cond so that a stop never misses a pause
    std::condition_variable m_stop_cond;
    std::string m_last_status;
    std::vector<char> m_recv_buffer;  // empty until the first frame
    std::size_t m_recv_used = 0;      // bytes of the buffer the last frame filled
};

// The whole exchange for one task on the channel next to an HTTP port: connects to host at
// port + 1 (wrapping at 65535), sends the first heart beat, keeps beating and waits for the
// result. The results of the connect and of the first send are not consulted: a channel that
// cannot be opened fails in the wait. Exceptions (and WaitInterrupted) reach the caller.
bool tcp_recv_task_result(const std::string& host, std::uint16_t port, const std::string& task_id, std::string& result);

}  // namespace Zelqor3
