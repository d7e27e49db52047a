/*
 * Tests the QTarnisOS JSON body builders by exact text comparison, so member order, number
 * formatting and escaping are all part of what is checked. Measurement, expectation, tomography,
 * simulator and query bodies are built from a CalcConfig or plain arguments. Error-mitigation and
 * noise-learning bodies are built from a caller's JSON parameter text. Each member of that text is
 * either forwarded unchanged or makes the builder throw std::runtime_error, and the same message
 * appears as one ERROR log line. Log checks switch logging on with LogSwitchOn and read stdout
 * through StdoutCapture, comparing after log_lines.
 */
#include "QTarnisOS/TaskBodies.h"

#include "StdoutCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace QTarnisOS;
using namespace std::string_literals;

namespace {

// The settings of a plain measurement from Python: two programs on any chip, defaults otherwise.
CalcConfig measure_config() {
    // Only the program list and chip are set; every other field keeps the CalcConfig default,
    // which the expected bodies show as shot 1000, amendFlag true, PointLabel 0, Priority 0 and
    // TaskType 0.
    CalcConfig c;
    c.ir_texts = {"A", "B"};
    c.chip_id = "any_quantum_chip";
    return c;
}

// build is a deferred call, so each body is produced inside its own SCOPED_TRACE and a failure
// names the case.
struct BodyCase {
    const char* name;
    std::function<std::string()> build;
    std::string expected;
};

void check_bodies(const std::vector<BodyCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build(), c.expected);
    }
}

}  // namespace

// The expected texts pin down several rules. A non-empty token appears twice, after TaskType and
// at the end, while an empty one appears only at the end as "". taskDescribe appears only when
// set, and PulsePeriod only when set, closing Configuration. A shot of 4294967295 passes
// unchanged.
TEST(task_bodies, measurement_body) {
    const CalcConfig plain = measure_config();
    CalcConfig options = measure_config();
    options.pulse_period = 7;
    options.task_describe = "desc";
    options.priority = 3;
    options.point_label = 9;
    options.is_prob_count = true;
    options.amend_flag = false;
    options.specified_block = {1, 4};
    options.shot = 4294967295u;
    options.task_type = -2;
    // With no programs the QProg member is left out entirely rather than sent as an empty array.
    CalcConfig no_progs = measure_config();
    no_progs.ir_texts.clear();
    // A single ir_text is appended after the ir_texts list, giving ["A","B","C"].
    CalcConfig with_single = measure_config();
    with_single.ir_text = "C";

    check_bodies({
        {"no token", [&] { return build_chip_measure_tasks_json_msg("", plain); },
         R"({"TarnisOSMachineFlag":true,"QProg":["A","B"],"QMachineType":"5","TaskType":0,)"
         R"("ChipID":"any_quantum_chip","Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,)"
         R"("mappingFlag":true,"circuitOptimization":true,"IsProbCount":false,"specified_block":[]},)"
         R"("Priority":0,"callbackAddr":"TCP_CB","token":""})"},
        {"token twice", [&] { return build_chip_measure_tasks_json_msg("tok", plain); },
         R"({"TarnisOSMachineFlag":true,"QProg":["A","B"],"QMachineType":"5","TaskType":0,"token":"tok",)"
         R"("ChipID":"any_quantum_chip","Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,)"
         R"("mappingFlag":true,"circuitOptimization":true,"IsProbCount":false,"specified_block":[]},)"
         R"("Priority":0,"callbackAddr":"TCP_CB","token":"tok"})"},
        {"options", [&] { return build_chip_measure_tasks_json_msg("tok", options); },
         R"({"TarnisOSMachineFlag":true,"taskDescribe":"desc","QProg":["A","B"],"QMachineType":"5",)"
         R"("TaskType":-2,"token":"tok","ChipID":"any_quantum_chip","Configuration":{"shot":4294967295,)"
         R"("amendFlag":false,"PointLabel":9,"mappingFlag":true,"circuitOptimization":true,)"
         R"("IsProbCount":true,"specified_block":[1,4],"PulsePeriod":7},"Priority":3,)"
         R"("callbackAddr":"TCP_CB","token":"tok"})"},
        {"no programs", [&] { return build_chip_measure_tasks_json_msg("", no_progs); },
         R"({"TarnisOSMachineFlag":true,"QMachineType":"5","TaskType":0,"ChipID":"any_quantum_chip",)"
         R"("Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,"mappingFlag":true,)"
         R"("circuitOptimization":true,"IsProbCount":false,"specified_block":[]},"Priority":0,)"
         R"("callbackAddr":"TCP_CB","token":""})"},
        {"single program after the list", [&] { return build_chip_measure_tasks_json_msg("", with_single); },
         R"({"TarnisOSMachineFlag":true,"QProg":["A","B","C"],"QMachineType":"5","TaskType":0,)"
         R"("ChipID":"any_quantum_chip","Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,)"
         R"("mappingFlag":true,"circuitOptimization":true,"IsProbCount":false,"specified_block":[]},)"
         R"("Priority":0,"callbackAddr":"TCP_CB","token":""})"},
    });
}

