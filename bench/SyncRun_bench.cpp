// One synchronous measurement run, end to end against the local service, which answers at once:
// submission over HTTP, the result on the task's result channel, parsing. The service's own work
// is measured alone (BM_ServiceAlone: the same HTTP post and the same channel exchange with bare
// sockets), so that the difference between the two is what the client adds.
//
// Build with -DTARNIS_BUILD_BENCH=ON in Release; run from anywhere in the checkout. The local
// service needs the project's venv (scripts/setup); TARNIS_PYTHON overrides its interpreter.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LocalTarnisService.h"
#include "QTarnisOS/HttpPoster.h"
#include "QTarnisOS/JsonParser.h"
#include "QTarnisOS/QTarnisMachineImp.h"
#include "QTarnisOS/TCPMsg.h"

namespace {

const char* const kProgram = "QINIT 2\nCREG 2\nH q[0]\nCNOT q[0],q[1]\nMEASURE q[0],c[0]\nMEASURE q[1],c[1]\n";

tarnis_test::LocalTarnisService& service() {
    static tarnis_test::LocalTarnisService s;
    return s;
}

void BM_SyncRun(benchmark::State& state) {
    auto& svc = service();
    QTarnisOS::QTarnisMachineImp machine;
    machine.init(svc.url(), false);
    machine.execute_login_tarnis("u", "p");
    CalcConfig config;
    config.ir_texts = {kProgram};
    for (auto _ : state) {
        std::vector<std::map<std::string, double>> result;
        if (machine.execute_measure_task_vec(config, result) != QTarnisOS::ErrorCode::NO_ERROR_FOUND ||
            result.size() != 1) {
            state.SkipWithError("run failed");
            break;
        }
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        svc.clear();  // keep the service's records small
        state.ResumeTiming();
    }
}

// The same exchange without the client: one post, then connect, heart beat, read the status and
// result frames, acknowledge.
bool read_exact(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool send_frame(int fd, const std::string& body, TCPMsg::TcpMsgType type) {
    const TCPMsg::TcpMsgBuffer frame(body, type);
    return ::send(fd, frame.data.get(), frame.size, MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size);
}

void BM_ServiceAlone(benchmark::State& state) {
    auto& svc = service();
    QTarnisOS::QTarnisMachineImp machine;  // only for libcurl's global set-up
    CalcConfig config;
    config.ir_texts = {kProgram};
    const std::string body = machine.build_chip_measure_tasks_json_msg(config);
    for (auto _ : state) {
        std::string reply;
        QTarnisOS::http_post(svc.url() + "/task/realQuantum/run", body, reply);
        JsonMsg::JsonParser parsed;
        parsed.load(reply);
        const std::string task_id = parsed.get_string("taskId");

        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(svc.tcp_port());
        ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  send_frame(fd, task_id, TCPMsg::TcpMsgType::heart_beat);
        while (ok) {
            char head[12];
            ok = read_exact(fd, head, sizeof head);
            TCPMsg::TcpMsg header;
            if (!ok || !TCPMsg::read_header(head, sizeof head, header)) break;
            std::string rest(header.length + 4, '\0');
            ok = read_exact(fd, rest.data(), rest.size());
            if (ok && header.type == 2) {
                send_frame(fd, task_id, TCPMsg::TcpMsgType::result_ack);
                break;
            }
        }
        ::close(fd);
        if (!ok) {
            state.SkipWithError("exchange failed");
            break;
        }
        state.PauseTiming();
        svc.clear();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_SyncRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_ServiceAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();
