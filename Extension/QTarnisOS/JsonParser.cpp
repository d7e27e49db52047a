#include "QTarnisOS/JsonParser.h"

#include <cstring>
#include <stdexcept>

namespace JsonMsg {

JsonParser::JsonParser() = default;
JsonParser::~JsonParser() = default;

bool JsonParser::load(const std::string& text, const std::string& msg_type) {
    if (parse_json(m_document, text).IsError()) {
        return false;
    }
    m_root = static_cast<rapidjson::Value&>(m_document);  // moves; the document is null again
    if (!msg_type.empty()) {
        const rapidjson::Value* type = member("msg_type");
        if (type && type->IsString() && value_to_string(*type) != msg_type) {
            return false;
        }
    }
    m_empty = false;
    return true;
}

const rapidjson::Value* JsonParser::member(const std::string& key) const {
    if (!m_root.IsObject()) {
        return nullptr;
    }
    const auto it = m_root.FindMember(rapidjson::StringRef(key.c_str()));
    return it == m_root.MemberEnd() ? nullptr : &it->value;
}

bool JsonParser::has_member(const std::string& key) const { return member(key) != nullptr; }

bool JsonParser::is_array(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsArray();
}

bool JsonParser::is_bool(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsBool();
}

bool JsonParser::is_string(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsString();
}

bool JsonParser::is_int(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsInt();
}

bool JsonParser::has_nonzero_int(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    if (!v) {
        return false;
    }
    if (v->IsInt()) {
        return v->GetInt() != 0;
    }
    if (v->IsUint()) {
        return v->GetUint() != 0;
    }
    if (v->IsInt64()) {
        return static_cast<std::uint32_t>(v->GetInt64()) != 0;
    }
    if (v->IsUint64()) {
        return static_cast<std::uint32_t>(v->GetUint64()) != 0;
    }
    if (v->IsDouble()) {
        const double d = v->GetDouble();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return static_cast<std::uint32_t>(bits) != 0;
    }
    if (v->IsString()) {
        return v->GetStringLength() != 0;
    }
    if (v->IsArray()) {
        return !v->Empty();
    }
    if (v->IsObject()) {
        return v->MemberCount() != 0;
    }
    return false;  // true, false, null
}

std::string JsonParser::value_to_string(const rapidjson::Value& value) {
    return value.IsString() ? std::string(value.GetString()) : std::string();
}

std::string JsonParser::get_string(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v ? value_to_string(*v) : std::string();
}

std::uint32_t JsonParser::get_uint(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsUint() ? v->GetUint() : 0;
}

std::int32_t JsonParser::get_int(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsInt() ? v->GetInt() : 0;
}

std::uint64_t JsonParser::get_uint64(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsUint64() ? v->GetUint64() : 0;
}

bool JsonParser::get_bool(const std::string& key) const {
    const rapidjson::Value* v = member(key);
    return v && v->IsTrue();
}

void JsonParser::get_double_array(const std::string& key, std::vector<double>& out) const {
    out.clear();
    const rapidjson::Value* v = member(key);
    if (!v || !v->IsArray()) {
        return;
    }
    out.reserve(v->Size());
    for (const auto& element : v->GetArray()) {
        out.push_back(element.IsNumber() ? element.GetDouble() : 0.0);
    }
}

void JsonParser::get_uint_array(const std::string& key, std::vector<std::uint32_t>& out) const {
    out.clear();
    const rapidjson::Value* v = member(key);
    if (!v || !v->IsArray()) {
        return;
    }
    out.reserve(v->Size());
    for (const auto& element : v->GetArray()) {
        if (element.IsUint()) {
            out.push_back(element.GetUint());
        } else if (element.IsInt()) {
            out.push_back(static_cast<std::uint32_t>(element.GetInt()));
        } else {
            out.push_back(0);
        }
    }
}

void JsonParser::get_string_array(const std::string& key, std::vector<std::string>& out) const {
    out.clear();
    const rapidjson::Value* v = member(key);
    if (!v || !v->IsArray()) {
        return;
    }
    out.reserve(v->Size());
    for (const auto& element : v->GetArray()) {
        out.push_back(value_to_string(element));
    }
}

std::vector<std::string> JsonParser::get_string_array(const std::string& key) const {
    std::vector<std::string> out;
    get_string_array(key, out);
    return out;
}

void JsonParser::begin_object() { m_document.Parse("{}"); }

void JsonParser::add_member(const std::string& key, const std::string& value) {
    if (!m_document.IsObject()) {
        throw std::logic_error("JsonParser::add_member before begin_object");
    }
    auto& allocator = m_document.GetAllocator();
    rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
    rapidjson::Value text(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator);
    m_document.AddMember(name, text, allocator);
}

std::string JsonParser::to_string(bool pretty) const {
    rapidjson::StringBuffer buffer;
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        m_document.Accept(writer);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        m_document.Accept(writer);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string json_value_to_text(const rapidjson::Value& value) {
    if (!value.IsObject() && !value.IsArray()) {
        return std::string();
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace JsonMsg
