// Posting a large body: what the whole post costs next to packing the body alone. The post goes
// to the local Tarnis service (tests/tarnis_local), started here on a free port.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "LocalTarnisService.h"
#include "QTarnisOS/Bzip2Codec.h"
#include "QTarnisOS/HttpPoster.h"

namespace {

// About 2 MiB of program texts, as a run of many circuits would post them.
std::string large_body() {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    std::uniform_int_distribution<int> qubit(0, 71);
    std::string body = R"({"QProg":[)";
    while (body.size() < 2 * 1048576) {
        std::string prog = "QINIT 72\nCREG 72\n";
        for (int g = 0; g < 200; ++g) {
            prog += "RX q[" + std::to_string(qubit(rng)) + "],(" + std::to_string(angle(rng)) + ")\n";
            prog += "CZ q[" + std::to_string(qubit(rng)) + "],q[" + std::to_string(qubit(rng)) + "]\n";
        }
        prog += "MEASURE q[0],c[0]\n";
        std::string escaped;
        for (char c : prog) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        body += (body.back() == '[' ? "\"" : ",\"") + escaped + "\"";
    }
    return body + R"(],"Configuration":{"shot":1000}})";
}

struct Service {
    Service() {
        QTarnisOS::http_global_init();
        // A fixed reply keeps the service's own work to reading the body.
        service.configure(R"({"http":{"/task/realQuantum/query":{"reply":"{\"errCode\":0}"}}})");
    }
    ~Service() { QTarnisOS::http_global_cleanup(); }
    tarnis_test::LocalTarnisService service;
};

Service& shared_service() {
    static Service s;
    return s;
}

const std::string& flagged_body() {
    static const std::string body = QTarnisOS::add_machine_flag(large_body());
    return body;
}

}  // namespace

// bzip2 alone on the body the post sends.
static void BM_bzip2_pack(benchmark::State& state) {
    const std::string& body = flagged_body();
    std::string packed;
    for (auto _ : state) {
        QTarnisOS::bzip2_pack(body, packed);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["body_bytes"] = static_cast<double>(body.size());
    state.counters["packed_bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_bzip2_pack)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole post: flag, pack, transfer, the service reading the body, the reply.
static void BM_http_post_large(benchmark::State& state) {
    auto& s = shared_service();
    const std::string url = s.service.url() + "/task/realQuantum/query";
    const std::string body = large_body();
    std::string reply;
    for (auto _ : state) {
        if (!QTarnisOS::http_post(url, body, reply)) state.SkipWithError(reply.c_str());
    }
}
BENCHMARK(BM_http_post_large)->Unit(benchmark::kMillisecond)->UseRealTime();

// A small post, for the fixed cost of one request.
static void BM_http_post_small(benchmark::State& state) {
    auto& s = shared_service();
    const std::string url = s.service.url() + "/task/realQuantum/query";
    std::string reply;
    for (auto _ : state) {
        if (!QTarnisOS::http_post(url, R"({"taskId":"t"})", reply)) state.SkipWithError(reply.c_str());
    }
}
BENCHMARK(BM_http_post_small)->Unit(benchmark::kMillisecond)->UseRealTime();

// The machine flag: the body parsed and written back, before any packing.
static void BM_add_machine_flag(benchmark::State& state) {
    const std::string body = large_body();
    for (auto _ : state) benchmark::DoNotOptimize(QTarnisOS::add_machine_flag(body));
}
BENCHMARK(BM_add_machine_flag)->Unit(benchmark::kMillisecond)->UseRealTime();
