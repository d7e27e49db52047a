#include "QTarnisOS/HttpPoster.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>

#include "QTarnisOS/RapidJson.h"
#include "QTarnisOS/ServiceLog.h"
#include "QTarnisOS/ServiceTimings.h"

namespace QTarnisOS {

namespace {

const char* const kRequestHeaders[] = {
    "Content-Type: application/json;charset=UTF-8",
    "Server: nginx/1.16.1",
    "Connection: keep-alive",
    "Transfer-Encoding: chunked",
    // libcurl would add "Expect: 100-continue" to a large body and then hold the body back until
    // the server answers or a second passes; the service never asks for that round trip.
    "Expect:",
};

// libcurl's own upload buffer, and the largest it accepts.
constexpr std::size_t kDefaultUploadBuffer = 65536;
constexpr std::size_t kLargestUploadBuffer = 2097152;

struct CurlHandleDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Packs a large body; on any packing failure the plain body goes out, as the service takes both.
// Returns the bytes to post: either body itself or packed.
const std::string& maybe_pack(const std::string& body, std::string& packed) {
    if (!bzip2_should_pack(body.size())) return body;
    const auto start = std::chrono::steady_clock::now();
    const int rc = bzip2_pack(body, packed);
    if (rc != 0) {
        TARNIS_LOG_WARNING << "Warn: bz2 compress failed: " << rc;
    } else {
        TARNIS_LOG_INFO << "bz2 compress successed, data-len:" << body.size() << "->" << packed.size();
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    TARNIS_LOG_INFO << "The bz2 compress takes " << static_cast<double>(us.count()) / 1000000 << " s";
    return rc == 0 ? packed : body;
}

// The transfer asks the stop check while it runs, so that a post can be abandoned like any other
// wait. Nothing may be thrown through libcurl: the exception is kept, the transfer aborted, and
// the exception thrown again once libcurl has returned.
struct TransferWatch {
    std::exception_ptr stopped;
};

int on_transfer_progress(void* user_data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* watch = static_cast<TransferWatch*>(user_data);
    try {
        check_stop();
        return 0;
    } catch (...) {
        watch->stopped = std::current_exception();
        return 1;
    }
}

void restrict_to_http(CURL* h) {
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
}

}  // namespace

bool is_http_url(const std::string& url) {
    const auto starts_with = [&url](const char* scheme) {
        const std::size_t n = std::strlen(scheme);
        if (url.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        }
        return true;
    };
    // libcurl reads the URL up to its first NUL: whatever follows would be dropped unseen.
    if (url.find('\0') != std::string::npos) return false;
    return starts_with("http://") || starts_with("https://");
}

void http_global_init() { curl_global_init(CURL_GLOBAL_ALL); }

void http_global_cleanup() { curl_global_cleanup(); }

namespace {

// Passes a body's parse events on to the writer and appends the flag just before the top-level
// object closes. Numbers go on as written: a round trip through a double can move a long decimal
// by one unit in the last place. A body whose top-level value is not an object is read to its end
// and writes nothing.
class FlaggedBodyWriter {
public:
    explicit FlaggedBodyWriter(rapidjson::Writer<rapidjson::StringBuffer>& writer) : m_writer(writer) {}

    bool Null() { return first(false) || m_writer.Null(); }
    bool Bool(bool b) { return first(false) || m_writer.Bool(b); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return first(false) || m_writer.RawValue(text, length, rapidjson::kNumberType);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return first(false) || m_writer.String(text, length);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) { return m_skip || m_writer.Key(text, length); }
    bool StartObject() { return enter() && (first(true) || m_writer.StartObject()); }
    bool StartArray() { return enter() && (first(false) || m_writer.StartArray()); }
    bool EndObject(rapidjson::SizeType) {
        if (--m_depth == 0 && !m_skip) {
            m_writer.Key("TarnisOSMachineFlag");
            m_writer.Bool(true);
        }
        return m_skip || m_writer.EndObject();
    }
    bool EndArray(rapidjson::SizeType) {
        --m_depth;
        return m_skip || m_writer.EndArray();
    }
    // Numbers arrive as texts only; these complete the reader's handler interface.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }

    bool wrote_object() const { return m_started && !m_skip; }

private:
    // True when nothing is to be written: the first value decides whether the body is an object.
    bool first(bool object) {
        if (!m_started) {
            m_started = true;
            m_skip = !object;
        }
        return m_skip;
    }
    // The same nesting limit as every parse of the client: the reader recurses per level.
    bool enter() { return ++m_depth <= JsonMsg::kMaxJsonDepth; }