// This form has no TarnisOSMachineFlag and no QProg, moves Priority inside Configuration, and
// writes the token once, after TaskType, only when it is non-empty.
TEST(task_bodies, measurement_body_without_programs) {
    const CalcConfig plain = measure_config();
    CalcConfig options = measure_config();
    options.task_describe = "d";
    options.priority = 2;
    options.pulse_period = 5;
    check_bodies({
        {"no token", [&] { return build_chip_measure_tasks_json_msg_without_prog("", plain); },
         R"({"QMachineType":"5","TaskType":0,"ChipID":"any_quantum_chip","Configuration":{"shot":1000,)"
         R"("amendFlag":true,"PointLabel":0,"Priority":0,"mappingFlag":true,"circuitOptimization":true,)"
         R"("IsProbCount":false,"specified_block":[]},"callbackAddr":"TCP_CB"})"},
        {"token and options", [&] { return build_chip_measure_tasks_json_msg_without_prog("tok", options); },
         R"({"taskDescribe":"d","QMachineType":"5","TaskType":0,"token":"tok","ChipID":"any_quantum_chip",)"
         R"("Configuration":{"shot":1000,"amendFlag":true,"PointLabel":0,"Priority":2,"mappingFlag":true,)"
         R"("circuitOptimization":true,"IsProbCount":false,"specified_block":[],"PulsePeriod":5},)"
         R"("callbackAddr":"TCP_CB"})"},
    });
}

// The expectation body takes its one program from ir_text and its qubits from the third argument.
// It omits PointLabel, IsProbCount, Priority and PulsePeriod, which is why pulse_period 4 and
// priority 6 do not show. The tomography body takes ir_texts and carries neither hamiltonian nor
// qubits.
TEST(task_bodies, expectation_and_tomography_bodies) {
    CalcConfig exp;
    exp.ir_text = "P";
    exp.chip_id = "c";
    exp.task_type = 5;
    exp.hamiltonian = "Z0 Z1";
    exp.specified_block = {2};
    exp.pulse_period = 4;  // not part of these bodies
    exp.priority = 6;
    CalcConfig qst = measure_config();
    qst.task_type = 2;
    check_bodies({
        {"expectation, no token",
         [&] {
             return build_chip_expectation_task_json_msg("", exp, {0, 3});
         },
         R"({"TarnisOSMachineFlag":true,"QProg":["P"],"QMachineType":"5","TaskType":5,"ChipID":"c",)"
         R"("Configuration":{"shot":1000,"amendFlag":true,"mappingFlag":true,"circuitOptimization":true,)"
         R"("hamiltonian":"Z0 Z1","qubits":[0,3],"specified_block":[2]},"callbackAddr":"TCP_CB","token":""})"},
        {"expectation, token", [&] { return build_chip_expectation_task_json_msg("tok", exp, {}); },
         R"({"TarnisOSMachineFlag":true,"QProg":["P"],"QMachineType":"5","TaskType":5,"token":"tok",)"
         R"("ChipID":"c","Configuration":{"shot":1000,"amendFlag":true,"mappingFlag":true,)"
         R"("circuitOptimization":true,"hamiltonian":"Z0 Z1","qubits":[],"specified_block":[2]},)"
         R"("callbackAddr":"TCP_CB","token":"tok"})"},
        {"tomography, token", [&] { return build_chip_qst_task_json_msg("tok", qst); },
         R"({"TarnisOSMachineFlag":true,"QProg":["A","B"],"QMachineType":"5","TaskType":2,"token":"tok",)"
         R"("ChipID":"any_quantum_chip","Configuration":{"shot":1000,"amendFlag":true,"mappingFlag":true,)"
         R"("circuitOptimization":true,"specified_block":[]},"callbackAddr":"TCP_CB","token":"tok"})"},
        {"tomography, no token", [&] { return build_chip_qst_task_json_msg("", qst); },
         R"({"TarnisOSMachineFlag":true,"QProg":["A","B"],"QMachineType":"5","TaskType":2,)"
         R"("ChipID":"any_quantum_chip","Configuration":{"shot":1000,"amendFlag":true,"mappingFlag":true,)"
         R"("circuitOptimization":true,"specified_block":[]},"callbackAddr":"TCP_CB","token":""})"},
    });
}

