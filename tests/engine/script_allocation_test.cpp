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

// The paths scripts commonly take, each warmed by a first run, allocate nothing per pass:
// locals of a function with Int64 sums and Double arithmetic, calls accumulating into a total,
// host functions reading text arguments, method and property calls on an object (also through
// a parameter, with an indexed property written), array reads and writes in nested loops, and
// Double assignments beside array elements read and written with computed indexes.
TEST(ScriptAllocations, CommonPathsAllocateNothingPerPass) {
    const char* const sources[] = {
        "function run(n) { var s = 2147483647; var h = 0.5; var p = 1.5;\n"
        "  for (var i = 0; i < n; i++) { if (i % 3 == 0) s += i; h = h + 1.0 / (i + 1);\n"
        "    p *= 1.0000001; p -= 0.5; p += 0.5; } return s; }\n"
        "var r = run(COUNT);",
        "function f(a, b, c) { return a + b + c; }\n"
        "function run(n) { var t = 2147483647; for (var i = 0; i < n; i++) t = t + f(i, 1, 2);\n"
        "  return t; }\n"
        "var r = run(COUNT);",
        "var t = \"the quick brown fox\"; var k = 0;\n"
        "for (var i = 0; i < COUNT; i++) k += Length(t) + Pos(\"fox\", t);",
        "var list = TStringList.Create(); list.Add(\"x\"); var k = 0;\n"
        "for (var i = 0; i < COUNT; i++) k += list.Count + list.IndexOf(\"x\");",
        "function touch(l, t) { l.Add(t); l.Strings[0] = t; l.Delete(l.Count - 1);\n"
        "  return l.Count + Pos(\"o\", t) + Length(t); }\n"
        "var list = TStringList.Create(); list.Add(\"x\"); var k = 0; var t = \"word\";\n"
        "for (var i = 0; i < COUNT; i++) k += touch(list, t);",
        "function run(n) { var a[100]; a[0] = 1;\n"
        "  for (var r = 0; r < n; r++) { for (var j = 1; j < 100; j++) a[j] = (a[j - 1] + r) % 7; }\n"
        "  return a[99]; }\n"
        "var r = run(COUNT);",
        "function run(n) { var a[100]; var h = 0.5; var p = 1.5; var s = 0;\n"
        "  for (var i = 1; i <= n; i++) { h = h + 1.0 / i; p = p * 1.0000001; p /= 1.5;\n"
        "    a[i % 100] = (a[i % 100] + a[(i + 1) % 100] + i) % 1000; s += a[i % 100]; }\n"
        "  return s + h + p; }\n"
        "var r = run(COUNT);",
    };
    for (const char* source : sources) {
        // A first run warms what the process keeps across runs (the handle table's free list
        // grows when the first object a run made is freed).
        AllocationsOfRun(source, 10);
        EXPECT_EQ(AllocationsOfRun(source, 10), AllocationsOfRun(source, 2000)) << source;
    }
}

// Host calls with constant, stored and computed arguments, nested, summed into a total: the
// text Copy returns is the one allocation of a pass (the text passed again and again is shared,
// the nested call's result moves into its parameter).
TEST(ScriptAllocations, HostCallsAllocateOnlyTheCopiedTextPerPass) {
    const std::string source =
        "var s = \"the quick brown fox jumps over the lazy dog\"; var t = 0;\n"
        "for (var i = 0; i < COUNT; i++)\n"
        "  t += Length(s) + Pos(\"fox\", s) + Length(Copy(s, i % 10 + 1, 5));";
    AllocationsOfRun(source, 10);
    EXPECT_EQ(AllocationsOfRun(source, 2000) - AllocationsOfRun(source, 10), 1990);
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
