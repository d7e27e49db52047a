#pragma once
// Shared ground of the service-object tests: one local Tarnis service per test suite (reset
// before every test), short waits, no system information file, a Bell-pair program, captures of
// the process's output descriptors and readers of what the service recorded.

#include "FdCapture.h"
#include "QTarnisOS/RapidJson.h"  // before any other RapidJSON header

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateFactory.h"
#include "Core/QuantumCircuit/QProg.h"
#include "LocalTarnisService.h"
#include "QTarnisOS/QTarnisService.h"
#include "QTarnisOS/ServiceLog.h"
#include "QTarnisOS/ServiceTimings.h"

namespace service_test {

using namespace std::chrono_literals;

using ::FdCapture;

inline rapidjson::Document parse(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError()) throw std::runtime_error("not JSON: " + text);
    return doc;
}

inline std::string to_text(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// H on qubit 0, CNOT 0 -> 1, both measured: "00" and "11" with probability 0.5 each.
inline Zelqor3::QProg bell_prog() {
    Zelqor3::QProg prog;
    prog.append_node(Zelqor3::make_gate_h(0));
    prog.append_node(Zelqor3::make_gate_cnot(0, 1));
    prog.append_node(Zelqor3::QMeasure(0, 0));
    prog.append_node(Zelqor3::QMeasure(1, 1));
    return prog;
}

// The Bell state without measurements, for expectation values, and its outcome distribution.
inline Zelqor3::QProg bell_state_prog() {
    Zelqor3::QProg prog;
    prog.append_node(Zelqor3::make_gate_h(0));
    prog.append_node(Zelqor3::make_gate_cnot(0, 1));
    return prog;
}
inline const Zelqor3::ProbMap kBell{{"00", 0.5}, {"11", 0.5}};

// X on qubit 0, measured: "1" for certain.
inline Zelqor3::QProg x_prog() {
    Zelqor3::QProg prog;
    prog.append_node(Zelqor3::make_gate_x(0));
    prog.append_node(Zelqor3::QMeasure(0, 0));
    return prog;
}

// A program of an unknown kind holding a gate: writing it as text throws.
inline Zelqor3::QProg broken_prog() {
    Zelqor3::QProg prog;
    prog.append_node(Zelqor3::make_gate_x(0));
    prog.m_kind = 2;
    return prog;
}

class ServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_local = new tarnis_test::LocalTarnisService(); }
    static void TearDownTestSuite() {
        delete s_local;
        s_local = nullptr;
    }

    void SetUp() override {
        local().reset();
        m_saved_timings = QTarnisOS::service_timings();
        auto& timings = QTarnisOS::service_timings();
        timings.post_retry_interval = 20ms;
        timings.poll_interval = 20ms;
        timings.handover_interval = 20ms;
        timings.getter_poll_interval = 10ms;
        timings.heart_beat_interval = 100ms;
        m_saved_log = QTarnisOS::get_log_switch().load();
        Zelqor3::QTarnisService::set_sysinfo_path("/nonexistent/tarnis-test/sysinfo");
    }

    void TearDown() override {
        QTarnisOS::service_timings() = m_saved_timings;
        QTarnisOS::get_log_switch().store(m_saved_log);
        QTarnisOS::set_stop_check(nullptr);
        Zelqor3::QTarnisService::set_sysinfo_path("");
    }

    static tarnis_test::LocalTarnisService& local() { return *s_local; }

    // A service object logged in to the local service, log off.
    std::unique_ptr<Zelqor3::QTarnisService> connect(bool log = false) {
        return std::make_unique<Zelqor3::QTarnisService>(local().url(), log, "user", "password");
    }

    // The requests the client made, in order.
    rapidjson::Document requests() { return parse(local().requests_json()); }

    // The JSON bodies posted to one path, in order, as compact texts.
    std::vector<std::string> bodies_to(const std::string& path) {
        std::vector<std::string> out;
        const auto all = requests();
        for (const auto& request : all.GetArray()) {
            if (path == request["path"].GetString()) out.push_back(to_text(request["json"]));
        }
        return out;
    }

    // The single body posted to one path (fails the test when there is not exactly one).
    rapidjson::Document only_body_to(const std::string& path) {
        const auto bodies = bodies_to(path);
        EXPECT_EQ(bodies.size(), 1u) << path;
        return parse(bodies.empty() ? "null" : bodies.back());
    }

    std::size_t request_count() { return requests().Size(); }

private:
    static inline tarnis_test::LocalTarnisService* s_local = nullptr;
    QTarnisOS::ServiceTimings m_saved_timings;
    bool m_saved_log = false;
};

}  // namespace service_test