// The simulator body sends QProg as one string, not an array, and QProgLength as its byte count.
// The shot overload gives measure_type 1 and the qubit overload gives measure_type 2. A token
// appears once, after ClusterID, only when non-empty. Query bodies always start with the token,
// empty or not.
TEST(task_bodies, simulator_and_query_bodies) {
    check_bodies({
        {"shot form", [] { return build_run_simulator_task_json_msg("", "A", "any_cluster_backend", 100u); },
         R"({"QProg":"A","QMachineType":"0","QProgLength":1,"ClusterID":"any_cluster_backend",)"
         R"("Configuration":{"shot":100,"measure_type":1},"callbackAddr":"TCP_CB"})"},
        {"qubit form with token",
         [] {
             // The program "QINIT 4\nH q[0]" has 7 + 1 + 6 = 14 bytes, which is the expected
             // QProgLength.
             return build_run_simulator_task_json_msg("tok", "QINIT 4\nH q[0]", {0, 3}, "any_cluster_backend");
         },
         R"({"QProg":"QINIT 4\nH q[0]","QMachineType":"0","QProgLength":14,"ClusterID":"any_cluster_backend",)"
         R"("token":"tok","Configuration":{"qubits":[0,3],"measure_type":2},"callbackAddr":"TCP_CB"})"},
        {"length counts bytes, NUL included",
         [] { return build_run_simulator_task_json_msg("", "a\0\xc3\xa9"s, "c", 1u); },
         "{\"QProg\":\"a\\u0000\xc3\xa9\",\"QMachineType\":\"0\",\"QProgLength\":4,\"ClusterID\":\"c\","
         "\"Configuration\":{\"shot\":1,\"measure_type\":1},\"callbackAddr\":\"TCP_CB\"}"},
        {"query, no token", [] { return build_query_msg("", "42"); }, R"({"token":"","taskId":"42"})"},
        {"query, token", [] { return build_query_msg("tok", "42"); }, R"({"token":"tok","taskId":"42"})"},
    });
}

