/*
 * Tests the reply parsers: how a code is read from errCode and taskState, how probability, count,
 * expectation and tomography results are taken from JSON texts nested in a reply, and what each
 * parser prints or logs. Each case first loads the reply into a JsonParser, then captures stdout
 * around the parser alone. Log lines are compared through log_lines inside LogSwitchOn, so tests
 * without it check only plain printed output. Parsers that fill a container append to it, and a
 * failure leaves what earlier texts added.
 */
#include "QTarnisOS/ResultParsers.h"

#include "StdoutCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QTarnisOS;
using JsonMsg::JsonParser;

namespace {

// A text as a JSON string literal, for payloads nested in replies.
std::string quoted(const std::string& text) {
    // The rapidjson writer escapes quotes and backslashes, so a payload can sit inside a reply as
    // a string member, e.g. {"a":1} becomes "{\"a\":1}".
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

// Printed once by the probability parser for each reply it reads, before any time members.
const std::string kTimeHeader = "------------------- get time info ---------------------------\n";

// Compares codes as raw numbers, so values without a name still show readably in a failure.
std::uint32_t code_of(ErrorCode code) { return static_cast<std::uint32_t>(code); }

}  // namespace

// Missing errCode reads as 0; integers wrap into 32 bits (-1 gives 4294967295, -2147483648 gives
// 2147483648); digit texts are read; null, booleans and anything past 32 bits give 3. A code of 0
// with taskState "4" or "35" becomes 36, but a non-zero code such as 12 is kept and a numeric
// taskState is ignored. A top-level array reads as 0.
TEST(reply_error_code, no_failure_reads_as_success) {
    struct Case {
        const char* reply;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"{}", 0},
        {R"({"errCode":0})", 0},
        {R"({"errCode":7})", 7},
        {R"({"errCode":4294967295})", 4294967295u},
        {R"({"errCode":-1})", 4294967295u},
        {R"({"errCode":-2147483648})", 2147483648u},
        {R"({"errCode":"0"})", 0},
        {R"({"errCode":"7"})", 7},
        {R"({"errCode":0.0})", 0},
        {R"({"errCode":"0","taskState":"4"})", 36},
        {R"({"errCode":null})", 3},
        {R"({"errCode":true})", 3},
        {R"({"errCode":4294967296})", 3},
        {R"({"errCode":-4294967296})", 3},
        {R"({"errCode":0,"taskState":"4"})", 36},
        {R"({"taskState":"35"})", 36},
        {R"({"errCode":12,"taskState":"4"})", 12},
        {R"({"errCode":0,"taskState":"3"})", 0},
        {R"({"errCode":0,"taskState":4})", 0},
        {"[1]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        JsonParser reply;
        ASSERT_TRUE(reply.load(c.reply));
        EXPECT_EQ(code_of(reply_error_code(reply)), c.code);
    }
}

// The code member alone: the state is the caller's to judge.
TEST(err_code_of, reads_the_code_member_only) {
    struct Case {
        const char* reply;
        std::uint32_t code;
    };
    const Case cases[] = {
        {R"({"errCode":0,"taskState":"4"})", 0},    {R"({"taskState":"35"})", 0},       {R"({"errCode":7.0})", 7},
        {R"({"errCode":2147483648})", 2147483648u}, {R"({"errCode":-7})", 4294967289u}, {R"({"errCode":"7"})", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        JsonParser reply;
        ASSERT_TRUE(reply.load(c.reply));
        EXPECT_EQ(code_of(err_code_of(reply)), c.code);
    }
}

// The service writes its code as a JSON integer, as a text of digits or as a number with a
// fraction of zero; each stands for the same code. Anything else could hide a failure.
TEST(err_code_of, codes_written_as_text_or_as_integral_numbers) {
    constexpr std::uint32_t kRefused = 3;  // JSON_FIELD_ERROR
    struct Case {
        std::string code;  // the "errCode" member's JSON text
        std::uint32_t read_as;
    };
    // Texts must be ASCII digits only, leading zeros allowed, up to 4294967295; numbers with a
    // zero fraction, including 1e3 as 1000 and -0.0 as 0, read as integers. Fractions, negatives
    // written with a point, signs, spaces and anything from 4294967296 up read as 3. Only a plain
    // JSON integer wraps a negative value.
    const std::vector<Case> cases = {
        {R"("0")", 0},
        {R"("7")", 7},
        {R"("007")", 7},
        {R"("4294967295")", 4294967295u},
        {R"("00000000000000000000004294967295")", 4294967295u},
        {R"("4294967296")", kRefused},
        {R"("99999999999999999999999")", kRefused},
        {R"("")", kRefused},
        {R"("-1")", kRefused},
        {R"("+7")", kRefused},
        {R"(" 7")", kRefused},
        {R"("7 ")", kRefused},
        {R"("7\n")", kRefused},
        {R"("7.0")", kRefused},
        {R"("0x7")", kRefused},
        {R"("1e3")", kRefused},
        {R"("seven")", kRefused},
        {R"("7\u0000")", kRefused},
        {R"("\u0667")", kRefused},  // a digit, but not a decimal digit of ASCII
        {"0.0", 0},
        {"-0.0", 0},
        {"7.0", 7},
        {"7e0", 7},
        {"1e3", 1000},
        {"4294967295.0", 4294967295u},
        {"7.5", kRefused},
        {"0.1", kRefused},
        {"-1.0", kRefused},
        {"4294967296.0", kRefused},
        {"4294967295.5", kRefused},
        {"1e300", kRefused},
        {"-1e300", kRefused},
        {"18446744073709551616", kRefused},  // beyond every integer type: read as a double
        {"true", kRefused},
        {"false", kRefused},
        {"null", kRefused},
        {"[]", kRefused},
        {"[0]", kRefused},
        {"{}", kRefused},
        // JSON integers as ever.
        {"0", 0},
        {"7", 7},
        {"-1", 4294967295u},
        {"4294967296", kRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        JsonParser reply;
        // The case text is spliced in as the value of errCode.
        ASSERT_TRUE(reply.load(R"({"errCode":)" + c.code + "}"));
        EXPECT_EQ(code_of(err_code_of(reply)), c.read_as);
    }
}

TEST(probability_result, simulator_reply) {
    const std::string good = R"({"key":["00","11"],"value":[0.5,0.5]})";
    struct Case {
        const char* name;
        std::string reply;
        std::uint32_t code;
        ProbabilityMap map;
        std::string printed;
    };
    // taskResult is one payload text or an array of them; on success the header prints, then any
    // time members in the order aioExecuteTime, queueTime, totalTime, with a queueTime of -1 shown
    // as 0. Lower-case key and value win over capitalised ones, extra values are ignored, and
    // across array payloads the first value for a label stays. A reply code or failed state is
    // returned while the map is still filled; rejections return 3, print nothing and keep what
    // earlier payloads gave.
    const std::vector<Case> cases = {
        {"one text", R"({"taskResult":)" + quoted(good) + "}", 0, {{"00", 0.5}, {"11", 0.5}}, kTimeHeader},
        {"time report",
         R"({"totalTime":12,"queueTime":-1,"aioExecuteTime":3,"taskResult":)" + quoted(good) + "}",
         0,
         {{"00", 0.5}, {"11", 0.5}},
         kTimeHeader + "aioExecuteTime: 3\nqueueTime: 0\ntotalTime: 12\n"},
        {"capitalised members",
         R"({"taskResult":)" + quoted(R"({"Key":["0"],"Value":[1]})") + "}",
         0,
         {{"0", 1.0}},
         kTimeHeader},
        {"lower case wins",
         R"({"taskResult":)" + quoted(R"({"Key":["x"],"Value":[1],"key":["y"],"value":[2]})") + "}",
         0,
         {{"y", 2.0}},
         kTimeHeader},
        {"array merges, first wins",
         R"({"taskResult":[)" + quoted(R"({"key":["00","01"],"value":[0.25,0.75]})") + "," +
             quoted(R"({"key":["00","10"],"value":[0.9,0.1]})") + "]}",
         0,
         {{"00", 0.25}, {"01", 0.75}, {"10", 0.1}},
         kTimeHeader},
        {"extra values ignored",
         R"({"taskResult":)" + quoted(R"({"key":["0"],"value":[1,2]})") + "}",
         0,
         {{"0", 1.0}},
         kTimeHeader},
        {"empty array", R"({"taskResult":[]})", 0, {}, kTimeHeader},
        {"service code kept",
         R"({"errCode":9,"taskResult":)" + quoted(good) + "}",
         9,
         {{"00", 0.5}, {"11", 0.5}},
         kTimeHeader},
        {"negative code is a failure",
         R"({"errCode":-1,"taskResult":)" + quoted(good) + "}",
         4294967295u,
         {{"00", 0.5}, {"11", 0.5}},
         kTimeHeader},
        {"failed state is a failure",
         R"({"errCode":0,"taskState":"4","taskResult":)" + quoted(good) + "}",
         36,
         {{"00", 0.5}, {"11", 0.5}},
         kTimeHeader},
        {"element not text", R"({"taskResult":[1]})", 3, {}, ""},
        {"no taskResult", R"({"errCode":0})", 3, {}, ""},
        {"taskResult a number", R"({"taskResult":5})", 3, {}, ""},
        {"payload not JSON", R"({"taskResult":"x"})", 3, {}, ""},
        {"value not a number", R"({"taskResult":)" + quoted(R"({"key":["0"],"value":["1"]})") + "}", 3, {}, ""},
        {"fewer values than labels", R"({"taskResult":)" + quoted(R"({"key":["0","1"],"value":[1]})") + "}", 3, {}, ""},
        {"label not text", R"({"taskResult":)" + quoted(R"({"key":[0],"value":[1]})") + "}", 3, {}, ""},
        {"second payload bad keeps the first",
         R"({"taskResult":[)" + quoted(R"({"key":["a"],"value":[0.5]})") + R"(,"{"]})",
         3,
         {{"a", 0.5}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonParser reply;
        ASSERT_TRUE(reply.load(c.reply));
        ProbabilityMap map;
        // Opened after the reply is loaded, so only the parser's own output is compared.
        StdoutCapture out;
        const ErrorCode code = _parser_probability_result(reply, map);
        EXPECT_EQ(out.text(), c.printed);
        EXPECT_EQ(code_of(code), c.code);
        EXPECT_EQ(map, c.map);
    }
}

// With the log on, each rejection writes one ERROR line naming ResultParsers.cpp; a reply without
// taskResult gives the "Not string or array" line.
TEST(probability_result, log_lines_of_rejections) {
    struct Case {
        const char* reply;
        const char* line;
    };
    const Case cases[] = {
        {R"({"taskResult":[1]})", "Result json error: < In value: taskResult no string >!!"},
        {R"({})", "Result json error: < Not string or array >!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        LogSwitchOn log;
        JsonParser reply;
        ASSERT_TRUE(reply.load(c.reply));
        ProbabilityMap map;
        StdoutCapture out;
        _parser_probability_result(reply, map);
        EXPECT_EQ(log_lines(out.text()), std::string("ERROR ResultParsers.cpp: ") + c.line + "\n");
    }
}

TEST(probability_result_vec, measurement_reply) {
    struct Case {
        const char* name;
        std::string reply;
        std::uint32_t code;
        std::vector<ProbabilityMap> maps;
        std::string printed;
    };
    // Each text in the taskResult array gives one map, and "{}" gives an empty one. A non-zero
    // code prints "Task error! errCode: N", with errInfo appended directly when present; a code of
    // 0 with state "35" prints as 36. No taskResult, or one that is not an array, gives 0 and no
    // maps; a bad element stops with 3 and keeps the maps before it, so ["{}","x","{}"] leaves
    // one.
    const std::vector<Case> cases = {
        {"two texts",
         R"({"errCode":0,"taskResult":["{}",)" + quoted(R"({"key":["0"],"value":[1]})") + "]}",
         0,
         {{}, {{"0", 1.0}}},
         ""},
        {"error with info", R"({"errCode":7,"errInfo":"bad"})", 7, {}, "Task error! errCode: 7errInfo: bad\n"},
        {"error without info", R"({"errCode":7,"taskResult":["{}"]})", 7, {{}}, "Task error! errCode: 7\n"},
        {"negative code",
         R"({"errCode":-1,"taskResult":["{}"]})",
         4294967295u,
         {{}},
         "Task error! errCode: 4294967295\n"},
        {"zero as text", R"({"errCode":"0","taskResult":["{}"]})", 0, {{}}, ""},
        {"code as text", R"({"errCode":"7","taskResult":["{}"]})", 7, {{}}, "Task error! errCode: 7\n"},
        {"code not a number", R"({"errCode":"x","taskResult":["{}"]})", 3, {{}}, "Task error! errCode: 3\n"},
        {"chip offline with code 0",
         R"({"errCode":0,"taskState":"35","errInfo":"offline","taskResult":[]})",
         36,
         {},
         "Task error! errCode: 36errInfo: offline\n"},
        {"no taskResult", R"({"errCode":0})", 0, {}, ""},
        {"taskResult not an array", R"({"taskResult":"{}"})", 0, {}, ""},
        {"element not text", R"({"taskResult":["{}",2]})", 3, {{}}, ""},
        {"payload not JSON", R"({"taskResult":["{}","x","{}"]})", 3, {{}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonParser reply;
        ASSERT_TRUE(reply.load(c.reply));
        std::vector<ProbabilityMap> maps;
        StdoutCapture out;
        const ErrorCode code = _parser_probability_result_vec(reply, maps);
        EXPECT_EQ(out.text(), c.printed);
        EXPECT_EQ(code_of(code), c.code);
        EXPECT_EQ(maps, c.maps);
    }
}

TEST(prob_count_result_vec, count_reply) {
    struct Case {
        const char* name;
        std::string reply;
        std::uint32_t code;
        std::vector<CountMap> maps;
    };
    // Counts must be unsigned integers no larger than 4294967295; 4294967296, the 64-bit maximum,
    // 1.5 and -1 all give 3 and leave no map. A reply code of 5 or a failed state still fills the
    // maps, and a reply without probCount gives 0 with none.
    const std::vector<Case> cases = {
        {"one text", R"({"probCount":[)" + quoted(R"({"key":["01"],"value":[300]})") + "]}", 0, {{{"01", 300}}}},
        {"counts up to the most shots",
         R"({"probCount":[)" + quoted(R"({"key":["0","1"],"value":[2147483648,4294967295]})") + "]}",
         0,
         {{{"0", 2147483648u}, {"1", 4294967295u}}}},
        // No task has more shots than an unsigned 32-bit number holds, so no count can be larger.
        {"count beyond the most shots",
         R"({"probCount":[)" + quoted(R"({"key":["1"],"value":[4294967296]})") + "]}",
         3,
         {}},
        {"largest 64-bit count",
         R"({"probCount":[)" + quoted(R"({"key":["1"],"value":[18446744073709551615]})") + "]}",
         3,
         {}},
        {"not JSON", R"({"probCount":["x"]})", 3, {}},
        {"fraction", R"({"probCount":[)" + quoted(R"({"key":["1"],"value":[1.5]})") + "]}", 3, {}},
        {"negative", R"({"probCount":[)" + quoted(R"({"key":["1"],"value":[-1]})") + "]}", 3, {}},
        {"service code", R"({"errCode":5,"probCount":["{}"]})", 5, {{}}},
        {"failed state", R"({"taskState":"4","probCount":["{}"]})", 36, {{}}},
        {"no probCount", R"({"taskResult":["{}"]})", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonParser reply;
        ASSERT_TRUE(reply.load(c.reply));
        std::vector<CountMap> maps;
        StdoutCapture out;
        EXPECT_EQ(code_of(_parser_prob_count_result_vec(reply, maps)), c.code);
        // The count parser prints nothing in any case.
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(maps, c.maps);
    }
}

TEST(task_result_json, whole_reply_as_text) {
    struct Case {
        const char* reply;
        bool loads;
        const char* text;
        std::uint32_t code;
    };
    // The whole reply comes back as compact JSON with its spaces removed, and the code follows the
    // same rules as reply_error_code. A text that does not load, or a top level that is not an
    // object, leaves the text empty with code 0.
    const Case cases[] = {
        {R"( { "taskId" : "1", "taskResult" : [ "{}" ] } )", true, R"({"taskId":"1","taskResult":["{}"]})", 0},
        {"not json", false, "", 0},
        {R"("text")", true, "", 0},
        {R"({"errCode":7})", true, R"({"errCode":7})", 7},
        {R"({"errCode":0,"taskState":"4"})", true, R"({"errCode":0,"taskState":"4"})", 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        JsonParser reply;
        EXPECT_EQ(reply.load(c.reply), c.loads);
        // Starting from "old" shows the text is replaced, not appended to.
        std::string text = "old";
        EXPECT_EQ(code_of(_parser_task_result_json(reply, text)), c.code);
        EXPECT_EQ(text, c.text);
    }
}

TEST(expectation_result, only_numbers) {
    struct Case {
        const char* name;
        std::string reply;
        std::uint32_t code;
        std::vector<double> values;
        std::vector<std::string> rejected;
    };
    // A value needs digits on both sides of any point, an optional leading '-' and an optional
    // exponent with digits; space, tab, CR and LF around it are allowed. A '+', a lone point,
    // vertical tab or form feed, nan, inf, hex, trailing letters and overflow are refused, each
    // logged at INFO. With code 0 from the reply, any refusal makes the result 36, the
    // UNDEFINED_ERROR of the name table. A reply code such as 4 is kept; -4 wraps to 4292967292.
    const std::vector<Case> cases = {
        {"integers and exponents",
         R"({"taskResult":["0.25","-1.5","1","2e3","1E-3"]})",
         0,
         {0.25, -1.5, 1.0, 2000.0, 0.001},
         {}},
        {"signs and missing digits",
         R"({"taskResult":["+0.5",".5","5.","-.5","1e","0.1"]})",
         36,
         {0.1},
         {"+0.5", ".5", "5.", "-.5", "1e"}},
        {"white space around",
         R"({"taskResult":["1.5 "," 1.5","\t-0.25\r\n","0.5\n"]})",
         0,
         {1.5, 1.5, -0.25, 0.5},
         {}},
        {"white space alone or of other kinds",
         R"({"taskResult":[" ","\u000b1","1\f"," +1","0.1"]})",
         36,
         {0.1},
         {" ", "\v1", "1\f", " +1"}},
        {"no other notation",
         R"({"taskResult":["nan","inf","0x1p3","0.97x","-2"]})",
         36,
         {-2.0},
         {"nan", "inf", "0x1p3", "0.97x"}},
        {"beyond double", R"({"taskResult":["1e999","0.5"]})", 36, {0.5}, {"1e999"}},
        {"all good", R"({"errCode":0,"taskResult":["-0.0","12.125"]})", 0, {-0.0, 12.125}, {}},
        {"service code", R"({"errCode":4,"taskResult":["0.5"]})", 4, {0.5}, {}},
        {"negative code", R"({"errCode":-4,"taskResult":["0.5"]})", 4294967292u, {0.5}, {}},
        {"failed state", R"({"taskState":"4","taskResult":[]})", 36, {}, {}},
        {"not an array", R"({"taskResult":"0.5"})", 0, {}, {}},
        {"no taskResult", R"({})", 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogSwitchOn log;
        JsonParser reply;
        ASSERT_TRUE(reply.load(c.reply));
        // Starts with 9.0 to show values are appended after what was there.
        std::vector<double> values{9.0};
        StdoutCapture out;
        EXPECT_EQ(code_of(parser_expectation_result_vec(reply, values)), c.code);
        const std::string printed = out.text();
        std::vector<double> expected{9.0};
        expected.insert(expected.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(values, expected);
        std::string lines;
        for (const auto& r : c.rejected) {
            lines += "INFO ResultParsers.cpp: Invalid value: " + r + " for expectation\n";
        }
        EXPECT_EQ(log_lines(printed), lines);
    }
}

// A number beyond the range of double is refused like any other text that is no value.
TEST(expectation_result, number_beyond_double_is_refused) {
    JsonParser reply;
    // Four hundred nines before ".0" make a number near 10^400, past the range of double.
    ASSERT_TRUE(reply.load(R"({"taskResult":[")" + std::string(400, '9') + R"(.0"]})"));
    std::vector<double> values;
    EXPECT_EQ(parser_expectation_result_vec(reply, values), ErrorCode::UNDEFINED_ERROR);
    EXPECT_TRUE(values.empty());
}

TEST(parse_task_result, text_form) {
    struct Case {
        const char* text;
        bool ok;
        ProbabilityMap map;
    };
    // Labels and values pair by index. When both arrays hold the right kinds but differ in length,
    // or a member is missing or no array, the result is true with nothing added. A label that is
    // no text or a value that is no number gives false; 3000000000 is read as a double.
    const Case cases[] = {
        {R"({"key":["a","b"],"value":[0.75,1]})", true, {{"a", 0.75}, {"b", 1.0}}},
        {R"({"key":["a"],"value":[3000000000]})", true, {{"a", 3000000000.0}}},
        {R"({"key":["a"],"value":[]})", true, {}},
        {R"({"key":["a"]})", true, {}},
        {R"({"key":"a","value":1})", true, {}},
        {R"([1,2])", true, {}},
        {R"({"key":["a",1],"value":[1,2]})", false, {}},
        {R"({"key":["a","b"],"value":[1,"2"]})", false, {}},
        {"abc", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ProbabilityMap map;
        EXPECT_EQ(parse_task_result(c.text, map), c.ok);
        EXPECT_EQ(map, c.map);
    }
    // An existing label keeps its value: "a" stays 0.1 and only "c" is added.
    ProbabilityMap map{{"a", 0.1}};
    EXPECT_TRUE(parse_task_result(R"({"key":["a","c"],"value":[0.5,0.25]})", map));
    EXPECT_EQ(map, (ProbabilityMap{{"a", 0.1}, {"c", 0.25}}));  // appended, first value stays
}

// The text form reads the payload in one pass: member lookup, nesting and text rules must come out
// as a document lookup would give them.
TEST(parse_task_result, text_form_reads_members_as_a_lookup_would) {
    struct Case {
        std::string text;
        bool ok;
        ProbabilityMap map;
    };
    // Six hundred nested arrays exceed the parser's depth limit, so the whole text fails though
    // the member is never read.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // Later duplicate members are checked as JSON only, so "x" after the first value array is not
    // refused, and a first key of 1 hides the later array. Members with other names are skipped
    // even when they hold key. Trailing text after the value fails, a byte-order mark is skipped
    // only when content follows it, and escapes decode to UTF-8.
    const Case cases[] = {
        // The first member of a name wins; later ones are only checked as JSON.
        {R"({"key":["a"],"value":[1],"key":["b"],"value":["x"]})", true, {{"a", 1.0}}},
        {R"({"key":1,"key":["b"],"value":[2]})", true, {}},
        {R"({"value":[1,2],"x":{"key":["q"]},"key":["a","b"]})", true, {{"a", 1.0}, {"b", 2.0}}},
        // A nested array or object is one element of the wrong kind.
        {R"({"key":["a",["b"]],"value":[1,2]})", false, {}},
        {R"({"key":["a","b"],"value":[1,{"v":2}]})", false, {}},
        {R"({"key":["a",["b"]],"value":[1]})", true, {}},  // lengths differ: nothing to pair
        {R"({"key":["a",null],"value":[1,true]})", false, {}},
        // Numbers of every stored form; the last label of a name keeps the first value.
        {R"({"key":["a","b","c","d","a"],"value":[-1,4294967295,-3000000000,18446744073709551615,7]})",
         true,
         {{"a", -1.0}, {"b", 4294967295.0}, {"c", -3000000000.0}, {"d", 18446744073709551615.0}}},
        // Labels stop at their first NUL; the text stops at its first NUL too.
        {std::string(R"({"key":["a\u0000z"],"value":[0.5]})"), true, {{"a", 0.5}}},
        {std::string(R"({"key":["a"],"value":[1]})") + std::string(1, '\0') + "trailing", true, {{"a", 1.0}}},
        {"\xEF\xBB\xBF{\"key\":[\"a\"],\"value\":[1]}", true, {{"a", 1.0}}},  // byte-order mark
        {"\xEF\xBB\xBF"
         "1",
         true,
         {}},
        {"\xEF\xBB\xBF", false, {}},  // a mark with nothing after it is no mark
        {R"({"key":["a\"\\\u00e9"],"value":[1]})", true, {{"a\"\\\xC3\xA9", 1.0}}},  // escapes decoded
        {R"({"key":["a"],"value":[1]} x)", false, {}},
        {R"({"key":["a"],"value":[1],"k":[)" + deep + "]}", false, {}},  // nested too deeply
        {R"({"key":[],"value":[]})", true, {}},
        {R"("text")", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ProbabilityMap map;
        EXPECT_EQ(parse_task_result(c.text, map), c.ok);
        EXPECT_EQ(map, c.map);
    }
}

TEST(parse_task_result, text_form_logs_the_unparsable_text) {
    LogSwitchOn log;
    ProbabilityMap map;
    StdoutCapture out;
    EXPECT_FALSE(parse_task_result("abc", map));
    // The failed text is logged after the prefix "Error: Failed to parse str: ".
    EXPECT_EQ(log_lines(out.text()), "ERROR ResultParsers.cpp: Error: Failed to parse str: abc\n");
}

TEST(parse_task_result, list_forms) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        bool probability_ok;
        const char* probability_error;  // runtime_error text, or null
        bool count_ok;
        const char* count_error;
        const char* log;  // ERROR line of the failing forms, or null
    };
    // The list forms take a vector of ProbabilityMap or of CountMap. A text that is no JSON, a top
    // level that is no object, or key and value of the wrong kind throw std::runtime_error with
    // the shown message rather than returning false. Doubles are fine for probabilities but
    // refused for counts, as are -1 and 4294967296; a length mismatch or wrong element kind
    // returns false with one ERROR line.
    const std::vector<Case> cases = {
        {"empty list", {}, true, nullptr, true, nullptr, nullptr},
        {"double value",
         {R"({"key":["a"],"value":[1.0]})"},
         true,
         nullptr,
         false,
         nullptr,
         "key or value is wrong type!"},
        {"integer value", {R"({"key":["a"],"value":[1]})"}, true, nullptr, true, nullptr, nullptr},
        {"counts up to the most shots",
         {R"({"key":["a","b"],"value":[2147483648,4294967295]})"},
         true,
         nullptr,
         true,
         nullptr,
         nullptr},
        {"length mismatch",
         {R"({"key":["a","b"],"value":[1]})"},
         false,
         nullptr,
         false,
         nullptr,
         "key and value is mismatch!"},
        {"label not text",
         {R"({"key":[1],"value":[1.0]})"},
         false,
         nullptr,
         false,
         nullptr,
         "key or value is wrong type!"},
        {"count beyond the most shots",
         {R"({"key":["a"],"value":[4294967296]})"},
         true,
         nullptr,
         false,
         nullptr,
         "key or value is wrong type!"},
        {"value not a number",
         {R"({"key":["a"],"value":["0.5"]})"},
         false,
         nullptr,
         false,
         nullptr,
         "key or value is wrong type!"},
        {"negative count",
         {R"({"key":["a"],"value":[-1]})"},
         true,
         nullptr,
         false,
         "value is not uint64 (which is 6)",
         "key or value is wrong type!"},
        {"not JSON",
         {"{"},
         false,
         "Missing a name for object member.",
         false,
         "Missing a name for object member.",
         nullptr},
        {"not JSON at all", {"x"}, false, "Invalid value.", false, "Invalid value.", nullptr},
        {"array top level",
         {"[1]"},
         false,
         "value is not object (which is 4)",
         false,
         "value is not object (which is 4)",
         nullptr},
        {"missing value",
         {R"({"key":[]})"},
         false,
         "cannot take size of non-object/array",
         false,
         "cannot take size of non-object/array",
         nullptr},
        {"text key",
         {R"({"key":"a","value":[]})"},
         false,
         "cannot take size of non-object/array",
         false,
         "cannot take size of non-object/array",
         nullptr},
        {"object key",
         {R"({"key":{"a":1},"value":[1]})"},
         false,
         "value is not array (which is 3)",
         false,
         "value is not array (which is 3)",
         nullptr},
        {"too deep",
         {std::string(600, '[')},
         false,
         "JSON text too large or nested too deeply.",
         false,
         "JSON text too large or nested too deeply.",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogSwitchOn log;
        // The generic lambda picks the overload by the type of result. When an exception is
        // expected it checks only the message and returns; otherwise it checks the return and that
        // the ERROR line appears only on a false return with a reason given.
        const auto run = [&](auto result, bool ok, const char* error) {
            StdoutCapture out;
            if (error) {
                try {
                    parse_task_result(c.texts, result);
                    ADD_FAILURE() << "no exception";
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), error);
                }
                return;
            }
            EXPECT_EQ(parse_task_result(c.texts, result), ok);
            const std::string printed = out.text();
            EXPECT_EQ(log_lines(printed), !ok && c.log ? std::string("ERROR ResultParsers.cpp: ") + c.log + "\n" : "");
        };
        // Each text list goes through both overloads, each in its own capture.
        run(std::vector<ProbabilityMap>{}, c.probability_ok, c.probability_error);
        run(std::vector<CountMap>{}, c.count_ok, c.count_error);
    }
}

TEST(parse_task_result, list_forms_append_one_map_per_text) {
    std::vector<ProbabilityMap> probabilities{{{"old", 1.0}}};
    // Each text appends one map after the existing one; the repeated label "0" keeps 0.5, not 0.9,
    // and the empty arrays give an empty map.
    EXPECT_TRUE(parse_task_result({R"({"key":["0","1","0"],"value":[0.5,0.5,0.9]})", R"({"key":[],"value":[]})"},
                                  probabilities));
    EXPECT_EQ(probabilities, (std::vector<ProbabilityMap>{{{"old", 1.0}}, {{"0", 0.5}, {"1", 0.5}}, {}}));

    std::vector<CountMap> counts;
    EXPECT_TRUE(parse_task_result({R"({"key":["00","11"],"value":[400,600]})"}, counts));
    EXPECT_EQ(counts, (std::vector<CountMap>{{{"00", 400}, {"11", 600}}}));

    // A failing text leaves the maps of the texts before it.
    std::vector<CountMap> partial;
    // The 1.5 in the second text fails the count form; the first text's map stays.
    EXPECT_FALSE(parse_task_result({R"({"key":["a"],"value":[1]})", R"({"key":["a"],"value":[1.5]})"}, partial));
    EXPECT_EQ(partial.size(), 1u);
}

TEST(parse_qst_density, entries) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<ProbabilityMap> entries;
        const char* message;
    };
    // The text must be an array of objects with numeric r and i, each becoming a map with keys "r"
    // and "i". A text that is no array or no JSON logs "result is not Array"; a missing member or
    // an element that is no object or holds a text stops there, keeping the entries before it.
    // Each failure logs one ERROR line with the prefix "Exception happended: ".
    const Case cases[] = {
        {R"([{"r":1,"i":0},{"r":0.5,"i":-0.5}])", true, {{{"i", 0.0}, {"r", 1.0}}, {{"i", -0.5}, {"r", 0.5}}}, nullptr},
        {"[]", true, {}, nullptr},
        {R"({"r":1,"i":0})", false, {}, "result is not Array"},
        {"not json", false, {}, "result is not Array"},
        {R"([{"r":1,"i":0},2])", false, {{{"i", 0.0}, {"r", 1.0}}}, "json is not legal!"},
        {R"([{"r":1}])", false, {}, "json has no member r or i"},
        {R"([{"r":"1","i":0}])", false, {}, "json is not legal!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogSwitchOn log;
        std::vector<ProbabilityMap> entries;
        StdoutCapture out;
        EXPECT_EQ(parse_qst_density(c.text, entries), c.ok);
        const std::string printed = out.text();
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(log_lines(printed),
                  c.message ? std::string("ERROR ResultParsers.cpp: Exception happended: ") + c.message + "\n" : "");
    }
}

TEST(parse_qst_fidelity, the_text_as_a_number) {
    struct Case {
        const char* text;
        bool ok;
        double value;
        const char* message;
    };
    // The whole text must be one decimal number, with only space, tab, CR or LF around it;
    // vertical tab, form feed, trailing letters, nan, inf, hex and the empty text are refused, and
    // 1e999 is out of range. On failure the value keeps its 7.0 and one ERROR line gives the shown
    // message.
    const Case cases[] = {
        {"0.9876", true, 0.9876, nullptr},
        {"1", true, 1.0, nullptr},
        {"-2.5e-1", true, -0.25, nullptr},
        {" 0.97x", false, 7.0, "invalid stod argument"},
        {"0.97x", false, 7.0, "invalid stod argument"},
        {" 0.97", true, 0.97, nullptr},
        {"0.97\n", true, 0.97, nullptr},
        {"\t0.97\r\n", true, 0.97, nullptr},
        {"\r\n", false, 7.0, "invalid stod argument"},
        {"0.97\v", false, 7.0, "invalid stod argument"},
        {"\f0.97", false, 7.0, "invalid stod argument"},
        {"nan", false, 7.0, "invalid stod argument"},
        {"inf", false, 7.0, "invalid stod argument"},
        {"0x1p3", false, 7.0, "invalid stod argument"},
        {"abc", false, 7.0, "invalid stod argument"},
        {"", false, 7.0, "invalid stod argument"},
        {"1e999", false, 7.0, "stod argument out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogSwitchOn log;
        double value = 7.0;
        StdoutCapture out;
        EXPECT_EQ(parse_qst_fidelity(c.text, value), c.ok);
        const std::string printed = out.text();
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(log_lines(printed),
                  c.message ? std::string("ERROR ResultParsers.cpp: Exception happended: ") + c.message + "\n" : "");
    }
}
