// Result getters, task queries, result files and parse helpers of the service object, end to end
// against the local Tarnis service.

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <regex>
#include <set>

#include "QTarnisServiceFixture.h"

using namespace service_test;
using QTarnisOS::ErrorCode;
using QTarnisOS::TarnisTaskQueryResult;
using Zelqor3::CountMap;
using Zelqor3::ProbMap;
using Zelqor3::QProg;
using Zelqor3::QTarnisService;

namespace {

// Both last_query_reply and the tests' query counts match recorded requests against this exact
// path, so each getter's polls can be counted one by one.
const char* const kQueryPath = "/task/realQuantum/query";

// Counts non-overlapping occurrences: each search restarts just past the end of the last match, so
// "aaaa" holds "aa" twice, not three times.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A fresh temporary directory, removed with everything in it.
class TempDir {
public:
    // mkdtemp rewrites the six X's in place, so the template has to be a writable char array.
    // Failing with an exception keeps a test from going on with an empty path.
    TempDir() {
        char dir[] = "/tmp/tarnis_results_XXXXXX";
        if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = dir;
    }
    // Removes the directory and everything written into it when the object goes out of scope,
    // including files the service saved there.
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& path() const { return m_path; }
    // Lists entry names without "." and "..". A directory that cannot be opened yields an empty
    // list.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        if (DIR* dir = opendir(m_path.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") out.push_back(name);
            }
            closedir(dir);
        }
        return out;
    }

private:
    std::string m_path;
};

// Binary mode keeps the bytes exactly as written, so the text can be compared with a reply text. A
// file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Wall-clock milliseconds since the epoch, the scale the result-file tests expect in saved file
// names, so a name can be bracketed between two readings.
long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Adds only a reader of recorded query replies to the shared service fixture.
class ServiceResults : public ServiceTest {
protected:
    // The reply of the last task-state query the service answered.
    std::string last_query_reply() {
        // Every matching request overwrites the reply, so the last query wins. With no query
        // recorded the result is an empty string.
        const auto all = requests();
        std::string reply;
        for (const auto& request : all.GetArray()) {
            if (std::string(request["path"].GetString()) == kQueryPath) reply = request["reply"].GetString();
        }
        return reply;
    }
};

}  // namespace

// One service object runs each kind of task in turn, and each getter must return the finished
// result with no error code and no error text.
TEST_F(ServiceResults, getters_read_the_results_of_finished_tasks) {
    auto service = connect();
    {
        SCOPED_TRACE("measurement");
        const auto task = service->async_run(bell_prog(), 1000, "c", true, true, true, {}, false);
        const auto out = service->get_measure_result_list(task);
        EXPECT_EQ(out.value, std::vector<ProbMap>{kBell});
        EXPECT_EQ(out.error_code, ErrorCode::NO_ERROR_FOUND);
        EXPECT_EQ(out.error_text, "");
    }
    {
        SCOPED_TRACE("expectation: <Z0 Z1> of the Bell state is 1");
        // The Hamiltonian text gives the term Z0 Z1 a coefficient of 0.5. The Bell state's <Z0 Z1>
        // is 1, so the expected value is 0.5 × 1 = 0.5.
        const auto task = service->async_real_chip_expectation(bell_state_prog(), R"({"Z0 Z1":0.5})");
        const auto out = service->get_expectation_result_list(task);
        EXPECT_NEAR(out.value, 0.5, 1e-9);
        EXPECT_EQ(out.error_code, ErrorCode::NO_ERROR_FOUND);
    }
    {
        SCOPED_TRACE("tomography");
        const auto task = service->async_real_chip_QST(bell_prog());
        const auto out = service->get_qst_result_list(task);
        EXPECT_EQ(out.value, std::vector<ProbMap>{kBell});
        EXPECT_EQ(out.error_code, ErrorCode::NO_ERROR_FOUND);
    }
    {
        SCOPED_TRACE("density matrix of (|00> + |11>)/sqrt(2)");
        const auto task = service->async_real_chip_QST_density(bell_prog());
        const auto out = service->get_qst_density_result_list(task);
        // Two qubits give a 4 × 4 matrix read row by row: entry (row, col) sits at row * 4 + col,
        // so (3, 0) is index 12.
        ASSERT_EQ(out.value.size(), 16u);
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t col = 0; col < 4; ++col) {
                // Only the four corners |00><00|, |00><11|, |11><00| and |11><11| of the Bell
                // density matrix are 0.5. Every other real part, and every imaginary part, is 0.
                const bool corner = (row == 0 || row == 3) && (col == 0 || col == 3);
                const auto& entry = out.value[row * 4 + col];
                EXPECT_NEAR(entry.at("r"), corner ? 0.5 : 0.0, 1e-9) << row << "," << col;
                EXPECT_NEAR(entry.at("i"), 0.0, 1e-9);
            }
        }
        EXPECT_EQ(out.error_code, ErrorCode::NO_ERROR_FOUND);
    }
    {
        SCOPED_TRACE("fidelity");
        const auto task = service->async_real_chip_QST_fidelity(bell_prog());
        const auto out = service->get_qst_fidelity_result_list(task);
        // The fidelity is compared as a double, so the getter must hand on the number the service
        // sent without rounding it.
        EXPECT_DOUBLE_EQ(out.value, 0.9876);
        EXPECT_EQ(out.error_code, ErrorCode::NO_ERROR_FOUND);
    }
    {
        SCOPED_TRACE("counts");
        // Each taskResult entry is itself a JSON text, hence the escaped quotes. This one says
        // "00" was seen 3 times and "11" 5 times.
        local().configure(R"({"result_override":{"taskResult":["{\"key\":[\"00\",\"11\"],\"value\":[3,5]}"]}})");
        const auto task = service->async_run(bell_prog());
        const auto out = service->get_measure_counts_result_list(task);
        EXPECT_EQ(out.value, (std::vector<CountMap>{{{"00", 3}, {"11", 5}}}));
        EXPECT_EQ(out.error_code, ErrorCode::NO_ERROR_FOUND);
    }
}