// The ir text is wrapped in a one-element array, while ChipID 72 and QMachineType 5 go out as
// numbers, unlike the noise-learning body. Configuration starts with qem_method and expectations,
// then the optional members in the builder's own order. For example, input depths, samples,
// nl_shots, file, pattern comes out as pattern, file, samples, nl_shots, depths. Unknown members
// and zero counts are dropped, and noise_strength 1 is written as 1.0.
TEST(task_bodies, error_mitigation_body) {
    const std::string base = R"("ir":"X","expectations":["Z0"],"qem_method":1)";
    const std::string head = R"({"ir":["X"],"callbackAddr":"TCP_CB","ChipID":72,"QMachineType":5,)";
    struct Case {
        std::string extra;
        std::string configuration;
    };
    const std::vector<Case> cases = {
        {"", R"({"qem_method":1,"expectations":["Z0"]})"},
        {R"(,"qem_samples":0,"samples":0,"unknown":1)", R"({"qem_method":1,"expectations":["Z0"]})"},
        {R"(,"depths":[1,2])", R"({"qem_method":1,"expectations":["Z0"],"depths":[1,2]})"},
        {R"(,"depths":[4294967295],"samples":3,"nl_shots":1,"file":"f","pattern":2)",
         R"({"qem_method":1,"expectations":["Z0"],"pattern":2,"file":"f","samples":3,"nl_shots":1,)"
         R"("depths":[4294967295]})"},
        {R"(,"noise_strength":[0.5,1],"qem_shots":10,"qem_samples":4,"noise_model_file":"m",)"
         R"("qem_base_method":0)",
         R"({"qem_method":1,"expectations":["Z0"],"qem_base_method":0,"noise_model_file":"m",)"
         R"("qem_samples":4,"qem_shots":10,"noise_strength":[0.5,1.0]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        EXPECT_EQ(build_chip_em_compute_task_json_msg("{" + base + c.extra + "}"),
                  head + R"("Configuration":)" + c.configuration + "}");
    }
}

// Noise learning sends ChipID and QMachineType as strings and ignores expectations and qem_method.
// An input with only ir gives an empty Configuration.
TEST(task_bodies, noise_learning_body) {
    struct Case {
        std::string params;
        std::string configuration;
    };
    const std::vector<Case> cases = {
        {R"({"ir":"X"})", "{}"},
        {R"({"ir":"X","qem_base_method":2,"depths":[3],"nl_shots":5,"samples":6,"noise_model_file":"m",)"
         R"("file":"f","pattern":1,"expectations":["Z0"],"qem_method":1})",
         R"({"pattern":1,"file":"f","noise_model_file":"m","samples":6,"nl_shots":5,"depths":[3],)"
         R"("qem_base_method":2})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(build_chip_noise_learning_task_json_msg(c.params),
                  R"({"ir":["X"],"callbackAddr":"TCP_CB","ChipID":"72","QMachineType":"5","Configuration":)" +
                      c.configuration + "}");
    }
}

namespace {

// What a parameter text gives: the body's "Configuration", or the refusal.
struct ParameterCase {
    // When true the text starts with the three members error mitigation requires (ir,
    // expectations, qem_method); otherwise only ir.
    const char* name;
    bool error_mitigation;
    std::string members;  // after the required ones
    // When true, outcome is the message expected after the "Parameter error! " prefix.
    bool refused;
    std::string outcome;  // the "Configuration" sent, or the refusal's message
};

// Suffixes of the refusal messages, appended to the member name or an indexed element such as
// depths[2].
const std::string kWholeU32 = " must be an integer from 0 to 4294967295, written without fraction or exponent";
const std::string kWholeI32 =
    " must be an integer from -2147483648 to 2147483647, written without fraction or exponent";
const std::string kQemSamples = " must be an integer of at most 2147483647, written without fraction or exponent";

// Picks the error-mitigation or noise-learning builder with the same text, so one case table
// covers both.
std::string build_parameter_body(bool error_mitigation, const std::string& params) {
    return error_mitigation ? build_chip_em_compute_task_json_msg(params)
                            : build_chip_noise_learning_task_json_msg(params);
}

// The refusal names the member and why, both in the exception and in the one log line.
void expect_refused(bool error_mitigation, const std::string& params, const std::string& message) {
    std::string body;
    // Starts as "(none)", so a builder that returns instead of throwing shows up as a mismatch,
    // with the built body printed beside it.
    std::string refusal = "(none)";
    std::string log;
    {
        LogSwitchOn log_on;
        StdoutCapture out;
        try {
            body = build_parameter_body(error_mitigation, params);
        } catch (const std::runtime_error& e) {
            refusal = e.what();
        }
        log = out.text();
    }
    EXPECT_EQ(refusal, message) << "built " << body;
    // Exactly one line must be logged, carrying the same message as the exception.
    EXPECT_EQ(log_lines(log), "ERROR TaskBodies.cpp: " + message + "\n");
}

void check_parameter_cases(const std::vector<ParameterCase>& cases) {
    // The two heads differ only in ChipID and QMachineType being numbers here and strings in the
    // noise-learning head.
    const std::string em_head = R"({"ir":["X"],"callbackAddr":"TCP_CB","ChipID":72,"QMachineType":5,"Configuration":)";
    const std::string nl_head =
        R"({"ir":["X"],"callbackAddr":"TCP_CB","ChipID":"72","QMachineType":"5","Configuration":)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // members starts with a comma and is spliced in before the closing brace, after the
        // required members.
        const std::string params = c.error_mitigation
                                       ? R"({"ir":"X","expectations":["Z0"],"qem_method":1)" + c.members + "}"
                                       : R"({"ir":"X")" + c.members + "}";
        if (c.refused) {
            expect_refused(c.error_mitigation, params, "Parameter error! " + c.outcome);
        } else {
            EXPECT_EQ(build_parameter_body(c.error_mitigation, params),
                      (c.error_mitigation ? em_head : nl_head) + c.outcome + "}");
        }
    }
}

}  // namespace

