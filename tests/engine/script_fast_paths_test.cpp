// Tests of the evaluator's shortcuts: Integer arithmetic and comparisons done without the general
// operators, in-place counters and sums, operands read where they are stored, arguments stored
// straight into parameters, and the recursion save area. Each case gives what the general
// paths give, at the edges where a shortcut must hand over (range ends, division by zero, a
// call that changes an operand, a read hook).
#include <gtest/gtest.h>

#include "tests/engine/script_test_host.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

struct FastPathCase {
    const char* name;
    const char* source;
    const char* expected;  // log lines joined by "|", "!Class: message" for an uncaught error
};

class ScriptFastPaths : public ::testing::TestWithParam<FastPathCase> {};

TEST_P(ScriptFastPaths, MatchTheGeneralOperators) {
    ScriptTestHost host;
    EXPECT_EQ(host.Run(GetParam().source), GetParam().expected) << GetParam().source;
}

const FastPathCase kCases[] = {
    // Integer results leave the Integer range as Int64, exactly as the general operators do.
    {"AddSubtractMultiplyAtRangeEnds",
     "var m = 2147483647; var n = -2147483648; log(m + 1); log(n - 1); log(m * 2); "
     "log(65536 * 32768); log(m + 0); var k = -1; log(n * k);",
     "2147483648|-2147483649|4294967294|2147483648|2147483647|2147483648"},
    {"ModulusSignsAndDivisors",
     "var a = -7; var b = -3; var c = -1; log(a % 3); log(7 % b); log(a % c); log(a % 1);",
     "-1|1|0|0"},
    {"ModulusByZeroRaises", "var z = 0; log(5 % z);", "!EDivByZero: Division by zero"},
    {"ComparisonsOfIntegersAndOthers",
     "var i = 3; log(i < 4); log(i <= 3); log(i > 3); log(i >= 3); log(i == 3); log(i != 3); "
     "log(i < 3.5); log(i == \"3\");",
     "True|True|False|True|True|False|True|True"},
    // Counters and sums grow in place and widen like "+" does.
    {"IncrementAndSumPastTheRange",
     "var c = 2147483646; c++; log(c); c++; log(c); c--; log(c); var s = 2147483647; "
     "s += 2147483647; log(s); s += 1; log(s); s += 0.5; log(s);",
     "2147483647|2147483648|2147483647|4294967294|4294967295|4294967295.5"},
    {"DecrementPastTheLowEnd", "var d = -2147483648; d--; log(d);", "-2147483649"},
    // The left operand is read before a call on the right side changes it.
    {"LeftOperandReadBeforeCall",
     "var v = 1; function Bump() { v = 10; return 0; } log(v + Bump()); log(v); v = 1; "
     "log(v < Bump() + 5); log(v - Bump());",
     "1|10|True|10"},
    // Arguments that read a parameter of the called function are all read before any is stored.
    {"ArgumentsSwapParameters",
     "function g(a, b, d) { if (d == 0) return a * 10 + b; return g(b, a, d - 1); } "
     "log(g(1, 2, 1)); log(g(1, 2, 2)); log(g(3, 4, 3));",
     "21|12|43"},
    {"PlainArgumentsGoStraightIn",
     "var x = 5; var y = 7; function h(a, b, c) { return a * 100 + b * 10 + c; } "
     "log(h(x, 2, y)); log(h(y, x, 1));",
     "527|751"},
    // Locals of a recursive function survive the inner calls, also when an error passes.
    {"RecursionKeepsLocals",
     "function r(n) { var t = n * 2; if (n > 0) r(n - 1); return t; } log(r(3)); "
     "function e(n) { var k = n; if (n == 0) { var q = 1 div 0; } try { e(n - 1); } "
     "except { } return k; } log(e(2));",
     "6|2"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ScriptFastPaths, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A variable read hook is consulted by every reader, including the shortcuts that read a
// variable where it is stored.
TEST(ScriptFastPathsHook, ReadHookIsNotBypassed) {
    ScriptTestHost host;
    host.Script().onGetVarValue_ = [](const std::u16string& name, TfsVarType,
                                      const Variant&) -> Variant {
        if (name == u"hooked") return Variant::FromInteger(42);
        return Variant::Null();
    };
    EXPECT_EQ(host.Run("var hooked = 1; var plain = 1; log(hooked + 0); log(hooked < 2); "
                       "hooked++; hooked += 1; log(hooked); plain += hooked; log(plain); "
                       "function f(a, b) { return a + b; } log(f(hooked, plain));"),
              "42|False|42|43|85");
}

}  // namespace
}  // namespace kolvane
