/*
 * Tests JsonParser from both sides: as a reader that loads exactly one strict JSON text and then
 * reads members of an object root by their kind, and as a builder that writes an object member by
 * member. They also cover the free helpers parse_json, json_value_to_text and
 * json_parse_error_text, the depth and size limits, and the turning of RapidJSON assertions into
 * JsonAssertion. Every test builds its own parser or document, so no test depends on another.
 */
#include "QTarnisOS/JsonParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using JsonMsg::JsonParser;
using namespace std::string_literals;

TEST(json_parser, load_accepts_exactly_one_strict_json_value) {
    struct Case {
        std::string text;
        std::string msg_type;
        bool loads;
    };
    // The second field is the expected msg_type passed to load. Only a string msg_type that
    // differs from it fails the load: a numeric msg_type, or none at all, still loads. The `s`
    // literal keeps the embedded NUL in the std::string, so the case shows load stops reading
    // there.
    const std::vector<Case> cases = {
        {"", "", false},
        {" \t\r\n", "", false},
        {"{} x", "", false},
        {"{}{}", "", false},
        {"{\"a\":1,}", "", false},  // trailing comma
        {"[NaN]", "", false},
        {"{/*c*/}", "", false},
        {"[1e400]", "", false},             // beyond double
        {"{\"a\":1}\0garbage"s, "", true},  // only the text before the first NUL counts
        {" {\"a\":1} \n", "", true},
        {"[1,2]", "", true},
        {"\"text\"", "", true},
        {"{\"msg_type\":\"x\"}", "y", false},
        {"{\"msg_type\":\"x\"}", "x", true},
        {"{\"msg_type\":7}", "y", true},
        {"{\"a\":1}", "y", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.msg_type);
        // A fresh parser per case keeps one case's root from affecting the next.
        JsonParser parser;
        EXPECT_EQ(parser.load(c.text, c.msg_type), c.loads);
    }
}

TEST(json_parser, failed_load_keeps_the_previous_root) {
    JsonParser parser;
    ASSERT_TRUE(parser.load(R"({"a":"kept"})"));
    // The text does not parse, so the root from the first load must survive.
    EXPECT_FALSE(parser.load("{broken"));
    EXPECT_EQ(parser.get_string("a"), "kept");
    // A message-type mismatch does replace the root.
    EXPECT_FALSE(parser.load(R"({"msg_type":"x","a":"new"})", "y"));
    // Unlike a parse failure, a msg_type mismatch returns false after the new root is already in
    // place, so a false result alone does not mean the old data is still there.
    EXPECT_EQ(parser.get_string("a"), "new");
}

TEST(json_parser, non_object_root_has_no_members) {
    JsonParser parser;
    // With an array root, every member read behaves as for a missing key: 0, an empty vector or
    // nullptr.
    ASSERT_TRUE(parser.load("[1,2]"));
    EXPECT_FALSE(parser.has_member("0"));
    EXPECT_EQ(parser.get_uint("0"), 0u);
    EXPECT_EQ(parser.get_string_array("0").size(), 0u);
    EXPECT_EQ(parser.member("0"), nullptr);
}