// Every optional member goes out as the caller wrote it, or the whole text is refused; no value
// is cut, wrapped, zeroed or dropped on the way.
TEST(task_bodies, parameter_members_are_sent_as_written_or_refused) {
    // The error-mitigation Configuration up to the first optional member, left open so each case
    // appends the rest and the closing brace.
    const std::string z0 = R"({"qem_method":1,"expectations":["Z0"])";
    // Worked cases: 4294967296 is 2^32, whose low 32 bits are zero, so a cut value would look like
    // "not given" and vanish; it is refused instead. With depths [1.5,-1,"3",4294967296] only the
    // first bad element, depths[0], is named. In "first refusal in body order" qem_shots comes
    // first in the input, yet samples is named, because members are checked in the order the body
    // writes them. 1e-400 is below the smallest double and is refused rather than read as 0.
    check_parameter_cases({
        // Sent as written.
        {"counts at their limits", true, R"(,"samples":2000,"nl_shots":1,"qem_shots":4294967295)", false,
         z0 + R"(,"samples":2000,"nl_shots":1,"qem_shots":4294967295})"},
        {"signed members", true, R"(,"pattern":-2147483648,"qem_base_method":2147483647,"qem_samples":2147483647)",
         false, z0 + R"(,"pattern":-2147483648,"qem_base_method":2147483647,"qem_samples":2147483647})"},
        {"pattern 0 is a pattern", true, R"(,"pattern":0,"qem_base_method":0)", false,
         z0 + R"(,"pattern":0,"qem_base_method":0})"},
        {"depths", true, R"(,"depths":[0,1,4294967295])", false, z0 + R"(,"depths":[0,1,4294967295]})"},
        {"no depths", true, R"(,"depths":[],"noise_strength":[])", false, z0 + R"(,"depths":[],"noise_strength":[]})"},
        {"noise strengths", true, R"(,"noise_strength":[0.1,1,1e-3,-0.25,5e-324])", false,
         z0 + R"(,"noise_strength":[0.1,1.0,0.001,-0.25,5e-324]})"},
        // Shortest round-trip texts (as Python writes them) that a fast decimal reading gets one
        // unit in the last place wrong.
        {"noise strengths to the last digit", true,
         R"(,"noise_strength":[0.11935319286735585,0.9303381542885225,0.0009238691928991855])", false,
         z0 + R"(,"noise_strength":[0.11935319286735585,0.9303381542885225,0.0009238691928991855]})"},
        {"the first noise_strength member, not one nested deeper", true,
         R"(,"x":{"noise_strength":[9]},"y":[[0.5]],"noise_strength":[0.9303381542885225],"noise_strength":[2])", false,
         z0 + R"(,"noise_strength":[0.9303381542885225]})"},
        {"texts", true, R"(,"file":"","noise_model_file":"m")", false, z0 + R"(,"file":"","noise_model_file":"m"})"},
        // Not given: null for any member; for the counts also what the configuration text takes as
        // "keep the default" (0, false, an empty text); qem_samples 0.
        {"null is not given", true,
         R"(,"pattern":null,"file":null,"samples":null,"nl_shots":null,"depths":null,"qem_base_method":null,)"
         R"("noise_model_file":null,"qem_samples":null,"qem_shots":null,"noise_strength":null)",
         false, z0 + "}"},
        {"counts not given", true, R"(,"samples":0,"nl_shots":false,"qem_shots":"","qem_samples":0)", false, z0 + "}"},
        // qem_samples goes out only above 0: any integer of 0 or below leaves the choice to the service.
        {"qem_samples below 0 is not given", true, R"(,"qem_samples":-1)", false, z0 + "}"},
        {"qem_samples at the lowest int", true, R"(,"qem_samples":-2147483648)", false, z0 + "}"},
        {"qem_samples below 32 bits", true, R"(,"qem_samples":-3000000000)", false, z0 + "}"},

        // Refused: what the service would otherwise get differs from what the caller wrote.
        {"integer written as a fraction", true, R"(,"samples":2000.0)", true, "samples" + kWholeU32},
        {"integer written with an exponent", true, R"(,"samples":2e3)", true, "samples" + kWholeU32},
        {"count as text", true, R"(,"nl_shots":"500")", true, "nl_shots" + kWholeU32},
        {"count not a number", true, R"(,"samples":"abc")", true, "samples" + kWholeU32},
        {"negative count", true, R"(,"nl_shots":-3)", true, "nl_shots" + kWholeU32},
        {"count beyond 32 bits", true, R"(,"qem_shots":5000000000)", true, "qem_shots" + kWholeU32},
        {"count whose low word is zero", true, R"(,"qem_shots":4294967296)", true, "qem_shots" + kWholeU32},
        {"count a tenth", true, R"(,"nl_shots":0.1)", true, "nl_shots" + kWholeU32},
        {"count in an array", true, R"(,"samples":[3])", true, "samples" + kWholeU32},
        {"fractional depth", true, R"(,"depths":[1.5,-1,"3",4294967296])", true, "depths[0]" + kWholeU32},
        {"negative depth", true, R"(,"depths":[1,-1])", true, "depths[1]" + kWholeU32},
        {"depth as text", true, R"(,"depths":["3"])", true, "depths[0]" + kWholeU32},
        {"depth beyond 32 bits", true, R"(,"depths":[2,3,4294967296])", true, "depths[2]" + kWholeU32},
        {"nested depth", true, R"(,"depths":[[1]])", true, "depths[0]" + kWholeU32},
        {"depths not an array", true, R"(,"depths":"1,2")", true, "depths must be an array"},
        {"strength as text", true, R"(,"noise_strength":[0.1,"0.2"])", true, "noise_strength[1] must be a number"},
        {"strength null", true, R"(,"noise_strength":[null])", true, "noise_strength[0] must be a number"},
        {"strength below a double", true, R"(,"noise_strength":[1e-400])", true,
         "noise_strength[0] is beyond the range of a double"},
        {"strengths not an array", true, R"(,"noise_strength":0.5)", true, "noise_strength must be an array"},
        {"fractional pattern", true, R"(,"pattern":1.5)", true, "pattern" + kWholeI32},
        {"pattern as text", true, R"(,"pattern":"3")", true, "pattern" + kWholeI32},
        {"pattern beyond 31 bits", true, R"(,"pattern":2147483648)", true, "pattern" + kWholeI32},
        {"pattern true", true, R"(,"pattern":true)", true, "pattern" + kWholeI32},
        {"base method as text", true, R"(,"qem_base_method":"1")", true, "qem_base_method" + kWholeI32},
        {"fractional qem_samples", true, R"(,"qem_samples":4.0)", true, "qem_samples" + kQemSamples},
        {"negative fractional qem_samples", true, R"(,"qem_samples":-1.5)", true, "qem_samples" + kQemSamples},
        {"qem_samples beyond 31 bits", true, R"(,"qem_samples":2147483648)", true, "qem_samples" + kQemSamples},
        {"qem_samples as text", true, R"(,"qem_samples":"4")", true, "qem_samples" + kQemSamples},
        {"file as number", true, R"(,"file":7)", true, "file must be a text"},
        {"model file in an array", true, R"(,"noise_model_file":["m"])", true, "noise_model_file must be a text"},
        {"first refusal in body order", true, R"(,"qem_shots":-1,"samples":-1)", true, "samples" + kWholeU32},

        // Noise learning reads its members the same way, and only its own.
        {"noise learning as written", false,
         R"(,"samples":2000,"nl_shots":4294967295,"depths":[0,7],"pattern":-1,"expectations":[5],"qem_shots":-1)",
         false, R"({"pattern":-1,"samples":2000,"nl_shots":4294967295,"depths":[0,7]})"},
        {"noise learning, fractional samples", false, R"(,"samples":2000.0,"nl_shots":-3)", true,
         "samples" + kWholeU32},
        {"noise learning, negative shots", false, R"(,"nl_shots":-3)", true, "nl_shots" + kWholeU32},
        {"noise learning, depth as text", false, R"(,"depths":[1,"2"])", true, "depths[1]" + kWholeU32},
        {"noise learning, file as number", false, R"(,"noise_model_file":1)", true, "noise_model_file must be a text"},
        {"noise learning, pattern as text", false, R"(,"pattern":"1")", true, "pattern" + kWholeI32},
    });
}

