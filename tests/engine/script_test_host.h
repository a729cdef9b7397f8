// A small host for engine tests: a unit script holding the built-in modules (as the global unit
// does) and a run script under it with a "log" function that collects its lines, so scripts can
// be run end to end before the runner exists.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/binding.h"
#include "engine/script.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane::testing {

class ScriptTestHost {
  public:
    ScriptTestHost() {
        unit_.AddRTTI();
        script_.SetParent(&unit_);
        script_.AddMethod(
            u"procedure log(s: Variant)",
            TfsCallMethodNewEvent([this](std::int32_t, TfsClassVariable*, const std::u16string&,
                                         TfsMethodHelper& caller) {
                lines_.push_back(TextToUtf8(caller.ParamValues(0).ValueToText()));
                return Variant::Null();
            }));
    }

    TfsScript& Script() { return script_; }
    TfsScript& Unit() { return unit_; }
    std::vector<std::string>& Lines() { return lines_; }

    // Compiles [source] in [language]; the compile error as "MESSAGE at POS" when it fails.
    std::string Compile(std::string_view source, std::u16string_view language = u"Js") {
        script_.syntaxType_ = language;
        script_.SetText(Utf8ToText(source));
        if (script_.Compile()) return "";
        return TextToUtf8(script_.errorMsg_) + " at " + TextToUtf8(script_.errorPos_);
    }

    // Compiles and runs [source]: the logged lines joined by "|", then "!ERROR: message" for an
    // uncaught runtime error, or "COMPILE: message at pos".
    std::string Run(std::string_view source, std::u16string_view language = u"Js") {
        lines_.clear();
        const std::string compileError = Compile(source, language);
        if (!compileError.empty()) return "COMPILE: " + compileError;
        std::string tail;
        try {
            script_.Execute();
        } catch (const Error& error) {
            tail = "!" + error.ClassName() + ": " + error.Message();
        }
        std::string result;
        for (const std::string& line : lines_) {
            if (!result.empty()) result += "|";
            result += line;
        }
        if (!tail.empty()) result += (result.empty() ? "" : "|") + tail;
        return result;
    }

  private:
    TfsScript unit_;
    TfsScript script_;
    std::vector<std::string> lines_;
};

// Runs [source] (Js) in a fresh test host on a thread of its own and terminates it once the script called ready();
// the logged lines, each followed by "|".
inline std::string TerminateDuring(const char* source) {
    ScriptTestHost host;
    std::atomic<bool> ready{false};
    host.Script().AddMethod(u"procedure ready",
                            TfsCallMethodNewEvent([&](std::int32_t, TfsClassVariable*,
                                                      const std::u16string&, TfsMethodHelper&) {
                                ready = true;
                                return Variant::Null();
                            }));
    if (!host.Compile(source).empty()) return "compile failed";
    std::thread runner([&] { host.Script().Execute(); });
    while (!ready) std::this_thread::yield();
    host.Script().Terminate();
    runner.join();
    std::string result;
    for (const std::string& line : host.Lines()) result += line + "|";
    return result;
}

}  // namespace kolvane::testing