// Every read looks at the value's kind first; none may fail on data of another kind.
TEST(json_parser, scalar_reads_by_kind) {
    const std::string text = R"({
        "int": -1, "five": 5, "umax": 4294967295, "big": 4294967296, "imax_plus": 2147483648,
        "one_d": 1.0, "str": "ab", "nul": "ab\u0000cd", "t": true, "f": false, "n": null,
        "arr": [0], "obj": {}, "dup": 1, "dup": 2, "num_text": 12})";
    JsonParser p;
    ASSERT_TRUE(p.load(text));

    struct Case {
        const char* key;
        std::uint32_t as_uint;
        std::int32_t as_int;
        std::uint64_t as_uint64;
        bool is_int;
        const char* as_string;
        bool as_bool;
    };
    const Case cases[] = {
        {"int", 0, -1, 0, true, "", false},
        {"five", 5, 5, 5, true, "", false},
        {"umax", 4294967295u, 0, 4294967295u, false, "", false},
        {"big", 0, 0, 4294967296u, false, "", false},
        {"imax_plus", 2147483648u, 0, 2147483648u, false, "", false},
        {"one_d", 0, 0, 0, false, "", false},
        {"str", 0, 0, 0, false, "ab", false},
        {"nul", 0, 0, 0, false, "ab", false},
        {"t", 0, 0, 0, false, "", true},
        {"f", 0, 0, 0, false, "", false},
        {"n", 0, 0, 0, false, "", false},
        {"arr", 0, 0, 0, false, "", false},
        {"dup", 1, 1, 1, true, "", false},
        {"num_text", 12, 12, 12, true, "", false},
        {"missing", 0, 0, 0, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(p.get_uint(c.key), c.as_uint);
        EXPECT_EQ(p.get_int(c.key), c.as_int);
        EXPECT_EQ(p.get_uint64(c.key), c.as_uint64);
        EXPECT_EQ(p.is_int(c.key), c.is_int);
        EXPECT_EQ(p.get_string(c.key), c.as_string);
        EXPECT_EQ(p.get_bool(c.key), c.as_bool);
    }
    // is_bool holds for false but not for null, while has_member counts a null member as present.
    EXPECT_TRUE(p.is_bool("f"));
    EXPECT_FALSE(p.is_bool("n"));
    EXPECT_TRUE(p.is_string("str"));
    EXPECT_TRUE(p.is_array("arr"));
    EXPECT_FALSE(p.is_array("obj"));
    EXPECT_TRUE(p.has_member("n"));
    EXPECT_FALSE(p.has_member("missing"));
}

TEST(json_parser, has_nonzero_int_reads_the_low_word) {
    JsonParser p;
    ASSERT_TRUE(p.load(R"({"five":5,"minus":-1,"zero":0,"abc":"abc","empty":"","arr0":[0],"arr":[],
        "obj":{"a":1},"eobj":{},"t":true,"n":null,"d1000":1000.0,"d1_5":1.5,"d2":2.0,"d0_1":0.1,
        "two32":4294967296,"two32p1":4294967297,"neg64":-4294967296})"));
    struct Case {
        const char* key;
        bool nonzero;
    };
    // Integers are judged by their low 32 bits: 4294967296 gives false and 4294967297 gives true,
    // while -1 gives true. Strings, arrays and objects count as nonzero only when they are
    // non-empty, and true counts as zero.
    const Case cases[] = {
        {"five", true},   {"minus", true},   {"zero", false},  {"abc", true},      {"empty", false},
        {"arr0", true},   {"arr", false},    {"obj", true},    {"eobj", false},    {"t", false},
        {"n", false},     {"d1000", false},  {"d1_5", false},  {"d2", false},      {"d0_1", true},
        {"two32", false}, {"two32p1", true}, {"neg64", false}, {"missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(p.has_nonzero_int(c.key), c.nonzero);
    }
}

TEST(json_parser, array_reads_keep_positions) {
    JsonParser p;
    ASSERT_TRUE(p.load(R"({"d":[1,-2,3.5,4294967296,"x",null],"u":[1,-1,4294967296,"x",7],
        "s":["a","b\u0000c",3,"d"],"not_array":{"a":1}})"));

    // The output vector starts with content so that the test shows each call replaces it. Elements
    // of the wrong kind keep their slot as 0.0 rather than being dropped.
    std::vector<double> doubles{9.0};
    p.get_double_array("d", doubles);
    EXPECT_EQ(doubles, (std::vector<double>{1.0, -2.0, 3.5, 4294967296.0, 0.0, 0.0}));
    p.get_double_array("not_array", doubles);
    EXPECT_TRUE(doubles.empty());

    std::vector<std::uint32_t> uints{9};
    p.get_uint_array("u", uints);
    // -1 wraps to 4294967295, while 4294967296 and "x" become 0; a missing key empties the vector.
    EXPECT_EQ(uints, (std::vector<std::uint32_t>{1, 4294967295u, 0, 0, 7}));
    p.get_uint_array("missing", uints);
    EXPECT_TRUE(uints.empty());

    EXPECT_EQ(p.get_string_array("s"), (std::vector<std::string>{"a", "b", "", "d"}));
    std::vector<std::string> texts{"old"};
    p.get_string_array("not_array", texts);
    EXPECT_TRUE(texts.empty());
}

TEST(json_parser, builder_writes_members_in_call_order) {
    JsonParser b;
    b.begin_object();
    EXPECT_EQ(b.to_string(false), "{}");
    EXPECT_EQ(b.to_string(true), "{}");
    b.add_member("a", "1");
    b.add_member("b", "2");
    b.add_member("a", "3");
    // Members keep call order and a repeated key is written again rather than replaced. Pretty
    // output uses four-space indents and ": ".
    EXPECT_EQ(b.to_string(false), R"({"a":"1","b":"2","a":"3"})");
    EXPECT_EQ(b.to_string(true), "{\n    \"a\": \"1\",\n    \"b\": \"2\",\n    \"a\": \"3\"\n}");

    JsonParser nul;
    nul.begin_object();
    nul.add_member("k\0x"s, "v\0w\"\n"s);
    EXPECT_EQ(nul.to_string(), R"({"k\u0000x":"v\u0000w\"\n"})");
}

