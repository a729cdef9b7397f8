// Compile-time messages that need the C++ side (a host variable, the language chosen by the
// host), the unknown-language error of Compile, and what is left runnable after a failed
// compile.
#include <gtest/gtest.h>

#include "engine/language_registry.h"
#include "engine/object_handles.h"
#include "tests/engine/script_test_host.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

struct ErrorCase {
    const char* name;
    const char16_t* language;
    const char* source;
    const char* expected;  // "message at line:column"
};

class ScriptCompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptCompileErrors, ReportMessageAndPosition) {
    ScriptTestHost host;
    host.Script().AddVariable(u"hostArray", u"Variant",
                              Variant::MakeArray(std::span<const Variant>()));
    EXPECT_EQ(host.Compile(GetParam().source, GetParam().language), GetParam().expected)
        << GetParam().source;
}

// The other messages are tested by the scripts in tests/scripts/language/*/compile_errors/.
const ErrorCase kErrors[] = {
    // A Variant that holds an array while the script compiles: only a host can set one.
    {"IndexRequired", u"Js", "hostArray.Count = 1;", "Index required at 1:16"},
    // Without a directive, so that the language's own declaration rule applies (a directive
    // after the default Js keeps Js's undeclared names).
    {"Undeclared", u"Pascal", "begin\n  zz := 1\nend.", "Undeclared identifier: 'zz' at 2:5"},
};
INSTANTIATE_TEST_SUITE_P(Messages, ScriptCompileErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptCompile, UnknownLanguagePropagates) {
    TfsScript script;
    script.SetText(u"begin end.");
    try {
        script.Compile();
        FAIL() << "Compile of an unregistered language returned";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(), "Language 'PascalScript' not found");
    }
}

TEST(ScriptCompile, BuildFailureLeavesNothingRunnable) {
    ScriptTestHost host;
    // The first statement is complete, the second fails: running what is left must not crash.
    EXPECT_EQ(host.Compile("log(1);\nlog(1, 2);"), "Too many actual parameters at 2:4");
    host.Lines().clear();
    host.Script().Execute();
    EXPECT_EQ(host.Lines(), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace kolvane
