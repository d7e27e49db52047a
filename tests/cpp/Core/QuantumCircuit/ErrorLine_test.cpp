/*
 * Checks the helpers that cut a source path down to its last component and write one error line to
 * the standard error descriptor, which StderrCapture collects here. The line joins the basename,
 * line number, function name and message with single spaces and ends in a newline.
 * throw_with_error_line writes that line and then throws a std::runtime_error whose text is the
 * message alone.
 */
#include "Core/QuantumCircuit/ErrorLine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "StderrCapture.h"

using namespace Zelqor3;

TEST(source_file_basename, cases) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // A path that ends in either separator gives an empty name, the same as an empty path.
    const std::vector<Case> cases = {
        {"QGate.cpp", "QGate.cpp"},
        {"src/Core/QuantumCircuit/QuantumGate/QGate.cpp", "QGate.cpp"},
        {"/abs/path/QuantumRegister.h", "QuantumRegister.h"},
        {"C:\\work\\src\\QGate.cpp", "QGate.cpp"},
        {"src/Core/", ""},
        {"C:\\work\\", ""},
        {"", ""},
        // The '/' test comes first, so a '\' after the last '/' stays in the result.
        {"a/b\\c.cpp", "b\\c.cpp"},
        {"a\\b/c.cpp", "c.cpp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(source_file_basename(c.path), c.expected);
    }
}

TEST(error_line, written_on_stderr_descriptor) {
    StderrCapture capture;
    write_error_line("src/Core/QuantumCircuit/QuantumGate/QGate.cpp", 44, "Zelqor3::QGate::QGate",
                     "Oracle gate arg error.");
    EXPECT_EQ(capture.text(), "QGate.cpp 44 Zelqor3::QGate::QGate Oracle gate arg error.\n");
}

TEST(error_line, throw_writes_the_line_then_throws_the_message_alone) {
    StderrCapture capture;
    try {
        throw_with_error_line("GateUnitaryMatrixUtils.cpp", 71,
                              "Zelqor3::GateUnitaryMatrixUtils::get_multi_controlled_unitary", "matrix U not square");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "matrix U not square");
    }
    // This is checked after the catch, so the line is already on stderr once the exception has
    // left the call; a path with no directory is kept whole.
    EXPECT_EQ(capture.text(),
              "GateUnitaryMatrixUtils.cpp 71 "
              "Zelqor3::GateUnitaryMatrixUtils::get_multi_controlled_unitary matrix U not square\n");
}
