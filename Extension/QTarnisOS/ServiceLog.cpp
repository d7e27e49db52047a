#include "QTarnisOS/ServiceLog.h"

#include "QTarnisOS/JsonParser.h"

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

}  // namespace QTarnisOS
