// The engine's compile-time messages, each raised at the position of the offending construct,
// in the languages where the construct exists; and the unknown-language error of Compile.
#include <gtest/gtest.h>

#include "engine/language_registry.h"
#include "engine/object_handles.h"
#include "tests/engine/script_test_host.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

// A host class with no default property, to provoke the class messages.
void BindCounterClass(TfsScript& script) {
    TfsClassVariable* counter = script.AddClass(u"TCounter", u"");
    counter->AddProperty(u"Value", u"Integer",
                         [](std::int32_t, TfsClassVariable*, const std::u16string&) {
                             return Variant::FromInteger(0);
                         });
}

struct ErrorCase {
    const char* name;
    const char16_t* language;
    const char* source;
    const char* expected;  // "message at line:column"
};

class ScriptCompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptCompileErrors, ReportMessageAndPosition) {
    ScriptTestHost host;
    BindCounterClass(host.Script());
    host.Script().AddVariable(u"hostArray", u"Variant",
                              Variant::MakeArray(std::span<const Variant>()));
    EXPECT_EQ(host.Compile(GetParam().source, GetParam().language), GetParam().expected)
        << GetParam().source;
}

const ErrorCase kErrors[] = {
    {"Redeclared", u"Js", "var a;\nvar a;", "Identifier redeclared: 'a' at 2:6"},
    {"RedeclaredParameter", u"Js", "function f(x, x) { }", "Identifier redeclared: 'x' at 1:16"},
    {"UnknownType", u"Pascal", "var x: TFoo;\nbegin end.", "Unknown type: 'TFoo' at 1:12"},
    {"IncompatibleAssignment", u"Pascal", "var i: Integer;\nbegin\n  i := 1.5\nend.",
     "Incompatible types: 'Integer', 'Extended' at 3:11"},
    {"IncompatibleOperands", u"Js", "var x = \"a\" && \"b\";", "Incompatible types at 1:15"},
    {"IncompatibleArgument", u"Pascal",
     "procedure p(n: Integer); begin end;\nbegin\n  p('text')\nend.",
     "Incompatible types: 'Integer', 'String' at 3:11"},
    {"Undeclared", u"Pascal", "begin\n  zz := 1\nend.", "Undeclared identifier: 'zz' at 2:5"},
    {"UndeclaredMember", u"Pascal", "var c: TCounter;\nbegin\n  c.Missing := 1\nend.",
     "Undeclared identifier: 'Missing' at 3:12"},
    {"ClassTypeRequiredNew", u"Js", "var o = new log;", "Class type required at 1:16"},
    {"IndexRequired", u"Js", "hostArray.Count = 1;", "Index required at 1:16"},
    {"StringsHaveNoMembers", u"Pascal", "var s: string;\nbegin\n  s.Length := 1\nend.",
     "Strings doesn't have properties or methods at 3:11"},
    {"NoDefaultProperty", u"Pascal", "var c: TCounter;\nbegin\n  c[1] := 0\nend.",
     "Class TCounter does not have a default property at 3:5"},
    {"ArrayTypeRequired", u"Pascal", "var i: Integer;\nbegin\n  i[1] := 2\nend.",
     "Array type required at 3:5"},
    {"VariableRequired", u"Js", "function add() { }\nz = &add.x;", "Variable required at 2:6"},
    {"NotEnoughParameters", u"Js", "log();", "Not enough actual parameters at 1:4"},
    {"TooManyParameters", u"Js", "log(1, 2);", "Too many actual parameters at 1:4"},
    {"LeftSideCannotBeAssigned", u"Js", "function f() { }\nf = 1;",
     "Left side cannot be assigned to at 2:6"},
    {"LeftSideIncrement", u"Pascal", "const c = 1;\nbegin\n  c := c + 1\nend.",
     "Left side cannot be assigned to at 3:13"},
    {"ForLoopVariable", u"Pascal", "var s: string;\nbegin\n  for s := 1 to 2 do\nend.",
     "For loop variable must be numeric variable at 3:8"},
    {"CppForSeveralDeclarations", u"Js", "for (var i = 0, j = 1; i < 2; i++) log(i);",
     "The first part of a for loop may declare only one variable at 1:17"},
    {"SyntaxError", u"Js", "if (1 log(2);", "')' expected at 1:7"},
    // The grammar lets "> >" after a shift through without its right operand.
    {"OperatorWithoutOperand", u"Js", "var x = 1 >>> 1;", "Expression expected at 1:13"},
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
