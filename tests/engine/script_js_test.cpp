// Js scripts where the C++ side shows: runaway recursion on a thread with a small stack, and the
// statements the compiler turns into shortcuts. What Js scripts do is tested by the scripts in
// tests/scripts/language/js/.
#include <gtest/gtest.h>
#include <pthread.h>

#include "engine/statements.h"
#include "tests/engine/script_test_host.h"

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
