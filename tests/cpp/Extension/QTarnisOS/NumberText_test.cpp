#include "QTarnisOS/NumberText.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using QTarnisOS::stod_text;
using QTarnisOS::stoul_text;

TEST(number_text, converts_the_numeric_prefix) {
    EXPECT_DOUBLE_EQ(stod_text(" 0.97x"), 0.97);
    EXPECT_DOUBLE_EQ(stod_text("-1.5"), -1.5);
    EXPECT_EQ(stoul_text(" 8081/path"), 8081ul);
}

TEST(number_text, failures_carry_the_runtime_texts) {
    struct Case {
        const char* name;
        std::function<void()> call;
        bool out_of_range;
        const char* text;
    };
    const Case cases[] = {
        {"stod, no number", [] { stod_text("abc"); }, false, "invalid stod argument"},
        {"stod, too large", [] { stod_text("1" + std::string(400, '0') + ".0"); }, true, "stod argument out of range"},
        {"stoul, no number", [] { stoul_text("port"); }, false, "invalid stoul argument"},
        {"stoul, too large", [] { stoul_text(std::string(40, '9')); }, true, "stoul argument out of range"},
    };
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
