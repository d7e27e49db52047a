#include "QTarnisOS/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using QTarnisOS::result_number;
using QTarnisOS::stoul_text;

TEST(number_text, result_numbers) {
    struct Case {
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"0.25", 0.25},
        {"-1.5", -1.5},
        {"1", 1.0},
        {"-0", -0.0},
        {"007.5", 7.5},
        {"1e-3", 0.001},
        {"-2.5E-1", -0.25},
        {"12.5e+1", 125.0},
        {"0.1", 0.1},  // correctly rounded
        {"4.9e-324", 4.9e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        // Blanks, tabs and line ends around the number are no part of it.
        {" 0.5", 0.5},
        {"0.5 ", 0.5},
        {"\t1", 1.0},
        {"0.5\n", 0.5},
        {"0.97\r\n", 0.97},
        {" \t\r\n-2.5e-1 \t\r\n", -0.25},
        {"\n\n-0\n", -0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const double value = result_number(c.text);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(std::signbit(value), std::signbit(c.value));
    }
}

TEST(number_text, failures_carry_the_runtime_texts) {
    struct Case {
        std::string name;
        std::function<void()> call;
        bool out_of_range;
        const char* text;
    };
    std::vector<Case> cases;
    // Nothing but the number, with white space around it at most: no signs in front, other
    // notations, trailing text, blanks inside or other kinds of white space.
    const std::vector<std::string> not_numbers = {
        "", "abc", "-", "+0.5", ".5", "5.", "-.5", "1e", "1e+", "0.97x", "1.5.2", "1,5", "nan", "NaN", "inf",
        "-Infinity", "0x1p3", "0x10", "1_000", "\xd9\xa3.5", std::string("1\0", 2),
        // White space alone, or around what is no number, or inside it; and white space of other kinds.
        " ", " \t\r\n", " +0.5", " .5\n", " nan ", "\tinf", " 0x10", "0.97 x", "0.97\nx", "- 0.5", "0. 5", "1 e3",
        "\v0.5", "0.5\v", "\f0.5", "0.5\f", std::string(" 1\0", 3),
        "\xc2\xa0"
        "0.5"};
    for (const std::string& text : not_numbers) {
        cases.push_back({"not a number: " + text, [text] { result_number(text); }, false, "invalid stod argument"});
    }
    for (const std::string& text :
         std::vector<std::string>{"1e999", "-1" + std::string(400, '0') + ".0", "1e-400", " 1e999\n", "\t1e-400 "}) {
        cases.push_back({"out of range: " + text, [text] { result_number(text); }, true, "stod argument out of range"});
    }
    cases.push_back({"stoul, no number", [] { stoul_text("port"); }, false, "invalid stoul argument"});
    cases.push_back(
        {"stoul, too large", [] { stoul_text(std::string(40, '9')); }, true, "stoul argument out of range"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.out_of_range);
            EXPECT_STREQ(e.what(), c.text);
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.out_of_range);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(number_text, stoul_takes_the_leading_number) { EXPECT_EQ(stoul_text(" 8081/path"), 8081ul); }

// The check walks the text once: a long text must neither overflow the stack nor pass wrongly.
TEST(number_text, long_texts) {
    const std::string digits(5000000, '7');
    EXPECT_DOUBLE_EQ(result_number("0." + digits), 7.0 / 9.0);
    EXPECT_THROW(result_number("0." + digits + "x"), std::invalid_argument);
    EXPECT_THROW(result_number(digits), std::out_of_range);
    EXPECT_EQ(result_number("1" + std::string(5000000, '0') + "e-5000000"), 1.0);
    const std::string blanks(5000000, ' ');
    EXPECT_EQ(result_number(blanks + "0.5" + blanks), 0.5);
    EXPECT_THROW(result_number(blanks), std::invalid_argument);
}
