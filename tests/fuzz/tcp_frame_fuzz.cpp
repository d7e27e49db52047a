// Feeds arbitrary bytes to the frame decoder as if they had come off the result channel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QTarnisOS/TCPMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace TCPMsg;
    // The first byte picks the room the receiver allows, so short limits get exercised too.
    std::uint64_t room = 536870911;
    if (size > 0) {
        room = data[0] % 2 ? 536870911 : data[0];
        ++data;
        --size;
    }
    // A copy of exactly the given size, so reading past it is caught.
    char* bytes = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(bytes, data, size);

    DecodedFrame frame;
    const DecodeStatus status = decode_frame(bytes, size, room, frame);
    if (status == DecodeStatus::ok) {
        if (frame_size(frame.header.length) > size || frame_size(frame.header.length) > room) std::abort();
        if (frame.body.data() != bytes + kHeaderSize || frame.body.size() != frame.header.length) std::abort();
        if (!verify_msg_crc(bytes, size)) std::abort();
        // What decodes must encode back to the same frame (magic and reserved field aside).
        const TcpMsgBuffer again(frame.body, static_cast<TcpMsgType>(frame.header.type));
        if (again.size != frame_size(frame.header.length)) std::abort();
        if (std::memcmp(again.data.get() + 4, bytes + 4, 2) != 0) std::abort();
        if (std::memcmp(again.data.get() + 8, bytes + 8, again.size - 8) != 0) std::abort();
    } else if (status == DecodeStatus::bad_trailer) {
        if (verify_msg_crc(bytes, size)) std::abort();
    }
    std::free(bytes);
    return 0;
}