// The texts of a parameter text go out in full, NUL characters included, and every expectation
// must be a text.
TEST(task_bodies, parameter_texts_are_sent_in_full) {
    EXPECT_EQ(build_chip_em_compute_task_json_msg(
                  R"({"ir":"X\u0000Y","expectations":["Z0","","Z\u00001"],"qem_method":1,"file":"f\u0000g"})"),
              R"({"ir":["X\u0000Y"],"callbackAddr":"TCP_CB","ChipID":72,"QMachineType":5,)"
              R"("Configuration":{"qem_method":1,"expectations":["Z0","","Z\u00001"],"file":"f\u0000g"}})");
    // A NUL as the last character of noise_model_file is kept too.
    EXPECT_EQ(build_chip_noise_learning_task_json_msg(R"({"ir":"X\u0000Y","noise_model_file":"m\u0000"})"),
              R"({"ir":["X\u0000Y"],"callbackAddr":"TCP_CB","ChipID":"72","QMachineType":"5",)"
              R"("Configuration":{"noise_model_file":"m\u0000"}})");
    // A byte-order mark before the text is read past, by both readings of the strengths.
    EXPECT_EQ(build_chip_em_compute_task_json_msg(
                  "\xEF\xBB\xBF"
                  R"({"ir":"X","expectations":[],"qem_method":1,"noise_strength":[0.11935319286735585]})"),
              R"({"ir":["X"],"callbackAddr":"TCP_CB","ChipID":72,"QMachineType":5,)"
              R"("Configuration":{"qem_method":1,"expectations":[],"noise_strength":[0.11935319286735585]}})");
    // A number among the expectations is refused, naming its index, 1.
    expect_refused(true, R"({"ir":"X","expectations":["Z0",5,"Z1"],"qem_method":1})",
                   "Parameter error! expectations[1] must be a text");
    // A null element is refused the same way as a number.
    expect_refused(true, R"({"ir":"X","expectations":["Z0",null],"qem_method":1})",
                   "Parameter error! expectations[1] must be a text");
}

