#include "QTarnisOS/TCPMsg.h"

#include <cstring>
#include <stdexcept>

#include "QTarnisOS/ServiceLog.h"

namespace TCPMsg {

namespace {

void put_u16(char* at, std::uint16_t v) {
    at[0] = static_cast<char>(v & 0xFF);
    at[1] = static_cast<char>(v >> 8);
}

void put_u32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint16_t get_u16(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t get_u32(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

}  // namespace

TcpMsgBuffer::TcpMsgBuffer(std::string_view body, TcpMsgType msg_type) {
    if (body.size() > std::uint64_t{UINT32_MAX} - kFrameOverhead) throw std::length_error("frame body too long");
    const auto length = static_cast<std::uint32_t>(body.size());
    size = length + static_cast<std::uint32_t>(kFrameOverhead);
    type = static_cast<std::int32_t>(msg_type);
    data = std::shared_ptr<char[]>(new char[size]);
    char* p = data.get();
    put_u32(p, kMagic);
    put_u16(p + 4, static_cast<std::uint16_t>(msg_type));
    put_u16(p + 6, 0);
    put_u32(p + 8, length);
    if (length != 0) std::memcpy(p + kHeaderSize, body.data(), length);
    put_u32(p + kHeaderSize + length, length);
}

bool read_header(const char* data, std::size_t size, TcpMsg& header) {
    if (size < kHeaderSize) return false;
    header.magic = get_u32(data);
    header.type = get_u16(data + 4);
    header.reserved = get_u16(data + 6);
    header.length = get_u32(data + 8);
    return true;
}

DecodeStatus decode_frame(const char* data, std::size_t size, std::uint64_t max_frame, DecodedFrame& out) {
    TcpMsg header;
    if (!read_header(data, size, header)) return DecodeStatus::short_frame;
    const std::uint64_t total = frame_size(header.length);
    if (total > max_frame) return DecodeStatus::too_long;
    if (total > size) return DecodeStatus::short_frame;
    out.header = header;
    out.body = std::string_view(data + kHeaderSize, header.length);
    out.trailer = get_u32(data + kHeaderSize + header.length);
    return out.trailer == header.length ? DecodeStatus::ok : DecodeStatus::bad_trailer;
}

bool verify_msg_crc(const char* frame, std::size_t size) {
    TcpMsg header;
    if (!read_header(frame, size, header) || frame_size(header.length) > size) {
        TARNIS_LOG_ERROR << "Error: frame shorter than its length, recv " << size << " B";
        return false;
    }
    const std::uint32_t trailer = get_u32(frame + kHeaderSize + header.length);
    if (trailer == header.length) return true;
    TARNIS_LOG_ERROR << "Error: Crc failed, recv crc_val=" << trailer << ", target_crc_val=" << header.length;
    return false;
}

}  // namespace TCPMsg
