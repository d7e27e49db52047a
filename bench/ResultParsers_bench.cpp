// Parsing a full 20-qubit probability result (1,048,576 labelled entries), as the simulator and
// measurement parsers receive it: the payload is a JSON text nested inside the reply's
// "taskResult" string.

#include "QTarnisOS/ResultParsers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr int kQubits = 20;

std::string label(std::uint32_t index) {
    std::string text(kQubits, '0');
    for (int bit = 0; bit < kQubits; ++bit) {
        if (index & (1u << bit)) {
            text[kQubits - 1 - bit] = '1';
        }
    }
    return text;
}

// {"key":[...],"value":[...]} over every basis state, with random probabilities.
std::string payload() {
    std::mt19937_64 rng(20);
    std::uniform_real_distribution<double> dist(0.0, 1.0 / (1 << kQubits));
    std::string keys = "{\"key\":[";
    std::string values = "],\"value\":[";
    char number[32];
    for (std::uint32_t i = 0; i < (1u << kQubits); ++i) {
        if (i) {
            keys += ',';
            values += ',';
        }
        keys += '"' + label(i) + '"';
        std::snprintf(number, sizeof number, "%.17g", dist(rng));
        values += number;
    }
    return keys + values + "]}";
}

// The payload as a JSON string member of a reply; it holds only quotes that need escaping.
std::string reply_with(const std::string& payload_text) {
    std::string reply = "{\"errCode\":0,\"taskId\":\"bench\",\"taskState\":\"3\",\"taskResult\":\"";
    reply.reserve(payload_text.size() * 2);
    for (char c : payload_text) {
        if (c == '"') {
            reply += '\\';
        }
        reply += c;
    }
    return reply + "\"}";
}

void BM_probability_result_20_qubits(benchmark::State& state) {
    const std::string reply = reply_with(payload());
    std::ostringstream time_report;  // printed by the parser; kept off the benchmark's output
    std::streambuf* const console = std::cout.rdbuf(time_report.rdbuf());
    for (auto _ : state) {
        JsonMsg::JsonParser parser;
        parser.load(reply);
        QTarnisOS::ProbabilityMap result;
        const auto code = QTarnisOS::_parser_probability_result(parser, result);
        if (code != QTarnisOS::ErrorCode::NO_ERROR_FOUND || result.size() != (1u << kQubits)) {
            state.SkipWithError("parse failed");
        }
        benchmark::DoNotOptimize(result);
        time_report.str(std::string());
    }
    std::cout.rdbuf(console);
    state.counters["reply_MB"] = static_cast<double>(reply.size()) / 1e6;
}
BENCHMARK(BM_probability_result_20_qubits)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same payload as a list-form result text (the getters' path).
void BM_parse_task_result_list_20_qubits(benchmark::State& state) {
    const std::vector<std::string> texts{payload()};
    for (auto _ : state) {
        std::vector<QTarnisOS::ProbabilityMap> result;
        QTarnisOS::parse_task_result(texts, result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_parse_task_result_list_20_qubits)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same payload as one result text (the Python module's parse_task_result).
void BM_parse_task_result_text_20_qubits(benchmark::State& state) {
    const std::string text = payload();
    for (auto _ : state) {
        QTarnisOS::ProbabilityMap result;
        if (!QTarnisOS::parse_task_result(text, result) || result.size() != (1u << kQubits)) {
            state.SkipWithError("parse failed");
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_parse_task_result_text_20_qubits)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
