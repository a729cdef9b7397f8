// Times building the syntax tree (TfsILParser::MakeILScript) of generated Js scripts of 5,000,
// 10,000 and 20,000 lines, to show that the walk grows linearly with the script's length.
// The script repeats a block of typical statements (declarations, functions, conditions, loops,
// switch, try, calls with nested expressions); selecting the language is timed apart.
//
//     build-release/bench/syntax_tree_bench [ROUNDS]
//
// Prints, per size, the median time of ROUNDS builds (default 5), the time per line and the
// ratio to the time of the smallest size scaled by the line count (1.00 = linear).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/grammar_walker.h"
#include "util/charset.h"

namespace {

// A Js script of exactly [lines] lines, its lines joined by CR LF as the editor hands them over.
std::u16string GenerateJsScript(int lines) {
    static const char* const kBlock[] = {
        "var total%d = 0, names%d[10], label%d = \"item\" + %d;",
        "function step%d(x, &y) {",
        "  if (x >= 10 && y != 0 || !(x %% 3 == 1)) y = y * 2 + x / 3; else y -= 1;",
        "  return <page.title> + \"-\" + x;",
        "}",
        "for (var i%d = 0; i%d < 100; i%d++) total%d += step%d(i%d, total%d);",
        "while (total%d > 1000) { total%d = total%d div 2; if (total%d == 7) break; }",
        "switch (total%d) { case 1, 2..5: log(\"low\"); default: log(names%d[0].Text); }",
        "try { obj%d = new TStringList; obj%d.Add(label%d) } finally obj%d.Free();",
        "do total%d--; while (total%d > 0 && total%d in [1, 3, 5]);",
    };
    const int blockLines = sizeof(kBlock) / sizeof(kBlock[0]);
    std::string text;
    char line[512];
    for (int i = 0; i < lines; ++i) {
        const int n = i / blockLines;
        std::snprintf(line, sizeof line, kBlock[i % blockLines], n, n, n, n, n, n, n, n);
        text += line;
        text += "\r\n";
    }
    return kolvane::Utf8ToText(text);
}

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int sizes[] = {5000, 10000, 20000};

    std::printf("%8s %12s %14s %12s %10s\n", "lines", "median ms", "us per line", "tree items",
                "vs linear");
    double baseMsPerLine = 0;
    for (int lines : sizes) {
        const std::u16string script = GenerateJsScript(lines);
        std::vector<double> times;
        int items = 0;
        for (int round = 0; round < rounds; ++round) {
            kolvane::ILBuildContext context;
            kolvane::TfsILParser walker(context);
            walker.SelectLanguage(u"Js");
            const auto start = std::chrono::steady_clock::now();
            const bool built = walker.MakeILScript(script);
            times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
            if (!built) {
                std::fprintf(stderr, "build failed: %s at %s\n",
                             kolvane::TextToUtf8(context.errorMsg).c_str(),
                             kolvane::TextToUtf8(context.errorPos).c_str());
                return 1;
            }
            items = walker.ILScript().Root()->Items(0)->Count();
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        const double msPerLine = median / lines;
        if (baseMsPerLine == 0) baseMsPerLine = msPerLine;
        std::printf("%8d %12.1f %14.2f %12d %10.2f\n", lines, median, msPerLine * 1000, items,
                    msPerLine / baseMsPerLine);
    }

    kolvane::ILBuildContext context;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        kolvane::TfsILParser walker(context);
        walker.SelectLanguage(u"Js");
    }
    std::printf("SelectLanguage(\"Js\"): %.3f ms\n",
                Milliseconds(std::chrono::steady_clock::now() - start) / 100);
    return 0;
}
