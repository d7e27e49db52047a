#pragma once
// bzip2 wrapping of HTTP bodies: large request bodies are packed, and replies that come packed
// are unpacked. Both directions are bounded, so a hostile or corrupt stream ends in an error
// code instead of exhausting memory.

#include <cstddef>
#include <string>
#include <string_view>

namespace QTarnisOS {

// Bodies longer than this are packed (1 MiB; a body of exactly 1 MiB goes out plain).
inline constexpr std::size_t kBzip2PackThreshold = 1048576;
// Largest packed body accepted; a body that does not pack into it is sent plain.
inline constexpr std::size_t kBzip2PackLimit = 67108864;
// Largest unpacked reply accepted.
inline constexpr std::size_t kBzip2UnpackLimit = 134217728;

bool bzip2_should_pack(std::size_t body_size);

// Packs with block size 9, verbosity 0 and the library's default work factor. Returns the
// library's result code (BZ_OK on success, BZ_OUTBUFF_FULL when the packed form would exceed
// limit, BZ_PARAM_ERROR for input of 4 GiB or more); out holds the packed bytes only on BZ_OK.
int bzip2_pack(std::string_view in, std::string& out, std::size_t limit = kBzip2PackLimit);

// A packed reply is recognised by its stream head: more than three bytes, starting "BZh".
bool bzip2_looks_packed(std::string_view data);

// Unpacks one bzip2 stream; bytes after its end are ignored. Returns BZ_OK, or the library's
// error code (BZ_DATA_ERROR, BZ_DATA_ERROR_MAGIC, BZ_UNEXPECTED_EOF, ...), or BZ_OUTBUFF_FULL
// when the unpacked data would exceed limit. out holds the unpacked bytes only on BZ_OK.
int bzip2_unpack(std::string_view in, std::string& out, std::size_t limit = kBzip2UnpackLimit);

}  // namespace QTarnisOS