// The getters read payload numbers as a synchronous run does: integers are probabilities too, and
// counts go up to the most shots a task can have.
TEST_F(ServiceResults, payload_numbers_read_as_a_synchronous_run_reads_them) {
    // One case per payload value: whether the probability getter and whether the counts getter
    // accept it.
    struct Case {
        const char* value;
        bool probability;
        bool count;
    };
    // 4294967295 is 2^32 − 1, the largest count accepted, and one more is refused as a count but
    // still read as a probability. The escaped "1" becomes a JSON string inside the payload and is
    // refused by both, as is null.
    const Case cases[] = {
        {"0.5", true, false},        {"1", true, true},          {"0", true, true},
        {"2147483648", true, true},  {"4294967295", true, true}, {"4294967296", true, false},
        {"\\\"1\\\"", false, false}, {"null", false, false},
    };
    auto service = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The case text is spliced into the payload unquoted, so "0.5" arrives as a JSON number
        // and the escaped case as a JSON string.
        local().configure(std::string(R"({"result_override":{"taskResult":["{\"key\":[\"0\"],\"value\":[)") + c.value +
                          R"(]}"]}})");
        // Stdout is captured so the getters' state printing stays out of the test log. The
        // captured text is read and dropped right after.
        FdCapture printed(STDOUT_FILENO);
        const auto probabilities = service->get_measure_result_list(service->async_run(bell_prog()));
        const auto counts = service->get_measure_counts_result_list(service->async_run(bell_prog()));
        printed.text();
        EXPECT_EQ(probabilities.error_code == ErrorCode::NO_ERROR_FOUND, c.probability);
        EXPECT_EQ(counts.error_code == ErrorCode::NO_ERROR_FOUND, c.count);
        if (c.probability) {
            // The expected probability is the case text converted the same way: "2147483648" must
            // come back as 2147483648.0 under key "0".
            EXPECT_EQ(probabilities.value, (std::vector<ProbMap>{{{"0", std::stod(c.value)}}}));
        }
        if (c.count) {
            EXPECT_EQ(counts.value, (std::vector<CountMap>{{{"0", std::stoull(c.value)}}}));
        }
    }
}

// A getter keeps querying until the state is exactly "3", and prints every state it receives,
// including ones it does not know.
TEST_F(ServiceResults, getters_wait_for_a_final_state_and_print_each_state) {
    struct Case {
        const char* name;
        const char* states;
        std::vector<std::string> printed;
    };
    // Only the exact text "3" ends the wait. " 3", "03", "3 ", "7" and "" each cost one more query
    // before the final "3" arrives.
    const std::vector<Case> cases = {
        {"finished already", R"(["3"])", {"3"}},
        {"received, running, queued", R"(["1","2","5","3"])", {"1", "2", "5", "3"}},
        {"texts that only look final", R"([" 3","03","3 ","3"])", {" 3", "03", "3 ", "3"}},
        {"unknown states", R"(["7","","3"])", {"7", "", "3"}},
    };
    auto service = connect();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        local().configure(std::string(R"({"task_states":)") + test.states + "}");
        // The request log is cleared after the submission, so only the getter's own state queries
        // are counted below.
        const auto task = service->async_run(bell_prog(), 1000, "c", true, true, true, {}, false);
        local().clear();
        FdCapture out(STDOUT_FILENO);
        const auto result = service->get_measure_result_list(task);
        const std::string printed = out.text();
        EXPECT_EQ(result.value, std::vector<ProbMap>{kBell});
        // One query per state in the list: for example four queries for "1", "2", "5", "3".
        EXPECT_EQ(bodies_to(kQueryPath).size(), test.printed.size());
        std::string expected;
        for (const auto& state : test.printed) expected += "\nstate:" + state + "\n";
        std::string blocks;
        // Cuts out each "\nstate:" line up to and including its newline. Searching again from at +
        // 1 finds the next block, so "\nstate:1\n\nstate:2\n" yields both blocks in order.
        for (auto at = printed.find("\nstate:"); at != std::string::npos; at = printed.find("\nstate:", at + 1)) {
            blocks += printed.substr(at, printed.find('\n', at + 1) + 1 - at);
        }
        EXPECT_EQ(blocks, expected) << printed;
    }
}

