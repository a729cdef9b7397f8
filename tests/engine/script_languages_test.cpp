// The same engine under the four grammars: small programs in Pascal, C and Basic, Evaluate in
// every language, and the script object's entry points (CallFunction, IL code round trip,
// run-line notification, Terminate from another thread).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/statements.h"
#include "tests/engine/script_test_host.h"
#include "util/stream.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;
using testing::TerminateDuring;

TEST(ScriptLanguages, PascalProgram) {
    ScriptTestHost host;
    EXPECT_EQ(host.Run(R"(var i, total: Integer;
    s: string;
procedure Bump(var n: Integer; by: Integer);
begin
  n := n + by
end;
function Fact(n: Integer): Integer;
begin
  if n <= 1 then Result := 1 else Result := n * Fact(n - 1)
end;
begin
  total := 0;
  for i := 1 to 4 do Bump(total, i);
  log(total);
  for i := 3 downto 1 do s := s + 'x';
  log(s);
  log(Fact(6));
  i := 0;
  repeat i := i + 2 until i >= 10;
  log(i);
  case i of
    1..9: log('small');
    10, 11: log('ten')
  else
    log('other')
  end;
  log(7 / 2);
  try
    i := 10 div (i - i)
  except
    log(ExceptionMessage)
  end
end.)",
                       u"Pascal"),
              "10|xxx|720|10|ten|3.5|Division by zero");
}

TEST(ScriptLanguages, PascalForLoopRules) {
    ScriptTestHost host;
    // Bounds are rounded half to even and evaluated once; upward loops from a higher start do
    // not run and leave the variable alone.
    EXPECT_EQ(host.Run(R"(var n, last: Integer;
    i: Variant;
begin
  n := 0;
  for i := 1.5 to 3.5 do n := n + 1;
  log(n); log(i);
  i := 7;
  for i := 3 to 1 do log('never');
  log(i);
  last := 3; n := 0;
  for i := 1 to last do begin last := 10; n := n + 1 end;
  log(n)
end.)",
                       u"Pascal"),
              "3|4|7|3");
}

TEST(ScriptLanguages, CProgram) {
    ScriptTestHost host;
    EXPECT_EQ(host.Run(R"(int total = 0;
int twice(int x) { return x << 1; }
void add(int &t, int n) { t = t + n; }
{
  int i;
  for (i = 0; i < 5; i++) add(total, twice(i));
  log(total);
  while (i > 0) { i--; if (i == 2) break; }
  log(i);
  switch (i) {
    case 1, 2..3: log("low");
    default: log("other");
  }
}
)",
                       u"C"),
              "20|2|low");
}

TEST(ScriptLanguages, BasicProgram) {
    ScriptTestHost host;
    EXPECT_EQ(host.Run(R"(dim a as integer = 1, total
total = 0
for i = 1 to 9 step 2
  total = total + i
next
log(total)
sub Twice(byref x as integer)
  x = x * 2
end sub
function Plus(x, y)
  return x + y
end function
Twice(a)
Twice(a)
log(a)
log(Plus(a, 10))
log("n" & total & "!")
select case a
  case 1, 2..3: log("small")
  case 4: log("four")
  case else: log("other")
end select
do
  a = a - 1
loop until a < 2
log(a)
)",
                       u"Basic"),
              "25|4|14|n25!|four|1");
}

TEST(ScriptLanguages, EvaluateInEachLanguage) {
    const std::tuple<const char16_t*, const char16_t*, const char*> cases[] = {
        {u"Js", u"1 + 2 * 3", "7"},
        {u"Pascal", u"2 * (3 + 4)", "14"},
        {u"C", u"10 / 4", "2.5"},
        {u"Basic", u"7 mod 4", "3"},
    };
    for (const auto& [language, expression, expected] : cases) {
        ScriptTestHost host;
        host.Script().syntaxType_ = language;
        const Variant value = host.Script().Evaluate(expression);
        EXPECT_FALSE(host.Script().evaluteRiseError_) << TextToUtf8(language);
        EXPECT_EQ(TextToUtf8(value.ValueToText()), expected) << TextToUtf8(language);
    }
    // Script variables are visible; a compile error becomes the result.
    ScriptTestHost host;
    ASSERT_EQ(host.Run("var a = 21;"), "");
    EXPECT_EQ(host.Script().Evaluate(u"a * 2").ToInteger(), 42);
    const Variant failed = host.Script().Evaluate(u"a *");
    EXPECT_TRUE(host.Script().evaluteRiseError_);
    EXPECT_FALSE(failed.ValueToText().empty());
}