TEST(json_parser, builder_and_reader_faces_do_not_mix) {
    JsonParser never_begun;
    // A parser on which begin_object was never called prints "null", and adding a member to it
    // throws.
    EXPECT_EQ(never_begun.to_string(), "null");
    EXPECT_THROW(never_begun.add_member("a", "b"), std::logic_error);

    JsonParser loaded;
    ASSERT_TRUE(loaded.load(R"({"a":1})"));
    // to_string writes the builder document, which load does not touch.
    EXPECT_EQ(loaded.to_string(), "null");  // the document, not the root
}

TEST(json_parser, value_to_text_only_for_containers) {
    rapidjson::Document doc;
    struct Case {
        const char* json;
        const char* text;
    };
    // Only arrays and objects produce text, written compactly; scalars give "".
    const Case cases[] = {{"[1]", "[1]"}, {R"( { "a" : [ 1 , 2.5 ] } )", R"({"a":[1,2.5]})"},
                          {"\"s\"", ""},  {"12", ""},
                          {"true", ""},   {"null", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        ASSERT_FALSE(JsonMsg::parse_json(doc, c.json).IsError());
        EXPECT_EQ(JsonMsg::json_value_to_text(doc), c.text);
    }
}

// Deep nesting would overflow the stack in RapidJSON's recursive parser and writer.
TEST(json_parser, deep_nesting_and_oversized_texts_are_refused) {
    const auto nested = [](unsigned depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    JsonParser p;
    // nested(d) builds d opening brackets followed by d closing ones. kMaxJsonDepth levels load,
    // and one more fails.
    EXPECT_TRUE(p.load(nested(JsonMsg::kMaxJsonDepth)));
    EXPECT_FALSE(p.load(nested(JsonMsg::kMaxJsonDepth + 1)));
    EXPECT_FALSE(p.load(std::string(1000000, '[')));
    // The enclosing object adds a level, so this is one past the limit.
    EXPECT_FALSE(p.load("{\"a\":" + nested(JsonMsg::kMaxJsonDepth) + "}"));

    rapidjson::Document doc;
    const char text[] = "{}";
    // "{}" is valid, so the termination code comes from the declared length alone, one byte over
    // kMaxJsonTextBytes.
    const auto refused = JsonMsg::parse_json(doc, text, JsonMsg::kMaxJsonTextBytes + 1);
    EXPECT_EQ(refused.Code(), rapidjson::kParseErrorTermination);
    EXPECT_EQ(JsonMsg::json_parse_error_text(refused), "JSON text too large or nested too deeply.");
    EXPECT_EQ(JsonMsg::json_parse_error_text(JsonMsg::parse_json(doc, "x")), "Invalid value.");
}

// A RapidJSON precondition broken anywhere throws instead of aborting the process.
TEST(json_parser, rapidjson_assertions_throw) {
    rapidjson::Value number(5);
    // Both calls break a RapidJSON precondition: GetString on a number, and indexing an empty
    // array.
    EXPECT_THROW(number.GetString(), JsonMsg::JsonAssertion);
    rapidjson::Value array(rapidjson::kArrayType);
    EXPECT_THROW(array[0], JsonMsg::JsonAssertion);
}