// The local service fails the task with code 7 and the text "chip broke". Every getter must hand
// both on and leave its output value untouched.
TEST_F(ServiceResults, failed_tasks_give_the_service_code_and_text_and_keep_the_value) {
    local().configure(R"({"task_errCode":7,"task_errInfo":"chip broke"})");
    auto service = connect();
    const auto task = service->async_run(bell_prog());

    struct Case {
        const char* name;
        std::function<bool(ErrorCode&, std::string&)> get;
    };
    // Sentinel outputs: if any getter wrote to them on failure, the checks after the loop would
    // see a changed value.
    double number = 42.0;
    std::vector<ProbMap> maps{{{"keep", 1.0}}};
    std::vector<CountMap> counts{{{"keep", 1}}};
    // "counts" calls the get_measure_result overload that takes CountMap vectors, and "measure"
    // the one that takes ProbMap vectors.
    const std::vector<Case> cases = {
        {"expectation",
         [&](ErrorCode& c, std::string& t) { return service->get_expectation_result(task, number, c, t); }},
        {"measure", [&](ErrorCode& c, std::string& t) { return service->get_measure_result(task, maps, c, t); }},
        {"counts", [&](ErrorCode& c, std::string& t) { return service->get_measure_result(task, counts, c, t); }},
        {"qst", [&](ErrorCode& c, std::string& t) { return service->get_qst_result(task, maps, c, t); }},
        {"density", [&](ErrorCode& c, std::string& t) { return service->get_qst_density_result(task, maps, c, t); }},
        {"fidelity",
         [&](ErrorCode& c, std::string& t) { return service->get_qst_fidelity_result(task, number, c, t); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ErrorCode code = ErrorCode::NO_ERROR_FOUND;
        std::string text;
        FdCapture out(STDOUT_FILENO);
        EXPECT_FALSE(test.get(code, text));
        // Written straight after the getter returns, so the marker lands on the same line as the
        // failure message if the getter ended it without a newline.
        std::cout << "<next>";
        const std::string printed = out.text();
        // The service's errCode 7 is passed through as ErrorCode 7, not mapped onto one of the
        // named codes.
        EXPECT_EQ(code, static_cast<ErrorCode>(7));
        EXPECT_EQ(text, "chip broke");
        // The message has no line end: whatever is printed next follows on the same line.
        EXPECT_NE(printed.find("Task failed!, errInfo: chip broke<next>"), std::string::npos) << printed;
    }
    EXPECT_EQ(number, 42.0);
    EXPECT_EQ(maps, (std::vector<ProbMap>{{{"keep", 1.0}}}));
    EXPECT_EQ(counts, (std::vector<CountMap>{{{"keep", 1}}}));
}

// A service errCode of −1 becomes all bits set: 0xFFFFFFFF as a 32-bit ErrorCode and ~0 as the
// 64-bit query code, while the state reads "4".
TEST_F(ServiceResults, a_service_code_of_minus_one) {
    local().configure(R"({"task_errCode":-1,"task_errInfo":"negative"})");
    auto service = connect();
    const auto task = service->async_run(bell_prog());
    const auto measured = service->get_measure_result_list(task);
    EXPECT_EQ(static_cast<std::uint32_t>(measured.error_code), 0xFFFFFFFFu);
    EXPECT_EQ(measured.error_text, "negative");
    const auto queried = service->query_result_list(task);
    EXPECT_EQ(queried.error_code, ~std::uint64_t{0});
    EXPECT_EQ(queried.task_state, "4");
}

// Where the service gives no code of its own, the getter still never reports NO_ERROR_FOUND
// without a result.
TEST_F(ServiceResults, failures_without_a_service_code_get_one_of_the_clients_codes) {
    // Each case pairs a local-service behaviour with one getter and the client code, text and
    // "Task failed!" printing that must result.
    auto service = connect();
    struct Case {
        const char* name;
        const char* behaviour;
        std::function<ErrorCode(const std::string&, std::string&)> get;
        ErrorCode code;
        const char* text;
        bool prints_task_failed;
    };
    // On any failure the measurement getter must leave its list empty rather than return a partial
    // result.
    const auto measure = [&](const std::string& task, std::string& text) {
        const auto out = service->get_measure_result_list(task);
        text = out.error_text;
        EXPECT_TRUE(out.value.empty());
        return out.error_code;
    };
    const auto expectation = [&](const std::string& task, std::string& text) {
        const auto out = service->get_expectation_result_list(task);
        text = out.error_text;
        return out.error_code;
    };
    const auto qst = [&](const std::string& task, std::string& text) {
        const auto out = service->get_qst_result_list(task);
        text = out.error_text;
        EXPECT_TRUE(out.value.empty());
        return out.error_code;
    };
    const auto density = [&](const std::string& task, std::string& text) {
        const auto out = service->get_qst_density_result_list(task);
        text = out.error_text;
        return out.error_code;
    };
    const auto fidelity = [&](const std::string& task, std::string& text) {
        const auto out = service->get_qst_fidelity_result_list(task);
        text = out.error_text;
        return out.error_code;
    };
    // Tomography reports an empty result with its own text and prints no "Task failed!", unlike
    // measurement and expectation. State 4 or 35 with code 0 still gives UNDEFINED_ERROR, with the
    // state named in the text.
    const std::vector<Case> cases = {
        {"finished without result texts: measure", R"({"result_override":{"taskResult":[]}})", measure,
         ErrorCode::JSON_FIELD_ERROR, "the task finished without a result", true},
        {"finished without result texts: expectation", R"({"result_override":{"taskResult":[]}})", expectation,
         ErrorCode::JSON_FIELD_ERROR, "the task finished without a result", true},
        {"finished without result texts: tomography", R"({"result_override":{"taskResult":[]}})", qst,
         ErrorCode::JSON_FIELD_ERROR, "the task result is empty", false},
        {"failed state with code 0", R"({"task_states":["4"]})", measure, ErrorCode::UNDEFINED_ERROR,
         "task ended in state 4", true},
        {"chip offline with code 0", R"({"task_states":["35"]})", qst, ErrorCode::UNDEFINED_ERROR,
         "task ended in state 35", true},
        {"probabilities that are not numbers",
         R"({"result_override":{"taskResult":["{\"key\":[\"0\"],\"value\":[\"x\"]}"]}})", measure,
         ErrorCode::JSON_FIELD_ERROR, "the task result could not be read", false},
        {"density that is not a matrix", R"({"result_override":{"qSTResult":"nothing"}})", density,
         ErrorCode::JSON_FIELD_ERROR, "the task result could not be read", false},
        {"fidelity without a number", R"({"result_override":{"qSTFidelity":"n/a"}})", fidelity,
         ErrorCode::JSON_FIELD_ERROR, "the task result could not be read", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case starts from a reset local service and a fresh login of the same object, so
        // one case's behaviour does not leak into the next.
        local().reset();
        local().configure(test.behaviour);
        service->login_tarnis("u", "p");
        const auto task = service->async_run(bell_prog());
        FdCapture out(STDOUT_FILENO);
        std::string text;
        EXPECT_EQ(test.get(task, text), test.code);
        EXPECT_EQ(text, test.text);
        EXPECT_EQ(out.text().find("Task failed!, errInfo: ") != std::string::npos, test.prints_task_failed);
    }
}

