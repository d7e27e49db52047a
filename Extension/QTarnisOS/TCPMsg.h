#pragma once
// The frame of the per-task result channel. Every message in both directions is one frame,
// all integers little-endian:
//   magic 0x3C2A2A2A | type (16 bits) | 0 (16 bits) | length N (32 bits) | N body bytes | N again
// The repeated length at the end is what the receiver checks a result frame against.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace TCPMsg {

enum class TcpMsgType : std::uint16_t {
    status = 1,      // service to client: the task state as decimal text
    result = 2,      // service to client: the task's result message (JSON text)
    heart_beat = 3,  // client to service: the task id
    result_ack = 4,  // client to service: the task id
};

inline constexpr std::uint32_t kMagic = 0x3C2A2A2A;
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kTrailerSize = 4;
inline constexpr std::size_t kFrameOverhead = kHeaderSize + kTrailerSize;

// The fixed head of a frame as it stands on the wire.
struct TcpMsg {
    std::uint32_t magic = 0;
    std::uint16_t type = 0;
    std::uint16_t reserved = 0;
    std::uint32_t length = 0;  // body bytes
};

// An outgoing frame built from a body and a type. The bytes are shared so that a copy of the
// buffer is cheap; they are never changed after construction.
struct TcpMsgBuffer {
    // Throws std::length_error when the body does not fit the 32-bit length field.
    TcpMsgBuffer(std::string_view body, TcpMsgType type);

    std::shared_ptr<char[]> data;
    std::uint32_t size = 0;  // body length + 16
    std::int32_t type = 0;
};

// Whole frame size for a body length, in 64 bits so that a hostile length cannot wrap around.
constexpr std::uint64_t frame_size(std::uint32_t body_length) { return std::uint64_t{body_length} + kFrameOverhead; }

// Reads the head of a frame; false when fewer than kHeaderSize bytes are given.
bool read_header(const char* data, std::size_t size, TcpMsg& header);

enum class DecodeStatus {
    ok,
    short_frame,  // fewer bytes than the head announces
    too_long,     // the announced frame is longer than the caller allows
    bad_trailer,  // the trailer does not repeat the length
};

struct DecodedFrame {
    TcpMsg header;
    std::string_view body;  // points into the decoded bytes
    std::uint32_t trailer = 0;
};

// Decodes the frame at the start of data. The announced length is checked against both
// max_frame and the bytes given before anything past the head is read. Neither the magic nor
// the reserved field is checked: the service has never been strict about them.
DecodeStatus decode_frame(const char* data, std::size_t size, std::uint64_t max_frame, DecodedFrame& out);

// True when the trailer of the frame repeats its length; logs the mismatch otherwise. A frame
// shorter than its head announces fails too.
bool verify_msg_crc(const char* frame, std::size_t size);

}  // namespace TCPMsg
