#include "QTarnisOS/Bzip2Codec.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>

namespace QTarnisOS {

namespace {

constexpr int kBlockSize = 9;
constexpr int kVerbosity = 0;
constexpr int kWorkFactor = 0;  // the library's default
constexpr int kSmallMemory = 0;

// bzip2 grows incompressible input by at most 1% plus 600 bytes; an output buffer of that size
// never runs short, so the packing limit only matters when it is smaller.
std::size_t pack_bound(std::size_t n) { return n + n / 100 + 601; }

// Ends the stream however the unpacking leaves it.
struct DecompressStream {
    bz_stream s{};
    bool open = false;
    ~DecompressStream() {
        if (open) BZ2_bzDecompressEnd(&s);
    }
};

}  // namespace

bool bzip2_should_pack(std::size_t body_size) { return body_size > kBzip2PackThreshold; }

int bzip2_pack(std::string_view in, std::string& out, std::size_t limit) {
    if (in.size() >= UINT_MAX) return BZ_PARAM_ERROR;
    const std::size_t room = std::min({limit, pack_bound(in.size()), std::size_t{UINT_MAX}});
    std::string packed(room, '\0');
    unsigned int packed_len = static_cast<unsigned int>(room);
    // The library takes a non-const source pointer but does not write through it.
    const int rc = BZ2_bzBuffToBuffCompress(packed.data(), &packed_len, const_cast<char*>(in.data()),
                                            static_cast<unsigned int>(in.size()), kBlockSize, kVerbosity, kWorkFactor);
    if (rc != BZ_OK) return rc;
    packed.resize(packed_len);
    out = std::move(packed);
    return BZ_OK;
}

bool bzip2_looks_packed(std::string_view data) { return data.size() > 3 && data.compare(0, 3, "BZh") == 0; }

int bzip2_unpack(std::string_view in, std::string& out, std::size_t limit) {
    if (in.size() >= UINT_MAX) return BZ_PARAM_ERROR;
    DecompressStream stream;
    int rc = BZ2_bzDecompressInit(&stream.s, kVerbosity, kSmallMemory);
    if (rc != BZ_OK) return rc;
    stream.open = true;
    stream.s.next_in = const_cast<char*>(in.data());
    stream.s.avail_in = static_cast<unsigned int>(in.size());

    // Grow the output as the stream unpacks instead of reserving the whole limit up front: most
    // replies are a few kilobytes, and the limit is what stops a bzip2 bomb.
    std::string unpacked(std::min(limit, std::max<std::size_t>(in.size() * 4, 65536)), '\0');
    std::size_t produced = 0;
    for (;;) {
        if (produced == unpacked.size()) {
            if (unpacked.size() >= limit) return BZ_OUTBUFF_FULL;
            unpacked.resize(std::min(limit, unpacked.size() * 2));
        }
        const std::size_t room = std::min<std::size_t>(unpacked.size() - produced, UINT_MAX);
        stream.s.next_out = unpacked.data() + produced;
        stream.s.avail_out = static_cast<unsigned int>(room);
        rc = BZ2_bzDecompress(&stream.s);
        produced += room - stream.s.avail_out;
        if (rc == BZ_STREAM_END) break;
        if (rc != BZ_OK) return rc;
        if (stream.s.avail_in == 0 && stream.s.avail_out != 0) return BZ_UNEXPECTED_EOF;
    }
    unpacked.resize(produced);
    out = std::move(unpacked);
    return BZ_OK;
}

}  // namespace QTarnisOS