// A reply whose state cannot be read tells nothing about the task: every getter counts it as a
// failed query and gives up after three in a row, saying what was wrong with the state.
TEST_F(ServiceResults, getters_give_up_on_a_state_they_cannot_read) {
    // The same cases run through all six getters. Each getter must stop after three unreadable
    // states in a row and name the problem with the last one.
    auto service = connect();
    using Outcome = std::pair<ErrorCode, std::string>;
    struct Getter {
        const char* name;
        std::function<Outcome(const std::string&)> get;
    };
    const auto outcome = [](const auto& out) { return Outcome{out.error_code, out.error_text}; };
    const std::vector<Getter> getters = {
        {"expectation", [&](const std::string& t) { return outcome(service->get_expectation_result_list(t)); }},
        {"measure", [&](const std::string& t) { return outcome(service->get_measure_result_list(t)); }},
        {"counts", [&](const std::string& t) { return outcome(service->get_measure_counts_result_list(t)); }},
        {"tomography", [&](const std::string& t) { return outcome(service->get_qst_result_list(t)); }},
        {"density", [&](const std::string& t) { return outcome(service->get_qst_density_result_list(t)); }},
        {"fidelity", [&](const std::string& t) { return outcome(service->get_qst_fidelity_result_list(t)); }},
    };
    struct Case {
        const char* name;
        const char* states;
        const char* problem;
        std::size_t queries;
    };
    // The last listed state repeats. [3] and ["two"] give three bad replies in three queries.
    // ["2",null] first costs one query with a readable running state, then three nulls, so four
    // queries in all.
    const std::vector<Case> cases = {
        {"state sent as a number", "[3]", R"("taskState" is a number, not a text)", 3},
        {"state text without a number", R"(["two"])", R"("taskState" "two" is not a number)", 3},
        {"null after a running state", R"(["2",null])", R"("taskState" is null, not a text)", 4},
    };
    for (const auto& test : cases) {
        for (const auto& getter : getters) {
            SCOPED_TRACE(std::string(test.name) + ", " + getter.name);
            local().configure(std::string(R"({"task_states":)") + test.states + "}");
            const auto task = service->async_run(bell_prog());
            local().clear();
            FdCapture out(STDOUT_FILENO);
            const auto [code, text] = getter.get(task);
            out.text();
            EXPECT_EQ(code, ErrorCode::JSON_FIELD_ERROR);
            EXPECT_EQ(text, std::string("the task state could not be read 3 times in a row: ") + test.problem);
            EXPECT_EQ(bodies_to(kQueryPath).size(), test.queries);
        }
    }
    {
        SCOPED_TRACE("a readable state starts the count again");
        // The readable "2" resets the count after two bad replies, and two more bad replies never
        // reach three before the final "3", so all six queries run and the result is read.
        local().configure(R"({"task_states":[3,3,"2",3,3,"3"]})");
        const auto task = service->async_run(bell_prog());
        local().clear();
        FdCapture out(STDOUT_FILENO);
        const auto result = service->get_measure_result_list(task);
        out.text();
        EXPECT_EQ(result.error_code, ErrorCode::NO_ERROR_FOUND);
        EXPECT_EQ(result.value, std::vector<ProbMap>{kBell});
        EXPECT_EQ(bodies_to(kQueryPath).size(), 6u);
    }
}

