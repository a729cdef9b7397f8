// End-to-end tests of Js scripts: every statement kind, operators and priorities, functions
// with recursion and var parameters, arrays and strings, try/except/finally, late binding.
#include <gtest/gtest.h>
#include <pthread.h>

#include "engine/statements.h"
#include "tests/engine/script_test_host.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

struct ScriptCase {
    const char* name;
    const char* source;
    const char* expected;  // log lines joined by "|", "!Class: message" for an uncaught error
};

class ScriptJsRuns : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptJsRuns, LogsExpectedLines) {
    ScriptTestHost host;
    EXPECT_EQ(host.Run(GetParam().source), GetParam().expected) << GetParam().source;
}

const ScriptCase kStatements[] = {
    {"Assign", "var a = 1; a = a + 2; log(a); log(\"x\" + \"y\");", "3|xy"},
    {"CompoundAssign",
     "var a = 10; a += 5; log(a); a -= 3; log(a); a *= 2; log(a); a /= 4; log(a);", "15|12|24|6"},
    {"IncrementDecrement", "var x = 1; x++; log(x); x--; x--; log(x);", "2|0"},
    {"StringPlusAssignAppends", "var s = \"ab\"; s += \"cd\"; s += \"!\"; log(s);", "abcd!"},
    {"IfElse",
     "var a = 3; if (a > 2) log(\"big\"); else log(\"small\"); if (a < 2) log(1); else { log(2); "
     "log(3); }",
     "big|2|3"},
    {"While", "var i = 0; var s = 0; while (i < 5) { s += i; i++; } log(s); log(i);", "10|5"},
    {"DoWhileRunsBodyFirst",
     "var n = 0; do { n++; } while (n > 10); log(n); do n++; while (n < 5); log(n);", "1|5"},
    {"CppFor", "var s = 0; for (var i = 0; i < 4; i++) s = s * 10 + i + 1; log(s); log(i);",
     "1234|4"},
    {"ForWithEmptyParts", "var i = 0; for (; i < 3; ) i++; log(i);", "3"},
    {"BreakContinue",
     "var s = 0; for (var i = 0; i < 10; i++) { if (i == 2) continue; if (i == 5) break; s = s * "
     "10 + i; } log(s);",
     "134"},
    {"Switch",
     "for (var i = 0; i < 7; i++) { switch (i) { case 1, 2..4: log(i); case 5: { log(\"five\") } "
     "default: log(\"other\"); } }",
     "other|1|2|3|4|five|other"},
    {"BreakInSwitchEndsLoop",
     "var s = 0; for (var i = 0; i < 5; i++) { switch (i) { case 2: break; } s = s * 10 + i + 1; } "
     "log(s);",
     "12"},
    {"NestedLoopsBreakInner",
     "var s = 0; for (var i = 0; i < 3; i++) { for (var j = 0; j < 3; j++) { if (j == 1) break; s "
     "= s * 10 + i + 1; } } log(s);",
     "123"},
};
INSTANTIATE_TEST_SUITE_P(Statements, ScriptJsRuns, ::testing::ValuesIn(kStatements),
                         [](const auto& info) { return std::string(info.param.name); });

const ScriptCase kOperators[] = {
    {"Priorities", "log(1 + 2 * 3); log((1 + 2) * 3); log(10 - 4 - 3); log(2 * 3 + 4 * 5);",
     "7|9|3|26"},
    {"Division", "log(7 / 2); log(7 div 2); log(7 % 3); log(6 / 3);", "3.5|3|1|2"},
    {"Comparisons",
     "log(1 < 2); log(2 <= 1); log(3 == 3); log(3 != 3); log(\"a\" < \"b\"); log(2 >= 2);",
     "True|False|True|False|True|True"},
    {"Logic", "log(true && false); log(true || false); log(!true); log((1 < 2) && (3 < 4));",
     "False|True|False|True"},
    {"Bits", "log(6 && 3); log(6 || 3); log(6 ^ 3); log(1 << 4); log(256 >> 2);", "2|7|5|16|64"},
    {"UnaryMinus", "var a = 5; log(-a * 2); log(-(a + 1)); log(-a + 10);", "-10|-6|5"},
    {"StringNumberMix", "var a = \"2\"; log(a + 3); log(\"ab\" + \"cd\");", "5|abcd"},
    {"StringTypedPlusNumberIsCompileError", "log(\"2\" + 3);",
     "COMPILE: Incompatible types at 1:10"},
    {"AndBindsTighterThanComparison", "log(1 < 2 && 3 < 4);",
     "COMPILE: Incompatible types at 1:17"},
    {"StringNotNumber", "var a = \"a\"; log(a + 1);",
     "!EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type "
     "(Double)"},
    {"InOperator", "log(3 in [1, 2..4]); log(6 in [1, 2..4]); log(2 in [1, 2, 3]);",
     "True|False|True"},
    {"DivisionByZero", "log(1 div 0);", "!EDivByZero: Division by zero"},
};
INSTANTIATE_TEST_SUITE_P(Operators, ScriptJsRuns, ::testing::ValuesIn(kOperators),
                         [](const auto& info) { return std::string(info.param.name); });

