/*
 * Tests the TCPMsg frame codec against bytes written by hand. A frame is a 12-byte head (four
 * magic bytes, a 32-bit little-endian type and a 32-bit little-endian body length), then the body,
 * then a 32-bit little-endian trailer equal to the body length. TcpMsgBuffer encodes a body and
 * type into one buffer. decode_frame reads a buffer back against a caller-given frame size limit.
 * verify_msg_crc checks the trailer against the length, and frame_size gives the whole frame
 * length without 32-bit overflow.
 */
#include "QTarnisOS/TCPMsg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace TCPMsg;

namespace {

// Bytes written out by hand, little-endian, so the test does not lean on the encoder.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Splits v into four bytes, lowest first; for example 0x00000102 becomes 02 01 00 00, which the
// wrong-trailer case relies on.
std::string le32(std::uint32_t v) {
    return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

// The type is written only into the low byte of its 32-bit field, with the other three bytes zero,
// so this helper can only express types from 0 to 255.
std::string head(int type, std::uint32_t length) {
    return bytes({0x2A, 0x2A, 0x2A, 0x3C, type, 0, 0, 0}) + le32(length);
}

}  // namespace

TEST(tcp_msg, encodes_the_wire_layout) {
    struct Case {
        const char* name;
        std::string body;
        TcpMsgType type;
        std::string wire;
    };
    const std::vector<Case> cases = {
        {"heart beat", "task-7", TcpMsgType::heart_beat, head(3, 6) + "task-7" + le32(6)},
        {"acknowledgement", "t", TcpMsgType::result_ack, head(4, 1) + "t" + le32(1)},
        {"empty body", "", TcpMsgType::status, head(1, 0) + le32(0)},
        {"body with NUL", std::string("a\0b", 3), TcpMsgType::result, head(2, 3) + std::string("a\0b", 3) + le32(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TcpMsgBuffer frame(c.body, c.type);
        // Each frame adds 16 bytes to its body, 12 of head and 4 of trailer, so the 6-byte
        // "task-7" body gives a 22-byte frame.
        EXPECT_EQ(frame.size, c.body.size() + 16);
        EXPECT_EQ(frame.type, static_cast<int>(c.type));
        EXPECT_EQ(std::string(frame.data.get(), frame.size), c.wire);
    }
}

TEST(tcp_msg, decodes_what_it_encodes) {
    const std::string body = R"({"taskId":"abc","taskResult":"x"})";
    const TcpMsgBuffer frame(body, TcpMsgType::result);
    DecodedFrame out;
    // Passing the frame's own size as max_frame is the tightest limit that still accepts it.
    ASSERT_EQ(decode_frame(frame.data.get(), frame.size, frame.size, out), DecodeStatus::ok);
    EXPECT_EQ(out.header.magic, kMagic);
    EXPECT_EQ(out.header.type, 2);
    EXPECT_EQ(out.body, body);
    // The trailer holds the body length, here 33 bytes of JSON text.
    EXPECT_EQ(out.trailer, body.size());
}

TEST(tcp_msg, decode_table) {
    // Used as max_frame in every case that is not about the limit itself.
    const std::uint64_t kRoom = 536870911;
    struct Case {
        const char* name;
        std::string wire;
        std::uint64_t max_frame;
        DecodeStatus status;
        std::string body;  // when ok
    };
    // The limit is checked before the data is required to be present. "length beyond the receive
    // room" carries one body byte yet gives too_long, since 536870896 + 16 = 536870912 is one over
    // kRoom. With UINT64_MAX as the limit no length is too long, so the same kind of truncated
    // input falls through to short_frame. Bytes after a complete frame are left unread and do not
    // affect the result.
    const std::vector<Case> cases = {
        {"status frame", head(1, 1) + "2" + le32(1), kRoom, DecodeStatus::ok, "2"},
        {"empty body", head(2, 0) + le32(0), kRoom, DecodeStatus::ok, ""},
        {"bytes of the next frame follow", head(1, 1) + "5" + le32(1) + head(2, 0), kRoom, DecodeStatus::ok, "5"},
        {"magic and reserved not checked", bytes({1, 2, 3, 4, 1, 0, 9, 9}) + le32(1) + "3" + le32(1), kRoom,
         DecodeStatus::ok, "3"},
        {"frame exactly at the limit", head(2, 4) + "abcd" + le32(4), 20, DecodeStatus::ok, "abcd"},
        {"nothing", "", kRoom, DecodeStatus::short_frame, ""},
        {"head cut short", head(1, 1).substr(0, 11), kRoom, DecodeStatus::short_frame, ""},
        {"body missing", head(1, 5) + "ab", kRoom, DecodeStatus::short_frame, ""},
        {"trailer cut short", head(1, 1) + "2" + le32(1).substr(0, 3), kRoom, DecodeStatus::short_frame, ""},
        {"wrong trailer", head(2, 2) + "ok" + le32(3), kRoom, DecodeStatus::bad_trailer, ""},
        {"trailer of another length", head(2, 2) + "ok" + le32(0x00000102), kRoom, DecodeStatus::bad_trailer, ""},
        {"one byte over the limit", head(2, 5) + "abcde" + le32(5), 20, DecodeStatus::too_long, ""},
        {"length beyond the receive room", head(2, 536870896) + "x", kRoom, DecodeStatus::too_long, ""},
        // 0xFFFFFFF0 + 16 wraps to 0 in 32 bits; the frame must still count as too long.
        {"length that wraps in 32 bits", head(2, 0xFFFFFFF0u) + le32(0), kRoom, DecodeStatus::too_long, ""},
        {"largest length", head(2, 0xFFFFFFFFu) + "abc", kRoom, DecodeStatus::too_long, ""},
        {"huge length, no limit", head(2, 0xFFFFFFFFu) + "abc", UINT64_MAX, DecodeStatus::short_frame, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedFrame out;
        EXPECT_EQ(decode_frame(c.wire.data(), c.wire.size(), c.max_frame, out), c.status);
        // The body is compared only for accepted frames; the refused cases expect no particular
        // content in out.
        if (c.status == DecodeStatus::ok) {
            EXPECT_EQ(out.body, c.body);
        }
    }
}

TEST(tcp_msg, verify_msg_crc_table) {
    struct Case {
        const char* name;
        std::string wire;
        bool good;
    };
    // A trailer that is absent or cut off counts as a failure rather than a read past the data. In
    // the wrap case the trailer bytes match the length field, but 0xFFFFFFF0 + 16 needs far more
    // than the 16 bytes given, so the check must still fail.
    const std::vector<Case> cases = {
        {"matching trailer", head(2, 3) + "abc" + le32(3), true},
        {"empty body", head(2, 0) + le32(0), true},
        {"trailer off by one", head(2, 3) + "abc" + le32(4), false},
        {"trailer missing", head(2, 3) + "abc", false},
        {"head only", head(2, 3), false},
        {"length that wraps in 32 bits", head(2, 0xFFFFFFF0u) + le32(0xFFFFFFF0u), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verify_msg_crc(c.wire.data(), c.wire.size()), c.good);
    }
}

TEST(tcp_msg, frame_size_does_not_wrap) {
    EXPECT_EQ(frame_size(0), 16u);
    // 0xFFFFFFFF + 16 = 0x10000000F needs 33 bits, so the sum must be formed in a type wider than
    // 32 bits.
    EXPECT_EQ(frame_size(0xFFFFFFFFu), 0x10000000Full);
}