TEST(ScriptEntries, CallFunctionWritesBackParameters) {
    ScriptTestHost host;
    ASSERT_EQ(host.Run("function f(a, &b) { b = a * 10; return a + 1; }"), "");
    std::vector<Variant> values{Variant::FromInteger(4), Variant::FromInteger(0)};
    Variant params = Variant::MakeArray(std::span<const Variant>(values));
    EXPECT_EQ(host.Script().CallFunction(u"f", params).ToInteger(), 5);
    EXPECT_EQ(params.ArrayGet(1).ToInteger(), 0);
    EXPECT_EQ(host.Script().CallFunction1(u"F", params).ToInteger(), 5);
    EXPECT_EQ(params.ArrayGet(1).ToInteger(), 40);
    EXPECT_TRUE(host.Script().CallFunction(u"log", params).IsNull());  // not a script function
}

TEST(ScriptEntries, ILCodeRoundTrip) {
    ScriptTestHost first;
    first.Script().syntaxType_ = u"Js";
    first.Script().SetText(u"var x = 2; x *= 21; log(x);");
    MemoryStream tree;
    ASSERT_TRUE(first.Script().GetILCode(tree));
    tree.SetPosition(0);
    ScriptTestHost second;
    second.Script().syntaxType_ = u"Js";
    ASSERT_TRUE(second.Script().SetILCode(tree));
    second.Script().Execute();
    EXPECT_EQ(second.Lines(), std::vector<std::string>{"42"});
}

TEST(ScriptEntries, UnitsBecomePartOfTheScript) {
    ScriptTestHost host;
    host.Script().onGetUnit_ = [](TfsScript*, const std::u16string& name, std::u16string& text) {
        if (name == u"lib") text = u"function triple(x) { return x * 3; }\r\nlog(\"lib\");";
        if (name == u"bad") text = u"\r\nlog(1, 2);";
    };
    EXPECT_EQ(host.Run("import \"lib\";\nlog(triple(5));"), "lib|15");
    ScriptTestHost failing;
    failing.Script().onGetUnit_ = host.Script().onGetUnit_;
    EXPECT_EQ(failing.Compile("import \"bad\";"), "Too many actual parameters at 2:4");
    EXPECT_EQ(failing.Script().errorUnit_, u"bad");
}

TEST(ScriptEntries, RunLineReachesFirstHookedScript) {
    ScriptTestHost host;
    std::vector<std::string> seen;
    ASSERT_EQ(host.Compile("function f() { log(1); }\nf();\nf();"), "");
    host.Script().Execute();  // no hook yet: nothing to record
    host.Unit().SetOnRunLine(
        [&](TfsScript* sender, const std::u16string& unit, const std::u16string& pos) {
            seen.push_back((sender == &host.Script() ? "main " : "local ") + TextToUtf8(unit) +
                           TextToUtf8(pos));
        });
    host.Script().Execute();
    EXPECT_EQ(seen, (std::vector<std::string>{"main 2:1", "local 1:16", "main 3:1", "local 1:16"}));
    host.Unit().SetOnRunLine(nullptr);
    seen.clear();
    host.Script().Execute();
    EXPECT_TRUE(seen.empty());
}

TEST(ScriptTerminate, StopsLoopsFromAnotherThread) {
    EXPECT_EQ(TerminateDuring("var n = 0; ready(); while (true) { n++; } log(\"after\");"), "");
    // Loops whose body holds no statement still notice the request.
    EXPECT_EQ(TerminateDuring("ready(); for (; true; ) { } log(\"after\");"), "");
    // A nested call stops, and so does its caller at its next statement.
    EXPECT_EQ(TerminateDuring("function spin() { ready(); while (true) { } log(\"in\"); }\n"
                              "log(\"before\"); spin(); log(\"after\");"),
              "before|");
}

TEST(ScriptTerminate, ExecuteStartsAfresh) {
    ScriptTestHost host;
    ASSERT_EQ(host.Compile("log(1);"), "");
    host.Script().Terminate();
    host.Script().Execute();  // a request before the run does not carry into it
    EXPECT_EQ(host.Lines(), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace kolvane
