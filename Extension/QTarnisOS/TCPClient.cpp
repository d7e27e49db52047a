#include "QTarnisOS/TCPClient.h"
#include "QTarnisOS/NumberText.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include "QTarnisOS/RapidJson.h"
#include "QTarnisOS/ServiceLog.h"
#include "QTarnisOS/ServiceTimings.h"

namespace Zelqor3 {

using QTarnisOS::PosixSocket;
using TCPMsg::TcpMsgType;

namespace {

// A failed send is tried again this many times, one pause apart.
constexpr int kSendRetries = 3;
// The heart thread leaves its pause as soon as it is told to stop, so the join only waits for
// that; a send the peer does not take gets this much grace before the connection is cut.
constexpr std::chrono::milliseconds kJoinPoll{1};
constexpr std::chrono::milliseconds kJoinGrace{20};

// Errors after which the same socket will never take the frame.
bool send_error_is_final(int error) {
    return error != EAGAIN && error != EWOULDBLOCK && error != ENOBUFS && error != ENOMEM;
}

// The "taskId" of a JSON object body, when it has a string one.
bool body_task_id(std::string_view body, std::string& task_id) {
    if (body.empty()) return false;
    rapidjson::Document doc;
    if (JsonMsg::parse_json(doc, body.data(), body.size()).IsError() || !doc.IsObject()) return false;
    const auto it = doc.FindMember("taskId");
    if (it == doc.MemberEnd() || !it->value.IsString()) return false;
    task_id.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

}  // namespace

TCPClient::~TCPClient() {
    halt_heart(false);
    close_socket();
}

bool TCPClient::init(const char* host, const std::uint16_t& port, std::string task_id) {
    m_stop = false;
    m_heart_done = false;
    m_task_id = std::move(task_id);
    if (!m_socket.connect_ipv4(host, port)) {
        TARNIS_LOG_ERROR << "connect error.";
        close_socket();
        return false;
    }
    if (!m_socket.set_receive_timeout(QTarnisOS::service_timings().tcp_receive_timeout)) {
        TARNIS_LOG_ERROR << "Error: TarnisOS client socket setsocketopt SO_RCVTIMEO error.";
        close_socket();
        return false;
    }
    return true;
}

long TCPClient::send_data(const std::string& body, TcpMsgType type) { return send_frame(body, type, false); }

long TCPClient::send_frame(const std::string& body, TcpMsgType type, bool from_heart_thread) {
    const TCPMsg::TcpMsgBuffer frame(body, type);
    constexpr long kFailed = -1;  // what a failed send reports
    for (int attempt = 0;; ++attempt) {
        // Whatever part of the frame the socket takes is never sent again: the peer reads one
        // byte stream and must see every frame once and whole.
        std::size_t sent = 0;
        while (sent < frame.size) {
            const long n = m_socket.send_some(frame.data.get() + sent, frame.size - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        if (sent == frame.size) return static_cast<long>(frame.size);
        const int error = m_socket.last_error();
        TARNIS_LOG_ERROR << "Error: send data error: " << error << ", send return: " << kFailed
                         << ", need send_size=" << frame.size;
        // After part of a frame the stream is out of step, and a resend cannot mend it.
        if (sent != 0) return static_cast<long>(sent);
        if (attempt == kSendRetries || send_error_is_final(error)) return kFailed;
        if (from_heart_thread) {
            if (m_stop || heart_pause(QTarnisOS::service_timings().send_retry_interval)) return kFailed;
        } else {
            QTarnisOS::interruptible_sleep(QTarnisOS::service_timings().send_retry_interval);
        }
    }
}

void TCPClient::start_heart() {
    if (m_heart_thread.joinable()) return;
    m_heart_done = false;
    m_heart_thread = std::thread(&TCPClient::heart, this);
}

bool TCPClient::heart_pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(m_stop_mutex);
    return m_stop_cond.wait_for(lock, duration, [this] { return m_stop.load(); });
}

void TCPClient::heart() {
    // This thread answers only to the client's stop flag: the process-wide stop check belongs to
    // the caller's thread, which sets the flag when it leaves the wait.
    const auto interval = QTarnisOS::service_timings().heart_beat_interval;
    while (!m_stop) {
        try {
            if (m_task_id.empty()) {
                TARNIS_LOG_ERROR << "Task if empty!";
                break;
            }
            TARNIS_LOG_INFO << "On heart for task: " << m_task_id;
            const long sent = send_frame(m_task_id, TcpMsgType::heart_beat, true);
            if (sent != static_cast<long>(m_task_id.size() + TCPMsg::kFrameOverhead)) {
                TARNIS_LOG_ERROR << "tcp send taskID failed: " << sent << "B, taskid=" << m_task_id;
                break;
            }
        } catch (...) {
            TARNIS_LOG_ERROR << "Unknow error.";
        }
        if (heart_pause(interval)) break;
    }
    TARNIS_LOG_INFO << "On heart-thread exit.";
    m_heart_done = true;
}

long long TCPClient::full_recv(std::size_t room) {
    // Only the bytes the previous frame used can be stale; the rest was never written.
    if (m_recv_used != 0) std::memset(m_recv_buffer.data(), 0, m_recv_used);
    m_recv_used = 0;
    if (m_recv_buffer.size() < TCPMsg::kFrameOverhead) m_recv_buffer.resize(TCPMsg::kFrameOverhead);

    std::uint64_t expected = 0;  // 0 until the head is in
    std::size_t received = 0;
    std::size_t want = TCPMsg::kFrameOverhead;
    std::uint32_t length = 0;
    for (;;) {
        const auto r = m_socket.receive(m_recv_buffer.data() + received, want);
        if (r.status == PosixSocket::RecvStatus::timed_out) continue;
        if (r.status != PosixSocket::RecvStatus::data) {
            TARNIS_LOG_WARNING << "Warn: recv on error_num: " << m_socket.last_error();
            m_recv_used = received;
            return 0;
        }
        TARNIS_LOG_INFO << "On full_recv tmp_recv " << r.bytes << " B";
        received += r.bytes;
        if (expected == 0 && received >= TCPMsg::kHeaderSize) {
            TCPMsg::TcpMsg header;
            TCPMsg::read_header(m_recv_buffer.data(), received, header);
            length = header.length;
            expected = TCPMsg::frame_size(length);
            if (expected > room) {
                TARNIS_LOG_ERROR << "Error: frame of " << expected << " B exceeds the receive room of " << room << " B";
                m_recv_used = received;
                return 0;
            }
            if (m_recv_buffer.size() < expected) m_recv_buffer.resize(static_cast<std::size_t>(expected));
        }
        if (expected != 0 && received == expected) {
            TARNIS_LOG_INFO << "Recv full_recv tmp_recv " << r.bytes << " B";
            break;
        }
        want = expected != 0 ? static_cast<std::size_t>(expected) - received : TCPMsg::kFrameOverhead - received;
    }
    m_recv_used = received;
    TARNIS_LOG_INFO << "On full_recv total recv " << received << " B, msg-body size=" << length;
    return length;
}

bool TCPClient::wait_recv_task_result(std::string& result, const std::string& task_id) {
    TARNIS_LOG_INFO << "recv_msg:" << result;
    try {
        for (;;) {
            const long long h = full_recv(kLongestFrame);
            TARNIS_LOG_INFO << "tmp recv " << h << " B";
            if (h < 1) {
                const int error = m_socket.last_error();
                TARNIS_LOG_ERROR << "Error: On recv failed: " << error;
                if (error != EAGAIN && error != EWOULDBLOCK) {
                    TARNIS_LOG_ERROR << "Error: Stop recv result !!!";
                }
                return false;
            }
            TCPMsg::TcpMsg header;
            TCPMsg::read_header(m_recv_buffer.data(), m_recv_used, header);
            const std::string_view body(m_recv_buffer.data() + TCPMsg::kHeaderSize, header.length);

            if (header.type == static_cast<std::uint16_t>(TcpMsgType::result) &&
                !TCPMsg::verify_msg_crc(m_recv_buffer.data(), m_recv_used)) {
                // A damaged frame is no result; the service sends the result again.
                TARNIS_LOG_WARNING << "Warn: result frame dropped for task: " << task_id;
                continue;
            }
            std::string body_id;
            if (body_task_id(body, body_id) && body_id != task_id) {
                TARNIS_LOG_INFO << "Wrong taskId: " << body_id;
                return false;
            }

            if (header.type == static_cast<std::uint16_t>(TcpMsgType::status)) {
                m_last_status.assign(body);
                TARNIS_LOG_INFO << "tcp recv status: " << m_last_status << ", for task:" << task_id;
                const unsigned long status = QTarnisOS::stoul_text(m_last_status);
                if (status == 4 || status == 35) {
                    TARNIS_LOG_ERROR << "Error: the status for task " << task_id << " is " << status;
                }
                continue;
            }
            if (header.type == static_cast<std::uint16_t>(TcpMsgType::result)) {
                stop();
                result.append(body);
                TARNIS_LOG_INFO << " tmp recv result size:" << h;
                TARNIS_LOG_INFO << "recv result-msg for task: " << task_id;
                on_got_task_result();
                return true;
            }
            TARNIS_LOG_ERROR << "Error: Undef msg type:" << header.type;
            return false;
        }
    } catch (const std::exception&) {
        TARNIS_LOG_ERROR << "Error: unknow error on recv task-result.";
        return false;
    }
}

void TCPClient::on_got_task_result() {
    const long sent = send_data(m_task_id, TcpMsgType::result_ack);
    if (sent != static_cast<long>(m_task_id.size() + TCPMsg::kFrameOverhead)) {
        TARNIS_LOG_ERROR << "tcp send task_result_ack failed: " << sent << "B, taskid=" << m_task_id;
    }
}

void TCPClient::stop() { halt_heart(true); }

void TCPClient::halt_heart(bool interruptible) {
    {
        std::lock_guard<std::mutex> lock(m_stop_mutex);
        m_stop = true;
    }
    m_stop_cond.notify_all();
    if (!m_heart_thread.joinable()) return;
    if (interruptible) {
        // The heart thread leaves its pause at once; only a send that the peer does not take can
        // hold it, and that wait may be abandoned.
        while (!m_heart_done) QTarnisOS::interruptible_sleep(kJoinPoll);
    } else {
        // Nobody can be asked to wait here: unblock a stuck send by ending the connection.
        const auto deadline = std::chrono::steady_clock::now() + kJoinGrace;
        while (!m_heart_done && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kJoinPoll);
        }
        if (!m_heart_done) m_socket.shutdown();
    }
    m_heart_thread.join();
    m_heart_thread = std::thread();
}

void TCPClient::close_socket() {
    // The heart thread sends on this socket; it must be gone before the handle can be reused.
    if (m_heart_thread.joinable()) halt_heart(false);
    if (m_socket.is_open()) {
        TARNIS_LOG_INFO << "On close socket : " << m_socket.handle();
        m_socket.close();
    }
}

bool tcp_recv_task_result(const std::string& host, std::uint16_t port, const std::string& task_id,
                          std::string& result) {
    TCPClient client;
    const auto channel_port = static_cast<std::uint16_t>(port + 1);
    client.init(host.c_str(), channel_port, task_id);
    client.send_data(task_id, TcpMsgType::heart_beat);
    client.start_heart();
    const bool ok = client.wait_recv_task_result(result, task_id);
    client.stop();
    client.close_socket();
    return ok;
}

}  // namespace Zelqor3
