// Feeds arbitrary bytes to the unpacking of bzip2 replies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <bzlib.h>

#include "QTarnisOS/Bzip2Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace QTarnisOS;
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    if (!bzip2_looks_packed(reply)) return 0;
    // A small limit keeps every run fast; the limit itself is what is under test.
    constexpr std::size_t kLimit = 1 << 20;
    std::string out;
    const int rc = bzip2_unpack(reply, out, kLimit);
    if (rc != BZ_OK) {
        if (!out.empty()) std::abort();
        return 0;
    }
    if (out.size() > kLimit) std::abort();
    std::string packed, again;
    if (bzip2_pack(out, packed) != BZ_OK || bzip2_unpack(packed, again, kLimit) != BZ_OK || again != out) std::abort();
    return 0;
}