// The getter reads the result texts as a synchronous run does: a number and nothing more, and
// every text of the result a number.
TEST_F(ServiceResults, expectation_text_is_read_as_a_number) {
    // NaN marks a case the getter must refuse.
    struct Case {
        const char* texts;
        double value;  // NaN: refused
    };
    const double refused = std::nan("");
    // The value comes from the first text: ["1e-3","0.5"] gives 0.001, but ["0.25","x"] is refused
    // because every text must be a number. Leading spaces with trailing words are refused, and so
    // is "inf".
    const Case cases[] = {
        {R"(["0.25"])", 0.25},
        {R"(["1e-3","0.5"])", 0.001},
        {R"(["1"])", 1.0},
        {R"(["  0.25 and more"])", refused},
        {R"(["0.25","x"])", refused},
        {R"(["inf"])", refused},
    };
    auto service = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts);
        local().configure(std::string(R"({"result_override":{"taskResult":)") + c.texts + "}}");
        FdCapture printed(STDOUT_FILENO);
        const auto out = service->get_expectation_result_list(service->async_run(bell_prog()));
        printed.text();
        if (std::isnan(c.value)) {
            EXPECT_EQ(out.error_code, ErrorCode::UNDEFINED_ERROR);
            EXPECT_EQ(out.error_text, "invalid stod argument");
        } else {
            EXPECT_EQ(out.error_code, ErrorCode::NO_ERROR_FOUND);
            EXPECT_EQ(out.value, c.value);
        }
    }

    // With the log switch on, one unreadable text must show both a log line and the plain printed
    // message.
    local().configure(R"({"result_override":{"taskResult":["abc"]}})");
    QTarnisOS::get_log_switch().store(true);
    FdCapture printed(STDOUT_FILENO);
    const auto out = service->get_expectation_result_list(service->async_run(bell_prog()));
    const std::string text = printed.text();
    EXPECT_EQ(out.error_code, ErrorCode::UNDEFINED_ERROR);
    EXPECT_EQ(out.error_text, "invalid stod argument");
    EXPECT_NE(text.find("ERROR [default] QTarnisService.cpp "), std::string::npos) << text;
    // One in the log, one printed whatever the switch.
    EXPECT_EQ(count_of(text, "Exception happended: invalid stod argument"), 2u) << text;
}

// Each case fails before a result can be asked for and must give a client code with a text saying
// why.
TEST_F(ServiceResults, getters_that_cannot_ask_end_with_an_error) {
    auto service = connect();
    {
        SCOPED_TRACE("empty task id");
        // The log is cleared first, so the zero count proves an empty task id is refused without
        // any request.
        local().clear();
        const auto out = service->get_measure_result_list("");
        EXPECT_EQ(out.error_code, ErrorCode::ERR_PARAMETER);
        EXPECT_EQ(out.error_text, "task id is empty");
        EXPECT_EQ(request_count(), 0u);
    }
    {
        SCOPED_TRACE("state query answered with garbage");
        // Every reply on the query path is garbage, so the getter gives up after three failed
        // queries.
        local().configure(R"({"http":{"/task/realQuantum/query":{"garbage":true}}})");
        const auto task = service->async_run(bell_prog());
        local().clear();
        const auto out = service->get_qst_fidelity_result_list(task);
        EXPECT_EQ(out.error_code, ErrorCode::UNDEFINED_ERROR);
        EXPECT_EQ(out.error_text, "the task state query failed 3 times in a row");
        EXPECT_EQ(bodies_to(kQueryPath).size(), 3u);
    }
    {
        SCOPED_TRACE("not logged in");
        local().reset();
        // The local service refuses the login. The constructor still returns an object, and its
        // getter must give up without sending any state query.
        local().configure(R"({"login_errCode":1})");
        QTarnisService refused(local().url(), false, "u", "p");
        const auto out = refused.get_expectation_result_list("some-task");
        EXPECT_EQ(out.error_code, ErrorCode::UNDEFINED_ERROR);
        EXPECT_EQ(out.error_text, "not logged in: there is no token to query the task with");
        EXPECT_TRUE(bodies_to(kQueryPath).empty());
    }
}

