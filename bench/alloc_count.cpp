// Heap allocations of the evaluator's call path: runs fib(N) for a few N with a counting global
// operator new and prints the allocations of the first (cold) run and of a second (warm) run;
// then the same for the loops of the number, array and host-call benchmarks at two pass counts.
// The warm figure must not grow with the number of calls: after the first run the recursion
// save areas and the argument stack are already as deep as the recursion needs.
//
//   alloc_count
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "engine/binding.h"
#include "engine/script.h"
#include "library/builtin_modules.h"
#include "util/charset.h"

namespace {
long allocationCount = 0;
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

namespace {
// The allocations of a first and of a second Execute of the compiled [script].
std::pair<long, long> ColdAndWarmAllocations(kolvane::TfsScript& script) {
    long before = allocationCount;
    script.Execute();
    const long cold = allocationCount - before;
    before = allocationCount;
    script.Execute();
    return {cold, allocationCount - before};
}
}  // namespace

int main() {
    kolvane::AddBuiltInModules();
    using namespace kolvane;
    std::printf("%-8s %10s %12s %12s\n", "run", "calls", "cold allocs", "warm allocs");
    for (int n : {10, 15, 20, 25}) {
        TfsScript unit;
        unit.AddRTTI();
        TfsScript script;
        script.SetParent(&unit);
        std::string source =
            "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }"
            " var r = fib(" +
            std::to_string(n) + ");";
        script.syntaxType_ = u"js";
        script.SetText(Utf8ToText(source));
        if (!script.Compile()) {
            std::fprintf(stderr, "compile error\n");
            return 1;
        }
        long calls = 0;
        for (long a = 0, b = 1, i = 0; i <= n; ++i) {  // fib(n) makes 2 * fib(n + 1) - 1 calls
            if (i == n) calls = 2 * b - 1;
            const long next = a + b;
            a = b;
            b = next;
        }
        const auto [cold, warm] = ColdAndWarmAllocations(script);
        std::printf("fib(%d) %10ld %12ld %12ld\n", n, calls, cold, warm);
    }
    // The loops of the number, array and host-call benchmarks: the warm column must be the
    // same for both pass counts, except for hostcalls, whose Copy makes one text per pass (the
    // warm column grows by exactly the passes added).
    const char* const loops[][2] = {
        {"floats",
         "function run(n) { var h = 0.5; var p = 1.5;\n"
         "  for (var i = 1; i <= n; i++) { h = h + 1.0 / i; p = p * 1.0000001; }\n"
         "  return h + p; }\nvar r = run(COUNT);"},
        {"matrix",
         "function run(n) { var a[1000]; var s = 0;\n"
         "  for (var r = 0; r < n; r++) {\n"
         "    for (var j = 1; j < 1000; j++) a[j] = (a[j] + a[j - 1]) % 1000;\n"
         "    s += a[999]; }\n  return s; }\nvar r = run(COUNT);"},
        {"array",
         "var a[COUNT]; for (var i = 0; i < COUNT; i++) a[i] = i;\n"
         "var s = 0; for (var j = 0; j < COUNT; j++) s += a[j];"},
        {"hostcalls",
         "function run(n) { var s = \"the quick brown fox jumps over the lazy dog\"; var t = 0;\n"
         "  for (var i = 0; i < n; i++)\n"
         "    t += Length(s) + Pos(\"fox\", s) + Length(Copy(s, i % 10 + 1, 5));\n"
         "  return t; }\nvar r = run(COUNT);"},
    };
    std::printf("\n%-8s %10s %12s %12s\n", "loop", "passes", "cold allocs", "warm allocs");
    for (const auto& loop : loops) {
        for (int passes : {100, 10000}) {
            TfsScript unit;
            unit.AddRTTI();
            TfsScript script;
            script.SetParent(&unit);
            std::string source = loop[1];
            for (std::size_t at = source.find("COUNT"); at != std::string::npos;
                 at = source.find("COUNT")) {
                source.replace(at, 5, std::to_string(passes));
            }
            script.syntaxType_ = u"js";
            script.SetText(Utf8ToText(source));
            if (!script.Compile()) {
                std::fprintf(stderr, "compile error\n");
                return 1;
            }
            const auto [cold, warm] = ColdAndWarmAllocations(script);
            std::printf("%-8s %10d %12ld %12ld\n", loop[0], passes, cold, warm);
        }
    }
    return 0;
}