const ScriptCase kFunctions[] = {
    {"CallBeforeDeclaration", "log(twice(4)); function twice(x) { return x * 2; }", "8"},
    {"RecursionKeepsLocals",
     "function fib(n) { var a; var b; if (n < 2) return n; a = fib(n - 1); b = fib(n - 2); return "
     "a + b; } log(fib(15));",
     "610"},
    {"RecursionLocalAfterInnerCall",
     "function f(n) { var keep = n * 10; if (n > 0) f(n - 1); log(keep); } f(2);", "0|10|20"},
    {"VarParameter", "function inc(&v) { v = v + 1; } var a = 1; inc(a); inc(a); log(a);", "3"},
    {"VarParameterNotVariable", "function inc(&v) { v = v + 1; return v; } log(inc(5));", "6"},
    {"VarParameterThroughRecursion",
     "function add(&total, n) { if (n > 0) { total = total + n; add(total, n - 1); } } var t = 0; "
     "add(t, 4); log(t);",
     "10"},
    {"ReturnWithoutValueLeavesResult", "function f() { return; } log(f());", ""},
    {"ExitStopsFunction", "function f() { log(1); return 5; log(2); } log(f());", "1|5"},
    {"UndeclaredNamesAreShared",
     "function setG() { g = 42; } function getG() { return g; } setG(); log(getG());", "42"},
    {"NotEnoughArgumentsUsesDefaultsOfHost", "log();",
     "COMPILE: Not enough actual parameters at 1:4"},
    {"RunawayRecursion", "function f(n) { return f(n + 1); } f(0);",
     "!EStackOverflow: Stack overflow"},
    // A break outside any loop ends the function body; the caller carries on.
    {"BreakOutsideLoopEndsFunctionOnly", "function f() { break; log(1); } f(); log(2);", "2"},
    {"AddressGivesTheName", "function add() { } var z = &add; log(z);", "add"},
    {"FunctionInsideIfIsDeclared", "if (true) { function g() { return 7; } } log(g());", "7"},
};
INSTANTIATE_TEST_SUITE_P(Functions, ScriptJsRuns, ::testing::ValuesIn(kFunctions),
                         [](const auto& info) { return std::string(info.param.name); });

const ScriptCase kArraysStrings[] = {
    {"ArrayFillAndSum",
     "var a[10]; for (var i = 0; i < 10; i++) a[i] = i * i; var s = 0; for (var j = 0; j < 10; "
     "j++) s += a[j]; log(s);",
     "285"},
    {"TwoDimensions",
     "var b[2, 3]; b[1, 2] = 7; b[0, 0] = b[1, 2] + 1; log(b[0, 0]); log(b[1, 2]);", "8|7"},
    {"ArrayOutOfBounds", "var a[3]; a[3] = 1;",
     "!EVariantBadIndexError: Variant or safe array index out of bounds"},
    {"NestedIndex", "var a[3]; a[0] = 2; a[2] = 9; log(a[a[0]]);", "9"},
    {"StringCharacter", "var s = \"hello\"; log(s[1]); s[1] = \"J\"; log(s);", "h|Jello"},
    {"MemberOfNullIsAnError", "try { x.y = 1; } except { log(ExceptionMessage); } log(x);",
     "Object required before 'y'|"},
    {"StringIndexOutside", "var s = \"abc\"; log(s[4]);",
     "!ERangeError: String index out of range (4, length 3)"},
};
INSTANTIATE_TEST_SUITE_P(ArraysStrings, ScriptJsRuns, ::testing::ValuesIn(kArraysStrings),
                         [](const auto& info) { return std::string(info.param.name); });