    rapidjson::Writer<rapidjson::StringBuffer>& m_writer;
    unsigned m_depth = 0;
    bool m_started = false;
    bool m_skip = false;
};

}  // namespace

std::string add_machine_flag(const std::string& body) {
    // Read as every parse of the client reads its text: up to the first NUL, within the size cap.
    const std::size_t length = std::min(body.find('\0'), body.size());
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    FlaggedBodyWriter flagged(writer);
    rapidjson::ParseResult parsed(rapidjson::kParseErrorTermination, 0);
    if (length <= JsonMsg::kMaxJsonTextBytes) {
        rapidjson::MemoryStream memory(body.data(), length);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        rapidjson::Reader reader;
        parsed = reader.Parse<JsonMsg::kJsonParseFlags | rapidjson::kParseNumbersAsStringsFlag>(input, flagged);
    }
    if (parsed.IsError()) {
        std::cerr << "Error parsing JSON: " << static_cast<int>(parsed.Code()) << '\n';
        return {};
    }
    // Every body the client posts is an object; anything else has nowhere to carry the flag.
    if (!flagged.wrote_object()) return {};
    return std::string(out.GetString(), out.GetSize());
}

std::size_t write_response_callback(char* data, std::size_t size, std::size_t count, void* user_data) {
    auto* reply = static_cast<ReplyBuffer*>(user_data);
    const std::size_t n = size * count;
    if (n > reply->limit || reply->data.size() > reply->limit - n) {
        TARNIS_LOG_ERROR << "Error: reply longer than " << reply->limit << " B, transfer abandoned";
        return 0;
    }
    try {
        reply->data.append(data, n);
    } catch (const std::bad_alloc&) {
        std::cerr << "Error: malloc error." << '\n';
        return 0;
    }
    return n;
}

bool http_post(const std::string& url, const std::string& body, std::string& reply, const HttpPostLimits& limits) {
    const std::string flagged = add_machine_flag(body);
    if (flagged.empty()) {
        TARNIS_LOG_INFO << "add TarnisOSMachine flag failed!";
        return false;
    }
    std::string packed;
    const std::string& posted = maybe_pack(flagged, packed);

    reply.clear();
    if (url.find('\0') != std::string::npos) {
        // libcurl would read the URL only up to the NUL and post somewhere else.
        reply = curl_easy_strerror(CURLE_URL_MALFORMAT);
        return false;
    }
    std::unique_ptr<CURL, CurlHandleDeleter> handle(curl_easy_init());
    if (!handle) {
        reply = curl_easy_strerror(CURLE_FAILED_INIT);
        return false;
    }
    std::unique_ptr<curl_slist, CurlListDeleter> headers;
    for (const char* h : kRequestHeaders) {
        curl_slist* grown = curl_slist_append(headers.get(), h);
        if (!grown) {
            reply = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
            return false;
        }
        headers.release();
        headers.reset(grown);
    }

    ReplyBuffer received;
    received.limit = limits.max_reply;
    TransferWatch watch;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(service_timings().request_timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Whatever URL reaches this point, libcurl itself speaks only HTTP(S) here and follows no
    // redirect elsewhere: a file://, ftp:// or gopher:// URL fails as an unsupported protocol.
    restrict_to_http(h);
    curl_easy_setopt(h, CURLOPT_HEADER, 0L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (posted.size() > kDefaultUploadBuffer) {
        // Fewer, larger chunks for a large body: the service reads each chunk separately.
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE,
                         static_cast<long>(std::min(posted.size(), kLargestUploadBuffer)));
    }
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, posted.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(posted.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_response_callback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_transfer_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);

    const CURLcode rc = curl_easy_perform(h);
    if (watch.stopped) std::rethrow_exception(watch.stopped);
    if (rc != CURLE_OK) {
        reply = curl_easy_strerror(rc);
        return false;
    }

    if (!bzip2_looks_packed(received.data)) {
        reply = std::move(received.data);
        return true;
    }
    try {
        std::string unpacked;
        const int bz = bzip2_unpack(received.data, unpacked, limits.max_unpacked);
        if (bz != 0) {
            // A reply that announces bzip2 and does not unpack is damaged; handing its raw bytes on
            // as if they were the answer would only move the failure to the JSON reader.
            TARNIS_LOG_ERROR << "Error: bz2 decompress failed: " << bz;
            reply = "bz2 decompress failed: " + std::to_string(bz);
            return false;
        }
        TARNIS_LOG_INFO << "bz2 decompress successed, data-len:" << received.data.size() << "->" << unpacked.size();
        reply = std::move(unpacked);
        return true;
    } catch (const std::exception& e) {
        TARNIS_LOG_ERROR << "Error: tarnisos machine curl_post fail: " << e.what() << ", resp:" << reply;
        return false;
    }
}

}  // namespace QTarnisOS
