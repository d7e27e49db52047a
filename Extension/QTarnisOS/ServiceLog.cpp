#include "QTarnisOS/ServiceLog.h"

#include "QTarnisOS/JsonParser.h"

#include <algorithm>
#include <cstring>

namespace QTarnisOS {

std::atomic<bool>& get_log_switch() {
    static std::atomic<bool> log_switch{false};
    return log_switch;
}

namespace {

bool is_secret_name(const rapidjson::Value& name) {
    static const char* const secrets[] = {"token", "password", "apiKey"};
    for (const char* secret : secrets) {
        if (name.GetStringLength() == std::strlen(secret) &&
            std::memcmp(name.GetString(), secret, name.GetStringLength()) == 0) {
            return true;
        }
    }
    return false;
}

// Depth is bounded by the parse, so the recursion is too.
void drop_secrets(rapidjson::Value& value) {
    if (value.IsObject()) {
        for (auto it = value.MemberBegin(); it != value.MemberEnd();) {
            if (is_secret_name(it->name)) {
                it = value.EraseMember(it);  // keeps the order of the others
            } else {
                drop_secrets(it->value);
                ++it;
            }
        }
    } else if (value.IsArray()) {
        for (auto& element : value.GetArray()) {
            drop_secrets(element);
        }
    }
}

}  // namespace

std::string loggable_body(const std::string& text) {
    rapidjson::Document doc;
    if (JsonMsg::parse_json(doc, text).IsError()) {
        return "<text not shown: not JSON>";
    }
    drop_secrets(doc);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string loggable_url(const std::string& url) {
    const auto slashes = url.find("//");
    const std::size_t start = slashes == std::string::npos ? 0 : slashes + 2;
    // The user-info ends at the last '@' before the query or fragment. A path holding an '@' is
    // hidden up to it as well: better a log line that shows too little than a password.
    const std::size_t end = std::min(url.find_first_of("?#", start), url.size());
    const auto at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start) return url;
    return url.substr(0, start) + "***" + url.substr(at);
}

}  // namespace QTarnisOS