// The state stays "2", so the wait never ends on its own. The stop check returns true on its sixth
// call, and the getter must let WaitInterrupted out rather than turn it into an error code.
TEST_F(ServiceResults, an_interrupted_getter_passes_the_interruption_on) {
    local().configure(R"({"task_states":["2"]})");
    auto service = connect();
    const auto task = service->async_run(bell_prog());
    int checks = 0;
    QTarnisOS::set_stop_check([&checks] { return ++checks > 5; });
    std::vector<ProbMap> value;
    ErrorCode code;
    std::string text;
    EXPECT_THROW(service->get_measure_result(task, value, code, text), QTarnisOS::WaitInterrupted);
}

// A query asks once and returns what it got, without waiting: one query body, the raw result text
// and the state.
TEST_F(ServiceResults, single_queries) {
    auto service = connect();
    const auto task = service->async_run(bell_prog(), 1000, "c", true, true, true, {}, false);
    local().clear();

    auto out = service->query_result_list(task);
    EXPECT_EQ(out.task_state, "3");
    ASSERT_EQ(out.task_results.size(), 1u);
    ProbMap parsed;
    EXPECT_TRUE(service->parse_task_result(out.task_results[0], parsed));
    EXPECT_EQ(parsed, kBell);
    EXPECT_EQ(out.error_code, 0u);
    EXPECT_EQ(out.error_text, "");
    EXPECT_EQ(bodies_to(kQueryPath).size(), 1u);

    TarnisTaskQueryResult record;
    // The record keeps the reply text exactly as the service sent it.
    EXPECT_TRUE(service->query_task_state_vec(task, record));
    EXPECT_EQ(record.reply_text, last_query_reply());

    // The local service answers an unknown task with state "4", code 28 and "task not found", and
    // the query hands these on unchanged.
    out = service->query_result_list("no-such-task");
    EXPECT_EQ(out.task_state, "4");
    EXPECT_EQ(out.error_code, 28u);
    EXPECT_EQ(out.error_text, "task not found");

    local().clear();
    // An empty id is refused before any request, with ERR_PARAMETER widened to the 64-bit error
    // code.
    out = service->query_result_list("");
    EXPECT_EQ(out.task_state, "");
    EXPECT_EQ(out.error_code, static_cast<std::uint64_t>(ErrorCode::ERR_PARAMETER));
    EXPECT_EQ(out.error_text, "task id is empty");
    EXPECT_EQ(request_count(), 0u);
}

