// The back end: answers while the machine object cannot be initialised, forwarding, login replies
// taken from elsewhere, fresh machine objects, and the process's signal handling left alone.

#include "MachineTestSupport.h"

#include <csignal>

#include "QTarnisOS/QTarnisBackend.h"

using namespace machine_test;
using QTarnisOS::ErrorCode;
using QTarnisOS::QTarnisBackend;

// Each case uses a fresh back end. One never calls init; the other calls it with a URL that ends
// after the colon, so no port can be read. In both, every call must answer without a machine
// behind it.
TEST(QTarnisBackend_uninitialised, answers_without_a_machine) {
    struct Case {
        const char* name;
        const char* url;  // nullptr: init never called
    };
    const Case cases[] = {{"never initialised", nullptr}, {"no port in the url", "http://10.1.2.3:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTarnisBackend backend;
        if (c.url) {
            // Checking the false return makes sure this case really covers a failed initialisation
            // and not a skipped one.
            EXPECT_FALSE(backend.init(c.url, false));
        }
        CalcConfig config;
        std::string text = "x";
        std::vector<double> values;
        std::vector<std::map<std::string, double>> maps;
        std::vector<std::map<std::string, std::uint64_t>> counts;
        std::map<std::string, double> map;

        // The synchronous measure forms report ERR_TCP_INIT_FATLT and leave their output alone;
        // the check that text is still "x" after these calls proves it for the text form.
        EXPECT_EQ(backend.execute_measure_task_vec(config, text), ErrorCode::ERR_TCP_INIT_FATLT);
        EXPECT_EQ(backend.execute_measure_task_vec(config, maps), ErrorCode::ERR_TCP_INIT_FATLT);
        EXPECT_EQ(backend.execute_measure_task_vec(config, counts), ErrorCode::ERR_TCP_INIT_FATLT);
        EXPECT_EQ(backend.execute_expectation_task(config, {0}, values), ErrorCode::ERR_TCP_INIT_FATLT);
        EXPECT_EQ(backend.execute_run_simulator_task("p", map, "c", 1), ErrorCode::ERR_TCP_INIT_FATLT);
        EXPECT_EQ(backend.execute_run_simulator_task("p", {0}, map, "c"), ErrorCode::ERR_TCP_INIT_FATLT);
        EXPECT_EQ(text, "x");

        // Both member pointers take a JSON text and an output text, so one loop covers them.
        // Unlike the calls above, these overwrite the output with "task not execute" even on
        // failure, hence the reset to "x" before each call.
        for (auto op : {&QTarnisBackend::async_execute_em_compute_task, &QTarnisBackend::execute_noise_learning_task}) {
            text = "x";
            EXPECT_EQ((backend.*op)("{}", text), ErrorCode::ERR_TCP_INIT_FATLT);
            EXPECT_EQ(text, "task not execute");
        }
        text = "x";
        EXPECT_EQ(backend.async_execute_measure_task_vec(config, text), ErrorCode::ERR_TCP_INIT_FATLT);
        EXPECT_EQ(text, "task not execute");
        text = "x";
        EXPECT_EQ(backend.execute_em_compute_task("{}", text, values), ErrorCode::ERR_TCP_INIT_FATLT);
        EXPECT_EQ(text, "task not execute");
        // The asynchronous expectation form returns a text, not an ErrorCode; without a machine
        // that text is "default".
        EXPECT_EQ(backend.async_execute_expectation_task(config, {0}, values), "default");

        // The task JSON builders give empty texts without a machine, while build_query_msg still
        // builds a message, with an empty token.
        EXPECT_EQ(backend.build_chip_measure_tasks_json_msg(config), "");
        EXPECT_EQ(backend.build_chip_measure_tasks_json_msg_without_prog(config), "");
        EXPECT_EQ(backend.build_chip_expectation_task_json_msg(config, {0}), "");
        EXPECT_EQ(backend.build_chip_qst_task_json_msg(config), "");
        EXPECT_EQ(backend.build_query_msg("42"), R"({"token":"","taskId":"42"})");
    }
}

// ServiceTest supplies service() and url(), which point the back end at the local service.
class Backend : public ServiceTest {};

TEST_F(Backend, forwards_to_an_initialised_machine) {
    // The service hands out "tok-b" on login. Seeing it in the query message after login shows the
    // back end reaches the machine that holds the token.
    service().configure(R"({"token":"tok-b"})");
    QTarnisBackend backend;
    ASSERT_TRUE(backend.init(url(), false));
    ASSERT_EQ(backend.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);
    EXPECT_EQ(backend.build_query_msg("42"), R"({"token":"tok-b","taskId":"42"})");

    CalcConfig config;
    config.ir_texts = {kOneQubitProgram};
    std::vector<std::map<std::string, double>> result;
    ASSERT_EQ(backend.execute_measure_task_vec(config, result), ErrorCode::NO_ERROR_FOUND);
    // There is one map per program in ir_texts, and the one-qubit program comes back as an even
    // split over "0" and "1".
    EXPECT_EQ(result, (std::vector<std::map<std::string, double>>{{{"0", 0.5}, {"1", 0.5}}}));

    // The machine leaves this text alone, so the back end's preset shows through.
    std::string text = "x";
    std::vector<double> values;
    // ERR_PARAMETER is the machine's answer to these parameters, while the output text keeps what
    // the back end set before forwarding.
    EXPECT_EQ(backend.execute_em_compute_task(R"({"ir":"X"})", text, values), ErrorCode::ERR_PARAMETER);
    EXPECT_EQ(text, "task not execute");

    // A new initialisation brings a new machine without the token.
    ASSERT_TRUE(backend.init(url(), false));
    EXPECT_EQ(backend.build_query_msg("42"), R"({"token":"","taskId":"42"})");
    QTarnisOS::TarnisTaskQueryResult record;
    // The fresh machine holds no token and reports no state for task 42.
    EXPECT_FALSE(backend.execute_query_task_state("42", record));
}

// get_token reads a login reply handed in as text, not one fetched from the service. After each
// case a real login restores "old", so one case's token never leaks into the next.
TEST_F(Backend, takes_the_token_from_a_login_reply) {
    struct Case {
        const char* name;
        std::string reply;
        ErrorCode code;
        const char* token_after;  // "old" before
    };
    // Only a success code together with a token replaces the old one, and 0 counts as success
    // whether written 0, "0" or 0.0. A code of 12 keeps the old token even beside a new one.
    Case cases[] = {
        {"new token", R"({"errCode":0,"token":"new"})", ErrorCode::NO_ERROR_FOUND, "new"},
        {"no token", R"({"errCode":0})", ErrorCode::NO_ERROR_FOUND, "old"},
        {"service code", R"({"errCode":12,"errInfo":"x","token":"new"})", ErrorCode::ERR_PRE_ESTIMATE, "old"},
        {"no code", R"({})", ErrorCode::UNDEFINED_ERROR, "old"},
        {"not JSON", "nope", ErrorCode::UNDEFINED_ERROR, "old"},
        {"zero as text", R"({"errCode":"0","token":"new"})", ErrorCode::NO_ERROR_FOUND, "new"},
        {"zero with a fraction", R"({"errCode":0.0,"token":"new"})", ErrorCode::NO_ERROR_FOUND, "new"},
        {"code as text", R"({"errCode":"12","token":"new"})", ErrorCode::ERR_PRE_ESTIMATE, "old"},
        {"negative code as text", R"({"errCode":"-1","token":"new"})", ErrorCode::JSON_FIELD_ERROR, "old"},
    };
    service().configure(R"({"token":"old"})");
    QTarnisBackend backend;
    ASSERT_TRUE(backend.init(url(), false));
    ASSERT_EQ(backend.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backend.get_token(c.reply), c.code);
        // The expected message splices token_after into a fixed frame, so "new" gives
        // {"token":"new","taskId":"1"}.
        EXPECT_EQ(backend.build_query_msg("1"), std::string(R"({"token":")") + c.token_after + R"(","taskId":"1"})");
        ASSERT_EQ(backend.execute_login_tarnis("u", "p"), ErrorCode::NO_ERROR_FOUND);  // back to "old"
    }
}

namespace {
// A volatile sig_atomic_t is the type a handler may write with defined behaviour, and volatile
// keeps the read after raise from being optimised away.
volatile std::sig_atomic_t g_seen = 0;
void note_signal(int signo) { g_seen = signo; }
}  // namespace

// Fatal signals stay fatal and Ctrl-C stays the interpreter's: the back end installs nothing.
TEST(QTarnisBackend_signals, handlers_of_the_process_stay_in_place) {
    const int signals[] = {SIGFPE, SIGILL, SIGINT, SIGABRT, SIGSEGV, SIGTERM};
    struct sigaction before[6];
    struct sigaction ours {};
    ours.sa_handler = note_signal;
    sigemptyset(&ours.sa_mask);
    // Our handler goes in for all six signals first, with the old dispositions saved in before so
    // they can be restored at the end.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(sigaction(signals[i], &ours, &before[i]), 0);

    {
        // The result of init is ignored. The two initialisations and the destructor at the end of
        // this scope are what might touch the handlers.
        QTarnisBackend backend;
        backend.init("http://127.0.0.1:9", false);
        backend.init("http://127.0.0.1:9", false);
    }
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(signals[i]);
        struct sigaction now {};
        ASSERT_EQ(sigaction(signals[i], nullptr, &now), 0);
        // Each disposition must still be ours, which shows the back end replaced none of them.
        EXPECT_EQ(now.sa_handler, &note_signal);
    }
    // Raising SIGTERM shows the handler really runs instead of the process ending.
    std::raise(SIGTERM);
    EXPECT_EQ(g_seen, SIGTERM);
    // Restoring the saved dispositions gives the tests that follow the process's own handling
    // again.
    for (int i = 0; i < 6; ++i) sigaction(signals[i], &before[i], nullptr);
}
