// `+=` on a text grows it in place whatever the right side is, so an append loop stays linear,
// and a right side that changes the target still sees the value read before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/engine/script_test_host.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

// The shortest of three runs of [count] appends of an expression, in seconds.
double AppendLoopSeconds(int count) {
    const std::string source = "var s = \"\"; var c = \"c\"; for (var i = 0; i < " +
                               std::to_string(count) +
                               "; i++) { s += \"a\" + \"b\"; s += c + \"d\"; } log(length(s));";
    double best = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ScriptTestHost host;
        const auto start = std::chrono::steady_clock::now();
        const std::string result = host.Run(source);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result, std::to_string(4 * count));
        best = std::min(best, spent.count());
    }
    return best;
}

TEST(AppendScaling, ExpressionAppendsGrowLinearly) {
    const double small = AppendLoopSeconds(25000);
    const double large = AppendLoopSeconds(200000);
    std::printf("[ scaling  ] 25000 appends %.4f s, 200000 appends %.4f s\n", small, large);
    // Eight times the appends: about 8 times the time when linear, 64 when quadratic.
    EXPECT_LT(large, small * 24);
}

TEST(AppendScaling, RightSideSeesTheValueReadBeforeIt) {
    ScriptTestHost host;
    EXPECT_EQ(
        host.Run("var s = \"x\"; function f() { s = \"y\"; return \"z\"; } "
                 "s += f(); log(s); var t = \"p\"; function g() { t += \"q\"; return \"r\"; } "
                 "t += g(); log(t); var n = 1; n += 2 + 3; log(n);"),
        "xz|pr|6");
}

}  // namespace
}  // namespace kolvane