// Saving a finished result names the file after the save time in milliseconds and writes the raw
// reply into it, joining the folder and the name as each case shows.
TEST_F(ServiceResults, result_files_are_named_after_the_save_time) {
    auto service = connect();
    const auto task = service->async_run(bell_prog());
    TempDir dir;
    // A folder whose name ends in a backslash, so the trailing-backslash case has somewhere to
    // write.
    mkdir((dir.path() + "/back\\").c_str(), 0755);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Working inside the temporary directory lets the "" and "X:" cases write bare relative names
    // without touching the real working directory.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    struct Case {
        const char* name;
        std::string path;
        std::string expected_prefix;
    };
    // A slash is added only when the folder lacks one. An empty folder or "X:" gets the name with
    // no separator, and a trailing backslash is not taken as a separator, so "/" is still added.
    const std::vector<Case> cases = {
        {"folder", dir.path(), dir.path() + "/"},
        {"folder with slash", dir.path() + "/", dir.path() + "/"},
        {"current directory", "", ""},
        {"drive name", "X:", "X:"},
        {"trailing backslash", dir.path() + "/back\\", dir.path() + "/back\\/"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::string path = test.path;
        TarnisTaskQueryResult record;
        FdCapture out(STDOUT_FILENO);
        const long long before = now_ms();
        // The path is passed by reference and comes back as the name of the written file.
        EXPECT_TRUE(service->query_result(task, record, true, path));
        const long long after = now_ms();
        // The query's own time report comes first.
        const std::string printed = out.text();
        // The save message must be the last line printed, after the query's own output.
        const std::string saved = "task result is saved in file: " + path + "\n";
        ASSERT_GE(printed.size(), saved.size());
        EXPECT_EQ(printed.substr(printed.size() - saved.size()), saved) << printed;
        ASSERT_EQ(path.rfind(test.expected_prefix, 0), 0u) << path;
        const std::string stem = path.substr(test.expected_prefix.size());
        // The stem must be a whole number of milliseconds with no leading zero, then ".json". It
        // must lie between the clock readings taken before and after the call.
        ASSERT_TRUE(std::regex_match(stem, std::regex("[1-9][0-9]*\\.json"))) << stem;
        const long long stamp = std::stoll(stem);
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        EXPECT_EQ(read_file(path), record.reply_text);
        EXPECT_EQ(record.reply_text, last_query_reply());
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// Pre-creating a file for every millisecond name of the next two seconds forces every save to
// choose another name.
TEST_F(ServiceResults, result_files_never_overwrite_each_other) {
    auto service = connect();
    const auto task = service->async_run(bell_prog());
    TempDir dir;
    // Every name the next two seconds could give is taken already.
    const long long start = now_ms();
    // For example, start = 1000 creates 1000.json through 2999.json, each holding "taken".
    for (long long ms = start; ms < start + 2000; ++ms) {
        std::ofstream(dir.path() + "/" + std::to_string(ms) + ".json") << "taken";
    }
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::string path = dir.path();
        TarnisTaskQueryResult record;
        ASSERT_TRUE(service->query_result(task, record, true, path));
        // Past two seconds a plain millisecond name could be free again, and the checks would no
        // longer show that taken names are avoided.
        ASSERT_LT(now_ms(), start + 2000) << "too slow to prove anything";
        // A taken name gets an underscore and a number from 1 up, such as 1234_1.json.
        EXPECT_TRUE(std::regex_match(path, std::regex(".*/[0-9]+_[1-9][0-9]*\\.json"))) << path;
        EXPECT_EQ(read_file(path), record.reply_text);
        names.insert(path);
    }
    // Three saves within the same window must give three different files.
    EXPECT_EQ(names.size(), 3u);
    // None of the pre-existing files may have been overwritten.
    for (long long ms = start; ms < start + 2000; ++ms) {
        EXPECT_EQ(read_file(dir.path() + "/" + std::to_string(ms) + ".json"), "taken");
    }
}

TEST_F(ServiceResults, result_files_that_cannot_be_written_are_reported) {
    auto service = connect();
    const auto task = service->async_run(bell_prog());
    // Baseline of a query that saves nothing, to compare against a query whose save fails.
    const auto plain = service->query_result_list(task);
    {
        SCOPED_TRACE("missing folder");
        QTarnisOS::get_log_switch().store(true);
        FdCapture out(STDOUT_FILENO);
        FdCapture err(STDERR_FILENO);
        std::string path = "/nonexistent/tarnis-test";
        TarnisTaskQueryResult record;
        EXPECT_FALSE(service->query_result(task, record, true, path));
        const std::string log = out.text();
        EXPECT_NE(log.find("ERROR [default] QTarnisService.cpp "), std::string::npos);
        // The log line names the file it tried to open, the folder followed by "/", and no save
        // message may follow.
        EXPECT_NE(log.find("Can't open this file: /nonexistent/tarnis-test/"), std::string::npos) << log;
        EXPECT_EQ(log.find("task result is saved"), std::string::npos);
        EXPECT_EQ(err.text().rfind("Can't open this file: /nonexistent/tarnis-test/", 0), 0u);
        QTarnisOS::get_log_switch().store(false);

        // A failed save must not change the state, results or code that the list query returns.
        const auto listed = service->query_result_list(task, true, "/nonexistent/tarnis-test");
        EXPECT_EQ(listed.task_state, plain.task_state);
        EXPECT_EQ(listed.task_results, plain.task_results);
        EXPECT_EQ(listed.error_code, plain.error_code);
    }
    {
        SCOPED_TRACE("write cut short by the file size limit");
        // The padding makes the reply longer than the 1024-byte file size limit set below.
        local().configure(R"({"result_override":{"padding":")" + std::string(4000, 'p') + R"("}})");
        const auto big_task = service->async_run(bell_prog());
        TempDir dir;
        // Both descriptors go to fresh files while the limit holds: a standard output that is
        // already a large file would fail to take the query's time report.
        FdCapture out(STDOUT_FILENO);
        FdCapture err(STDERR_FILENO);
        // With SIGXFSZ ignored, writing past the limit fails the write instead of ending the
        // process.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        // Only the soft limit is lowered to 1024 bytes. The saved limit is restored right after
        // the call, before any check prints.
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        std::string path = dir.path();
        TarnisTaskQueryResult record;
        const bool saved_ok = service->query_result(big_task, record, true, path);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        // Clears any error state left on std::cout in case output written under the limit failed.
        std::cout.clear();
        EXPECT_FALSE(saved_ok);
        EXPECT_GT(record.reply_text.size(), 4000u);
        // The failed write is reported on stderr once, with the file name, and the partial file is
        // removed.
        EXPECT_EQ(err.text(), "Can't write this file: " + path + "\n");
        EXPECT_TRUE(dir.files().empty()) << "a partial file was left behind";
    }
    {
        SCOPED_TRACE("nothing saved for unfinished tasks or without is_save");
        // A task still in state "2" is queried successfully but not saved and the path is left as
        // given. With is_save false a finished task is not saved either.
        local().configure(R"({"task_states":["2"]})");
        const auto running = service->async_run(bell_prog());
        TempDir dir;
        std::string path = dir.path();
        TarnisTaskQueryResult record;
        EXPECT_TRUE(service->query_result(running, record, true, path));
        EXPECT_EQ(path, dir.path());
        EXPECT_TRUE(service->query_result(task, record, false, path));
        EXPECT_TRUE(dir.files().empty());
    }
}

// Both query forms return the program as the service compiled it, taken here as the same program
// written at 8. Asking for the form without compensation adds one marker line.
TEST_F(ServiceResults, compiled_program_query) {
    auto service = connect();
    const auto task = service->async_run(bell_prog());
    const std::string ir = bell_prog().to_ulmorair(8);
    auto out = service->query_compile_prog_list(task, false);
    EXPECT_EQ(out.first, "");
    EXPECT_EQ(out.second, "");
    EXPECT_EQ(out.prog, ir);
    out = service->query_compile_prog_list(task, true);
    EXPECT_EQ(out.prog, ir + "// without compensation\n");
    // The task-info request must name the task whose program is asked for.
    EXPECT_EQ(parse(bodies_to("/management/query/taskinfo").back())["taskid"].GetString(), task);

    local().clear();
    std::string prog;
    // An empty id is refused without any request.
    EXPECT_FALSE(service->query_compile_prog("", prog, true));
    EXPECT_EQ(request_count(), 0u);
}

// This object was built with a single credential argument. The parse helpers are fed texts
// directly, with no task involved.
TEST_F(ServiceResults, parse_helpers_and_token) {
    QTarnisService service(local().url(), false, "key");
    const std::string payload = R"({"key":["00","11"],"value":[0.5,0.5]})";
    ProbMap map;
    EXPECT_TRUE(service.parse_task_result(payload, map));
    EXPECT_EQ(map, kBell);
    std::vector<ProbMap> maps;
    EXPECT_TRUE(service.parse_probability_result({payload, payload}, maps));
    EXPECT_EQ(maps, std::vector<ProbMap>(2, kBell));
    std::vector<CountMap> counts;
    EXPECT_TRUE(service.parse_prob_counts_result({R"({"key":["1"],"value":[7]})"}, counts));
    EXPECT_EQ(counts, (std::vector<CountMap>{{{"1", 7}}}));

    // A reply that is not JSON gives one empty list rather than an error.
    EXPECT_EQ(service.parser_expectation_result_list("not json"), std::vector<std::vector<double>>(1));
    EXPECT_EQ(service.parser_expectation_result_list(R"({"errCode":0,"taskResult":["0.5","-1.25"]})"),
              (std::vector<std::vector<double>>{{0.5, -1.25}}));
    std::vector<ProbMap> sync;
    const std::string reply = R"({"errCode":0,"taskResult":["{\"key\":[\"0\"],\"value\":[1.0]}"]})";
    EXPECT_EQ(service.parser_sync_result(reply, sync), ErrorCode::NO_ERROR_FOUND);
    EXPECT_EQ(sync, (std::vector<ProbMap>{{{"0", 1.0}}}));

    // A token taken from a reply replaces the one of the login and is sent from then on.
    std::string url = local().url();
    service.init_config(url, false);
    // A reply without errCode gives UNDEFINED_ERROR, and a nonzero errCode is passed through. Only
    // errCode 0 with a token is accepted.
    EXPECT_EQ(service.get_token("{}"), ErrorCode::UNDEFINED_ERROR);
    EXPECT_EQ(service.get_token(R"({"errCode":12,"errInfo":"x"})"), static_cast<ErrorCode>(12));
    EXPECT_EQ(service.get_token(R"({"errCode":0,"token":"tok-given"})"), ErrorCode::NO_ERROR_FOUND);
    local().clear();
    service.async_run(bell_prog());
    // The next run body carries the token taken from the reply, not the one from the login.
    EXPECT_STREQ(parse(bodies_to("/task/realQuantum/run").at(0))["token"].GetString(), "tok-given");
    // The first recorded reply is the run's answer. Its taskId must be queryable with the new
    // token and report state "3".
    EXPECT_EQ(service.query_result_list(parse(requests()[0]["reply"].GetString())["taskId"].GetString()).task_state,
              "3");
}

// The result message is received directly from the local service's HTTP port and names the task.
TEST_F(ServiceResults, direct_receive_on_the_result_channel) {
    auto service = connect();
    const auto task = service->async_run(bell_prog());
    auto out = service->tcp_recv_list("127.0.0.1", local().http_port(), task);
    EXPECT_TRUE(out.ok);
    const auto message = parse(out.text);
    EXPECT_EQ(message["taskId"].GetString(), task);

    // On port 65535 the receive fails and leaves no text.
    out = service->tcp_recv_list("127.0.0.1", 65535, task);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.text, "");
}
