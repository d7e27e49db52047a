#pragma once
// The one way the service client posts HTTP: a JSON body with the machine-client flag added,
// bzip2-packed above 1 MiB, posted with libcurl; a packed reply is unpacked. Every call has its
// own handle and buffers, so calls on different threads do not interfere. Retries belong to the
// callers.

#include <cstddef>
#include <string>

#include "QTarnisOS/Bzip2Codec.h"

namespace QTarnisOS {

// libcurl's process-wide set-up and tear-down (all features). The machine object calls them
// from its constructor and destructor; libcurl counts the calls, so nested objects are fine.
void http_global_init();
void http_global_cleanup();

// Whether the URL names the http or https scheme (case-insensitively), the only two that the
// client posts to, and holds no NUL byte; http_post refuses any other scheme at libcurl's own
// level as well, and a URL with a NUL byte as malformed.
bool is_http_url(const std::string& url);

struct HttpPostLimits {
    // Largest reply taken off the wire; a longer one fails the transfer.
    std::size_t max_reply = 536870912;
    // Largest unpacked size of a bzip2 reply.
    std::size_t max_unpacked = kBzip2UnpackLimit;
};

// The body re-written compactly with "TarnisOSMachineFlag": true appended as the last member of
// its top-level object (an existing member of that name is kept); numbers keep their texts. Empty
// when the body is not a JSON object; a parse error is reported on standard error as
// "Error parsing JSON: <code>".
std::string add_machine_flag(const std::string& body);

// Where the write callback collects a reply.
struct ReplyBuffer {
    std::string data;
    std::size_t limit = HttpPostLimits{}.max_reply;
};

// libcurl write callback; user_data is a ReplyBuffer. Returns the bytes taken, or 0 (which makes
// libcurl fail the transfer) when the reply would pass its limit or memory runs out.
std::size_t write_response_callback(char* data, std::size_t size, std::size_t count, void* user_data);

// Posts body to url. True when the transfer completed, whatever the HTTP status; reply then holds
// the reply body, unpacked when it came bzip2-packed. False when the body is not a JSON object
// (reply untouched), when the transfer failed (reply = libcurl's error text), or when a packed
// reply cannot be unpacked (reply = a text naming the bzip2 error). The whole transfer is bounded
// by service_timings().request_timeout; TLS peers and host names are verified. The stop check is
// asked while the transfer runs: WaitInterrupted abandons the transfer and reaches the caller.
bool http_post(const std::string& url, const std::string& body, std::string& reply, const HttpPostLimits& limits = {});

}  // namespace QTarnisOS
