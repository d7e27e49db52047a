/*
 * Checks the bzip2 helpers: the size threshold above which bodies are packed, round trips,
 * detection of a packed buffer by its first bytes, output limits on packing and unpacking, and the
 * return codes for damaged streams. Packing and unpacking report bzlib's return codes and leave
 * the output string unchanged whenever they fail.
 */
#include "QTarnisOS/Bzip2Codec.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace QTarnisOS;

namespace {

// JSON-like text with enough variety that bzip2 has real work to do.
std::string sample_body(std::size_t size, unsigned seed) {
    // Appends records of the form {"q":dddddd}, of 12 bytes each, until the size is reached;
    // `resize` then trims the last record to the exact size.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> digit('0', '9');
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        out += "{\"q\":";
        for (int i = 0; i < 6; ++i) out.push_back(static_cast<char>(digit(rng)));
        out += "},";
    }
    out.resize(size);
    return out;
}

}  // namespace

// The threshold is strict: exactly 1048576 bytes stays unpacked and one byte more is packed.
TEST(bzip2_codec, packs_only_above_one_mebibyte) {
    struct Case {
        std::size_t size;
        bool packed;
    };
    for (const Case c : std::vector<Case>{{0, false}, {1048575, false}, {1048576, false}, {1048577, true}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(bzip2_should_pack(c.size), c.packed);
    }
}

// Packing does not depend on `bzip2_should_pack`, so both sides of the threshold must round trip
// and shrink.
TEST(bzip2_codec, round_trip_at_the_threshold) {
    for (const std::size_t size : {std::size_t{1048576}, std::size_t{1048577}}) {
        SCOPED_TRACE(size);
        const std::string body = sample_body(size, 7);
        std::string packed;
        ASSERT_EQ(bzip2_pack(body, packed), BZ_OK);
        EXPECT_LT(packed.size(), body.size());
        EXPECT_TRUE(bzip2_looks_packed(packed));
        EXPECT_EQ(packed.substr(0, 4), "BZh9");  // block size 9
        std::string unpacked;
        ASSERT_EQ(bzip2_unpack(packed, unpacked), BZ_OK);
        EXPECT_EQ(unpacked, body);
    }
}

// Random bytes cannot be compressed, so the packed form may be larger; only the round trip is
// checked. The empty body must also come back empty.
TEST(bzip2_codec, round_trip_of_incompressible_and_empty_input) {
    std::mt19937 rng(3);
    std::string noise(300000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    for (const std::string& body : {noise, std::string()}) {
        std::string packed, unpacked;
        ASSERT_EQ(bzip2_pack(body, packed), BZ_OK);
        ASSERT_EQ(bzip2_unpack(packed, unpacked), BZ_OK);
        EXPECT_EQ(unpacked, body);
    }
}

// A 100-byte output limit cannot hold the packed form, and the output string must keep its old
// value.
TEST(bzip2_codec, pack_limit) {
    const std::string body = sample_body(200000, 11);
    std::string packed = "untouched";
    EXPECT_EQ(bzip2_pack(body, packed, 100), BZ_OUTBUFF_FULL);
    EXPECT_EQ(packed, "untouched");
}

// Detection needs at least four bytes and is case-sensitive: "BZh" alone or lowercase "bzh9" is
// not treated as packed.
TEST(bzip2_codec, recognises_a_packed_reply_by_its_head) {
    struct Case {
        std::string data;
        bool packed;
    };
    const std::vector<Case> cases = {
        {"BZh", false},  // three bytes are not a stream
        {"BZh9", true}, {"BZh91AY&SY", true}, {"bzh9", false}, {"{\"errCode\":0}", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(bzip2_looks_packed(c.data), c.packed);
    }
}

TEST(bzip2_codec, damaged_streams_fail) {
    std::string packed;
    ASSERT_EQ(bzip2_pack(sample_body(50000, 5), packed), BZ_OK);
    std::string flipped = packed;
    // XOR with 0x55 alters one bit pattern in the middle of the compressed data while keeping the
    // length.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    struct Case {
        const char* name;
        std::string data;
        int code;
    };
    const std::vector<Case> cases = {
        {"not bzip2 at all", "BZh9 this is plain text", BZ_DATA_ERROR},
        {"wrong magic", "{\"a\":1}", BZ_DATA_ERROR_MAGIC},
        {"cut in half", packed.substr(0, packed.size() / 2), BZ_UNEXPECTED_EOF},
        {"last byte missing", packed.substr(0, packed.size() - 1), BZ_UNEXPECTED_EOF},
        {"a byte changed", flipped, BZ_DATA_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "untouched";
        EXPECT_EQ(bzip2_unpack(c.data, out), c.code);
        // No failing case may leave partial output behind.
        EXPECT_EQ(out, "untouched");
    }
}

TEST(bzip2_codec, bytes_after_the_stream_are_ignored) {
    std::string packed, out;
    ASSERT_EQ(bzip2_pack("hello", packed), BZ_OK);
    ASSERT_EQ(bzip2_unpack(packed + "trailing", out), BZ_OK);
    EXPECT_EQ(out, "hello");
}

// The limit is inclusive: an output exactly `body.size()` long unpacks, and a limit one byte
// smaller returns BZ_OUTBUFF_FULL.
TEST(bzip2_codec, unpack_limit_is_exact) {
    const std::string body(100000, 'z');
    std::string packed;
    ASSERT_EQ(bzip2_pack(body, packed), BZ_OK);
    std::string out;
    EXPECT_EQ(bzip2_unpack(packed, out, body.size()), BZ_OK);
    EXPECT_EQ(out.size(), body.size());
    EXPECT_EQ(bzip2_unpack(packed, out, body.size() - 1), BZ_OUTBUFF_FULL);
}

// A stream of a hundred-odd bytes that unpacks to one byte more than a reply may be: it must be
// refused by the default limit, not unpacked into memory.
TEST(bzip2_codec, bzip2_bomb_is_refused) {
    // Zeros compress so far that a stream under 1000 bytes exceeds the default limit by one byte.
    std::string bomb;
    ASSERT_EQ(bzip2_pack(std::string(kBzip2UnpackLimit + 1, '\0'), bomb), BZ_OK);
    ASSERT_LT(bomb.size(), 1000u);
    std::string out = "untouched";
    EXPECT_EQ(bzip2_unpack(bomb, out), BZ_OUTBUFF_FULL);
    EXPECT_EQ(out, "untouched");
}
