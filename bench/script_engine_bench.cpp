// Script-engine timings on the workloads the engine is compared on: fib(27), a 10M-iteration
// loop with a branch, 3M calls of a 3-argument function, a 1M-element array fill and sum, and a
// string built by 200,000 appends (linear when appends grow the string in place).
//
//   script_engine_bench      prints one line per case: seconds for compile + run, the result
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/binding.h"
#include "engine/script.h"
#include "library/builtin_modules.h"
#include "util/charset.h"
#include "util/error.h"

namespace {

struct Case {
    const char* name;
    const char* source;  // Js; the result is handed to log()
};

const Case kCases[] = {
    {"fib(27)",
     "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } log(fib(27));"},
    {"loop 10M with a branch",
     "var s = 0; for (var i = 0; i < 10000000; i++) { if (i % 3 == 0) s += i; } log(s);"},
    {"3M calls, 3 arguments",
     "function f(a, b, c) { return a + b + c; }\n"
     "var s = 0; for (var i = 0; i < 3000000; i++) s = f(i, 1, 2); log(s);"},
    {"1M array fill + sum",
     "var a[1000000]; for (var i = 0; i < 1000000; i++) a[i] = i;\n"
     "var s = 0; for (var j = 0; j < 1000000; j++) s += a[j]; log(s);"},
    {"200,000 appends",
     "var s = \"\"; for (var i = 0; i < 200000; i++) s += \"x\"; log(s == \"\");"},
};

}  // namespace

int main() {
    kolvane::AddBuiltInModules();
    using namespace kolvane;
    TfsScript unit;
    unit.AddRTTI();
    for (const Case& entry : kCases) {
        TfsScript script;
        script.SetParent(&unit);
        std::string result;
        script.AddMethod(
            u"procedure log(s: Variant)",
            TfsCallMethodNewEvent([&result](std::int32_t, TfsClassVariable*, const std::u16string&,
                                            TfsMethodHelper& caller) {
                result = TextToUtf8(caller.ParamValues(0).ValueToText());
                return Variant::Null();
            }));
        script.syntaxType_ = u"Js";
        script.SetText(Utf8ToText(entry.source));
        const auto start = std::chrono::steady_clock::now();
        try {
            if (!script.Run()) result = "compile error: " + TextToUtf8(script.errorMsg_);
        } catch (const Error& error) {
            result = "runtime error: " + error.Message();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-26s %8.3f s   %s\n", entry.name, seconds, result.c_str());
    }
    return 0;
}
