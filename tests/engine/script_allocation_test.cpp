// The evaluator's hot paths allocate nothing per statement, expression node or call: a loop
// that assigns, calls script and host functions, indexes arrays and reads typed strings makes
// the same number of heap allocations whether it runs 10 or 2000 times.
//
// The test binary's global operator new counts allocations per thread for this.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/engine/script_test_host.h"

namespace {
thread_local long allocationCount = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace kolvane {
namespace {

// The allocations one Execute of [source] makes after a compile, with [count] iterations.
long AllocationsOfRun(const std::string& source, int count) {
    testing::ScriptTestHost host;
    host.Script().AddMethod(
        u"function HostAdd(a, b: Integer): Integer",
        TfsCallMethodNewEvent(
            [](std::int32_t, TfsClassVariable*, const std::u16string&, TfsMethodHelper& caller) {
                return Variant::FromInteger(caller.ParamValues(0).ToInteger() +
                                            caller.ParamValues(1).ToInteger());
            }));
    std::string text = source;
    text.replace(text.find("COUNT"), 5, std::to_string(count));
    EXPECT_EQ(host.Compile(text), "");
    host.Script().Execute();  // warms the reusable save areas and argument stack
    const long before = allocationCount;
    host.Script().Execute();
    return allocationCount - before;
}

TEST(ScriptAllocations, LoopsAllocateNothingPerIteration) {
    const std::string source =
        "function f(a, b, c) { var t = a + b; return t + c; }\n"
        "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
        "var a[16]; var s = 0; var i = 0;\n"
        "while (i < COUNT) {\n"
        "  a[i % 16] = f(i, 1, 2); s += a[i % 16]; s = HostAdd(s, 1);\n"
        "  if (i % 100 == 0) s -= fib(5);\n"
        "  i++;\n"
        "}\n";
    const long few = AllocationsOfRun(source, 10);
    const long many = AllocationsOfRun(source, 2000);
    EXPECT_EQ(few, many);
    // The counter sees allocations: joining two shared strings makes a new one each time.
    const std::string joins =
        "var q = \"ab\"; var u; var i = 0; while (i < COUNT) { u = q + \"cd\"; i++; }";
    EXPECT_GE(AllocationsOfRun(joins, 2000) - AllocationsOfRun(joins, 10), 1990);
}

// fib(25) makes 242,785 script calls nested 25 deep; once the save areas and the argument
// stack have grown to that depth, a run allocates no more than fib(10)'s 177 calls do.
TEST(ScriptAllocations, RecursiveCallsAllocateNothingPerCall) {
    const std::string source =
        "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
        "var r = fib(COUNT); HostAdd(r, 0);";
    const long shallow = AllocationsOfRun(source, 10);
    const long deep = AllocationsOfRun(source, 25);
    EXPECT_EQ(shallow, deep);
}

}  // namespace
}  // namespace kolvane
