// Tests of the evaluator's shortcuts where the C++ side shows: a variable read hook that every
// reader consults, the lines a return and a for loop's counter step notify, and a stop request
// from another thread ending counter loops. What the shortcuts compute is tested by
// tests/scripts/language/js/integer_fast_paths.kvn.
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
                       "log(hooked % 5 == 2); if (hooked % 5 == 2) log(\"if\"); "
                       "log(plain + hooked + 1); "
                       "hooked++; hooked += 1; log(hooked); plain += hooked; log(plain); "
                       "function f(a, b) { return a + b; } log(f(hooked, plain));"),
              "42|False|True|if|44|42|43|85");
}

// The Double assignments and the array element shortcuts read a hooked variable through its
// hook too: as the right side, as an operand of arithmetic on stored values, as an index.
TEST(ScriptFastPathsHook, NumberAndElementShortcutsConsultTheHook) {
    ScriptTestHost host;
    host.Script().onGetVarValue_ = [](const std::u16string& name, TfsVarType,
                                      const Variant&) -> Variant {
        if (name == u"hooked") return Variant::FromInteger(42);
        return Variant::Null();
    };
    EXPECT_EQ(host.Run("var hooked = 1; var d = 0.5; d += hooked; log(d); d = d * hooked; "
                       "log(d); d = d - hooked / 4.0; log(d); var a[50]; a[hooked] = 7; "
                       "log(a[42]); log(a[hooked - 0]); log(a[hooked]);"),
              "42.5|1785|1774.5|7|7|7");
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
