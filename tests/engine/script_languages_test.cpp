// The script object's entry points under the four grammars: Evaluate in every language,
// CallFunction, IL code round trip, units, run-line notification, Terminate from another
// thread. Programs in Pascal, C and Basic are tested by the scripts in tests/scripts/language/.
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