// A missing or malformed required member, or text that is not JSON, gives the bare "Parameter
// error!" with no member named. This differs from the detailed messages for optional members.
TEST(task_bodies, bad_parameters_raise_parameter_error) {
    struct Case {
        const char* name;
        bool error_mitigation;
        std::string params;
    };
    const std::vector<Case> cases = {
        {"no qem_method", true, R"({"ir":"X","expectations":["Z0"]})"},
        {"fractional qem_method", true, R"({"ir":"X","expectations":["Z0"],"qem_method":1.5})"},
        {"expectations not array", true, R"({"ir":"X","expectations":"Z0","qem_method":1})"},
        {"ir not text", true, R"({"ir":["X"],"expectations":[],"qem_method":1})"},
        {"empty object", true, "{}"},
        {"not JSON", true, "ir=X"},
        {"noise learning without ir", false, R"({"pattern":1})"},
        {"noise learning, not JSON", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogSwitchOn log;
        StdoutCapture out;
        try {
            if (c.error_mitigation) {
                build_chip_em_compute_task_json_msg(c.params);
            } else {
                build_chip_noise_learning_task_json_msg(c.params);
            }
            // Reached only if the builder returned normally, which fails the case.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Parameter error!");
        }
        // The same bare message must appear as the single logged line.
        EXPECT_EQ(log_lines(out.text()), "ERROR TaskBodies.cpp: Parameter error!\n");
    }
}

// The builders say when they leave the token out, and never log it when they put it in.
TEST(task_bodies, token_is_never_logged) {
    // The logging switch stays on for both inner scopes; each capture is read before its scope
    // ends.
    LogSwitchOn log;
    {
        StdoutCapture out;
        build_chip_measure_tasks_json_msg("", measure_config());
        build_run_simulator_task_json_msg("", "A", "c", 1u);
        // One INFO line per builder call that got an empty token, so the two calls give two
        // identical lines.
        EXPECT_EQ(log_lines(out.text()), "INFO TaskBodies.cpp: token is empty\nINFO TaskBodies.cpp: token is empty\n");
    }
    {
        StdoutCapture out;
        build_chip_measure_tasks_json_msg("s3cr3t-token", measure_config());
        build_chip_expectation_task_json_msg("s3cr3t-token", measure_config(), {0});
        build_chip_qst_task_json_msg("s3cr3t-token", measure_config());
        build_chip_measure_tasks_json_msg_without_prog("s3cr3t-token", measure_config());
        build_run_simulator_task_json_msg("s3cr3t-token", "A", {1}, "c");
        build_query_msg("s3cr3t-token", "1");
        // With a non-empty token all six builders stay silent, so no line, and therefore no token,
        // is written.
        EXPECT_EQ(out.text(), "");
    }
}

// Program texts and tokens are copied in full, whatever they hold.
TEST(task_bodies, texts_round_trip_through_the_body) {
    CalcConfig c;
    // Newline, tab, quote and backslash need escaping, the 70000-character text is long, and the
    // embedded NUL needs a length-aware copy.
    c.ir_texts = {"line1\nline2\t\"q\"\\", std::string(70000, 'x'), "nul\0inside"s};
    // The chip id ends in a multi-byte UTF-8 character, which must come back byte for byte.
    c.chip_id = "chip\xe2\x82\xac";
    const std::string body = build_chip_measure_tasks_json_msg("t\0k"s, c);
    rapidjson::Document doc;
    ASSERT_FALSE(JsonMsg::parse_json(doc, body).IsError());
    const auto& progs = doc["QProg"];
    ASSERT_EQ(progs.Size(), 3u);
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
        // Strings are built from pointer and length, so text after an embedded NUL is compared
        // too.
        EXPECT_EQ(std::string(progs[i].GetString(), progs[i].GetStringLength()), c.ir_texts[i]);
    }
    // A plain C-string read is enough here because the chip id holds no NUL.
    EXPECT_EQ(std::string(doc["ChipID"].GetString()), c.chip_id);
    // The token "t\0k" must keep its NUL and the byte after it.
    EXPECT_EQ(std::string(doc["token"].GetString(), doc["token"].GetStringLength()), "t\0k"s);
}