const ScriptCase kTry[] = {
    {"ExceptSetsVariables",
     "try { var x = 1 div 0; log(\"no\"); } except { log(ExceptionClassName); "
     "log(ExceptionMessage); } log(\"after\");",
     "EDivByZero|Division by zero|after"},
    {"FinallyRunsAndErrorPropagates",
     "try { log(1); var x = 1 div 0; } finally { log(\"fin\"); } log(2);",
     "1|fin|!EDivByZero: Division by zero"},
    {"FinallyWithExit",
     "function f() { try { log(\"body\"); return 3; } finally { log(\"fin\"); } log(\"not "
     "reached\"); } log(f());",
     "body|fin|3"},
    {"NestedTry",
     "try { try { var x = 1 div 0; } finally { log(\"inner\"); } } except { log(\"outer \" + "
     "ExceptionMessage); }",
     "inner|outer Division by zero"},
};
INSTANTIATE_TEST_SUITE_P(Try, ScriptJsRuns, ::testing::ValuesIn(kTry),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvane

namespace kolvane {
namespace {

// Runs [source] on a thread with a 512 KiB stack and returns what ScriptTestHost::Run gives.
std::string RunOnSmallStack(const char* source) {
    struct Job {
        const char* source;
        std::string result;
    } job{source, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* work = static_cast<Job*>(argument);
            testing::ScriptTestHost host;
            work->result = host.Run(work->source);
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) return "thread not created";
    pthread_join(thread, nullptr);
    return job.result;
}

TEST(ScriptLimits, RunawayRecursionEndsOnASmallStack) {
    EXPECT_EQ(RunOnSmallStack("function f(n) { var a = n; if (a >= 0) { return f(a + 1) + 1; } }\n"
                              "try { f(0); } except { log(ExceptionClassName); }\nlog(\"alive\");"),
              "EStackOverflow|alive");
}

}  // namespace
}  // namespace kolvane

namespace kolvane {
namespace {

TEST(ScriptShortcuts, CompoundAssignmentsAndInPlaceWrites) {
    testing::ScriptTestHost host;
    ASSERT_EQ(host.Compile("var s = \"\"; var b[2, 3]; var n = 0;\n"
                           "s = s + \"x\"; b[1, 2] = 5; n = 2 * n;"),
              "");
    TfsStatement* program = host.Script().Statement();
    ASSERT_EQ(program->Count(), 5);  // two initialisers, three assignments
    // "s = s + E" becomes an in-place append; "n = 2 * n" keeps its tree for a Variant target.
    EXPECT_NE(dynamic_cast<TfsAssignPlusStmt*>(program->Child(2)), nullptr);
    EXPECT_EQ(dynamic_cast<TfsAssignMulStmt*>(program->Child(4)), nullptr);
    TfsCustomVariable* array = host.Script().FindLocal(u"b");
    const void* storage = array->value_.DataAddress();
    host.Script().Execute();
    EXPECT_EQ(array->value_.DataAddress(), storage);  // the element was written in place
    EXPECT_EQ(array->value_.ArrayGet(std::vector<std::int32_t>{1, 2}).ToInteger(), 5);
}

TEST(ScriptShortcuts, StringTypedVariablesStoreTheirKinds) {
    TfsVariable narrow(u"n", TfsVarType::fvtString, u"String");
    narrow.SetValue(Variant::FromText(u"abc"));
    EXPECT_TRUE(narrow.GetValue().IsNarrow());
    TfsStringVariable wide(u"w", TfsVarType::fvtString, u"String");
    wide.SetValue(Variant::FromInteger(12));
    EXPECT_EQ(wide.GetValue().Text(), u"12");
    TfsVariable integer(u"i", TfsVarType::fvtInt, u"Integer");
    integer.SetValue(Variant::FromDouble(2.5));
    EXPECT_EQ(integer.GetValue().Kind(), VarKind::Integer);
    EXPECT_EQ(integer.GetValue().ToInteger(), 2);  // half to even
}

}  // namespace
}  // namespace kolvane
