#pragma once
// Shared by the machine and back-end tests: one local service per test suite, short waits, and
// the service's records read back as plain structs. Standard output (the service log and the
// result reports) is captured with StdoutCapture.h.

#include "QTarnisOS/RapidJson.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LocalTarnisService.h"
#include "QTarnisOS/QTarnisTypes.h"
#include "QTarnisOS/ServiceLog.h"
#include "QTarnisOS/ServiceTimings.h"
#include "StdoutCapture.h"

namespace QTarnisOS {
// Failure messages show codes as numbers.
inline void PrintTo(ErrorCode code, std::ostream* os) { *os << static_cast<std::uint32_t>(code); }
}  // namespace QTarnisOS

namespace machine_test {

using namespace std::chrono_literals;

// The service's waits, shortened so that a give-up after eleven posts takes milliseconds. The
// counts stay the service's own.
inline void use_short_timings() {
    auto& t = QTarnisOS::service_timings();
    t = QTarnisOS::ServiceTimings{};
    t.post_retry_interval = 2ms;
    t.poll_interval = 5ms;
    t.handover_interval = 5ms;
    t.heart_beat_interval = 50ms;
    t.tcp_receive_timeout = 200ms;
    t.request_timeout = 10000ms;
}

inline void restore_timings() {
    QTarnisOS::service_timings() = QTarnisOS::ServiceTimings{};
    QTarnisOS::set_stop_check(nullptr);
    QTarnisOS::get_log_switch().store(false);
}

struct Request {
    std::string path;
    std::string body;  // as the service received it, unpacked
    bool bzip2 = false;
    std::string outcome;
    std::string reply;
};

struct Frame {
    std::string direction;  // "in": client to service
    int type = 0;
    std::string body;
    bool trailer_ok = false;
};

inline rapidjson::Document parse(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError()) ADD_FAILURE() << "not JSON: " << text.substr(0, 200);
    return doc;
}

inline std::string text_of(const rapidjson::Value& v, const char* key) {
    if (!v.IsObject()) return {};
    auto m = v.FindMember(key);
    return m != v.MemberEnd() && m->value.IsString() ? std::string(m->value.GetString(), m->value.GetStringLength())
                                                     : std::string();
}

// A behaviour whose HTTP rule for `path` sends `reply` as the body.
inline std::string http_reply_rule(const std::string& path, const std::string& reply) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    w.StartObject();
    w.Key("http");
    w.StartObject();
    w.Key(path.c_str());
    w.StartObject();
    w.Key("reply");
    w.String(reply.c_str(), static_cast<rapidjson::SizeType>(reply.size()));
    w.EndObject();
    w.EndObject();
    w.EndObject();
    return out.GetString();
}

inline std::vector<Request> requests(tarnis_test::LocalTarnisService& service) {
    std::vector<Request> out;
    const auto doc = parse(service.requests_json());
    if (!doc.IsArray()) return out;
    for (const auto& r : doc.GetArray()) {
        Request req;
        req.path = text_of(r, "path");
        if (req.path.rfind("/__control", 0) == 0) continue;
        req.body = text_of(r, "body");
        auto bz = r.FindMember("bzip2");
        req.bzip2 = bz != r.MemberEnd() && bz->value.IsBool() && bz->value.GetBool();
        req.outcome = text_of(r, "outcome");
        req.reply = text_of(r, "reply");
        out.push_back(std::move(req));
    }
    return out;
}

inline std::vector<Request> requests_to(tarnis_test::LocalTarnisService& service, const std::string& path) {
    std::vector<Request> out;
    for (auto& r : requests(service))
        if (r.path == path) out.push_back(std::move(r));
    return out;
}

inline std::vector<Frame> frames(tarnis_test::LocalTarnisService& service) {
    std::vector<Frame> out;
    const auto doc = parse(service.frames_json());
    if (!doc.IsArray()) return out;
    for (const auto& f : doc.GetArray()) {
        Frame fr;
        fr.direction = text_of(f, "direction");
        fr.type = f.HasMember("type") && f["type"].IsInt() ? f["type"].GetInt() : 0;
        fr.body = text_of(f, "body");
        fr.trailer_ok = f.HasMember("trailer_ok") && f["trailer_ok"].IsBool() && f["trailer_ok"].GetBool();
        out.push_back(std::move(fr));
    }
    return out;
}

// Result-channel connections the client opened since the last reset. Only openings count: the
// close of a connection from before the reset may still be recorded after it.
inline std::size_t connection_count(tarnis_test::LocalTarnisService& service) {
    const auto doc = parse(service.connections_json());
    std::size_t opened = 0;
    if (!doc.IsArray()) return 0;
    for (const auto& record : doc.GetArray()) {
        if (record.IsObject() && record.HasMember("event") && record["event"].IsString() &&
            std::string(record["event"].GetString()) == "open") {
            ++opened;
        }
    }
    return opened;
}

// One service for the whole suite (starting it costs an interpreter start); each test starts
// from the default behaviour with no records, and with the client's waits shortened.
class ServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_service = std::make_unique<tarnis_test::LocalTarnisService>(); }
    static void TearDownTestSuite() { s_service.reset(); }
    void SetUp() override {
        service().reset();
        use_short_timings();
    }
    void TearDown() override { restore_timings(); }

    static tarnis_test::LocalTarnisService& service() { return *s_service; }
    static std::string url() { return s_service->url(); }

    static inline std::unique_ptr<tarnis_test::LocalTarnisService> s_service;
};

inline const char* const kOneQubitProgram = "QINIT 1\nCREG 1\nH q[0]\nMEASURE q[0],c[0]\n";
inline const char* const kBellProgram =
    "QINIT 2\nCREG 2\nH q[0]\nCNOT q[0],q[1]\nMEASURE q[0],c[0]\nMEASURE q[1],c[1]\n";

}  // namespace machine_test
