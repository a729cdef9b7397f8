// Tests of the evaluator's shortcuts: Integer arithmetic and comparisons done without the general
// operators, in-place counters and sums, operands read where they are stored, arguments stored
// straight into parameters, and the recursion save area. Each case gives what the general
// paths give, at the edges where a shortcut must hand over (range ends, division by zero, a
// call that changes an operand, a read hook). Also the one-statement return, the call of a script
// function without the general walk, and the for loop's counter step.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/script_test_host.h"
#include "util/charset.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;
using testing::TerminateDuring;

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
    // "return E" runs as one statement: it stores Result and leaves at once, from inside
    // loops, nested lists and try blocks; a Result built from itself keeps its own shortcut.
    {"ReturnLeavesAtOnce",
     "function first(n) { for (var i = 0; i < 10; i++) { if (i == n) { return i * 2; } } "
     "return -1; } log(first(3)); log(first(20)); "
     "function fin() { try { return 1; } finally { log(\"finally\"); } return 2; } "
     "log(fin()); function grow(n) { Result = n; return Result + 1; } log(grow(4)); "
     "function text() { return \"ab\" + \"c\"; log(\"not reached\"); } log(text());",
     "6|-1|finally|1|5|abc"},
    // A for loop steps its counter in place and hands over to the general step when the body
    // made the counter something else; continue and break keep their meaning.
    {"ForCounterStep",
     "for (var i = 0; i < 5; i++) { if (i == 1) continue; if (i == 3) i = 3.5; log(i); } "
     "for (var j = 2147483647; j > 2147483645; j--) log(j); var k; "
     "for (k = 2147483646; k < 2147483649; k++) { if (k == 2147483648) break; } log(k);",
     "0|2|3.5|4.5|2147483647|2147483646|2147483648"},
    // An operand that is itself arithmetic over stored values (i % 3 == 0, a + b + c) is
    // computed by its parent only while everything stays an Integer.
    {"ArithmeticOperandOfAnOperator",
     "var i = 7; var a = 2147483647; var b = 2; var d = 1.5; log(i % 3 == 1); log(i % 3 + 1); "
     "log(a * b == 4294967294); log(a + 1 > a); log(a * b - 1); log(i + d < 9); "
     "log(i % 2 * 10); log(a + b + i); var m = -1; var n = -2147483648; log(n % m == 0); "
     "log(n - 1 < n);",
     "True|2|True|True|4294967293|True|10|2147483656|True|True"},
    {"ArithmeticOperandDividesByZero", "var i = 7; var z = 0; log(i % z == 0);",
     "!EDivByZero: Division by zero"},
    // A parameter counter grows in place and widens past the Integer range.
    {"ParameterCounterWidens",
     "function up(p) { p++; p += 1; return p; } log(up(2147483646)); log(up(5));", "2147483648|7"},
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
                       "log(hooked % 5 == 2); log(plain + hooked + 1); "
                       "hooked++; hooked += 1; log(hooked); plain += hooked; log(plain); "
                       "function f(a, b) { return a + b; } log(f(hooked, plain));"),
              "42|False|True|44|42|43|85");
}

// A call with a var parameter still writes the value back, also when the call is recursive and
// the argument is a local of the same function.
TEST(ScriptFastPathsCall, VarParametersAreWrittenBack) {
    ScriptTestHost host;
    EXPECT_EQ(host.Run(R"(var v: Integer;
procedure Twice(var x: Integer);
begin
  x := x * 2
end;
function Deep(n: Integer): Integer;
var k: Integer;
begin
  k := n;
  if n > 0 then begin Deep(n - 1); Twice(k) end;
  Result := k
end;
begin
  v := 3; Twice(v); log(v); log(Deep(2))
end.)",
                       u"Pascal"),
              "6|4");
}

// A return notifies the position of its value and then its own, as an assignment followed by an
// exit does.
TEST(ScriptFastPathsReturn, NotifiesBothLines) {
    ScriptTestHost host;
    std::vector<std::string> seen;
    ASSERT_EQ(host.Compile("function f() {\n  return   7;\n}\nlog(f());"), "");
    host.Unit().SetOnRunLine([&](TfsScript*, const std::u16string&, const std::u16string& pos) {
        seen.push_back(TextToUtf8(pos));
    });
    host.Script().Execute();
    EXPECT_EQ(seen, (std::vector<std::string>{"4:1", "2:12", "2:3"}));
    EXPECT_EQ(host.Lines(), (std::vector<std::string>{"7"}));
}

// The counter step of a for loop notifies its line after each pass of the body, as the
// statement it is.
TEST(ScriptFastPathsFor, CounterStepNotifiesItsLine) {
    ScriptTestHost host;
    std::vector<std::string> seen;
    ASSERT_EQ(host.Compile("for (var i = 0; i < 2;\n     i++)\n  log(i);"), "");
    host.Unit().SetOnRunLine([&](TfsScript*, const std::u16string&, const std::u16string& pos) {
        seen.push_back(TextToUtf8(pos));
    });
    host.Script().Execute();
    EXPECT_EQ(seen, (std::vector<std::string>{"1:1", "1:10", "3:3", "2:6", "3:3", "2:6"}));
}

// A stop request from another thread ends a for loop whose counter steps in place, with or
// without statements in its body.
TEST(ScriptFastPathsFor, StopRequestEndsCounterLoops) {
    for (const char* loop : {"for (var i = 0; i < 2000000000; i++) { }",
                             "var n = 0; for (var i = 0; i < 2000000000; i++) { n += i; }"}) {
        EXPECT_EQ(TerminateDuring((std::string("ready(); ") + loop + " log(\"after\");").c_str()),
                  "")
            << loop;
    }
}

}  // namespace
}  // namespace kolvane
