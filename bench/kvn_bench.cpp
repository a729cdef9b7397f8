// Runs one Js script file with the engine alone (no runner), for the peer benchmarks in
// bench/scripts/: a script under a unit holding the built-in modules, with an `lg` host
// function that prints its argument on stdout.
//
//   kvn_bench FILE.kvn     exit status 0 on success, 1 on a compile or runtime error
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "hostlib/automation/automation_library.h"
#include "engine/binding.h"
#include "engine/script.h"
#include "library/builtin_modules.h"
#include "util/charset.h"
#include "util/error.h"

int main(int argc, char** argv) {
    kolvane::AddBuiltInModules();
    kolvane::RegisterAutomationClasses();
    using namespace kolvane;
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvn_bench FILE.kvn\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "kvn_bench: cannot read %s\n", argv[1]);
        return 2;
    }
    std::ostringstream source;
    source << file.rdbuf();

    TfsScript unit;
    unit.AddRTTI();
    TfsScript script;
    script.SetParent(&unit);
    script.AddMethod(u"procedure lg(s: Variant)",
                     TfsCallMethodNewEvent([](std::int32_t, TfsClassVariable*,
                                              const std::u16string&, TfsMethodHelper& caller) {
                         const std::string line = TextToUtf8(caller.ParamValues(0).ValueToText());
                         std::fwrite(line.data(), 1, line.size(), stdout);
                         std::fputc('\n', stdout);
                         return Variant::Null();
                     }));
    script.syntaxType_ = u"js";
    script.SetText(Utf8ToText(source.str()));
    try {
        if (!script.Compile()) {
            std::fprintf(stderr, "compile error: %s at %s\n", TextToUtf8(script.errorMsg_).c_str(),
                         TextToUtf8(script.errorPos_).c_str());
            return 1;
        }
        script.Execute();
    } catch (const Error& error) {
        std::fprintf(stderr, "runtime error: %s\n", error.Message().c_str());
        return 1;
    }
    return 0;
}
