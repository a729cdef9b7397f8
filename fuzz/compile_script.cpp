// Fuzzes the whole compile path — tokenizer, grammar walker and program builder — and runs what
// compiles. The first input byte picks the language (0 Js, 1 Pascal, 2 C, 3 Basic; the
// environment variable KOLVANE_FUZZ_GRAMMAR fixes it); the rest is the script text, one
// character per byte, or UTF-8 when the second byte is 0xFF.
//
// The script's parent unit holds only the built-in function library, so a run cannot touch
// files or the network; a watchdog stops each run after a few milliseconds, so endless loops
// end too.
// Checked: compiling ends with true, or false with a message and a line:column position (or
// an empty one for errors that carry none); every runtime failure arrives as kolvane::Error.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "engine/script.h"
#include "library/sys_functions.h"
#include "util/charset.h"
#include "util/error.h"

namespace {

// Calls Terminate on a script unless the run ends first.
class Watchdog {
  public:
    Watchdog(kolvane::TfsScript& script, std::chrono::milliseconds limit)
        : thread_([this, &script, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!condition_.wait_for(lock, limit, [this] { return done_; })) script.Terminate();
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        condition_.notify_one();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool done_ = false;
    std::thread thread_;
};

kolvane::TfsScript& BuiltinsUnit() {
    static kolvane::TfsScript* unit = [] {
        auto* script = new kolvane::TfsScript();
        script->addedBy_ = kolvane::kAddedByModules;
        script->Add(u"", kolvane::MakeSysFunctions(script).release());
        script->addedBy_ = 0;
        return script;
    }();
    return *unit;
}

// Whether [position] is empty or "line:column" with both numbers positive.
bool ValidPosition(const std::u16string& position) {
    if (position.empty()) return true;
    const std::size_t colon = position.find(u':');
    if (colon == std::u16string::npos) return false;
    auto positiveNumber = [](std::u16string_view digits) {
        if (digits.empty() || digits.size() > 9) return false;
        long value = 0;
        for (char16_t c : digits) {
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + (c - u'0');
        }
        return value >= 1;
    };
    const std::u16string_view text(position);
    return positiveNumber(text.substr(0, colon)) && positiveNumber(text.substr(colon + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    static const char16_t* const kLanguages[] = {u"Js", u"Pascal", u"C", u"Basic"};
    static const char* const fixedGrammar = std::getenv("KOLVANE_FUZZ_GRAMMAR");
    const int languageIndex = fixedGrammar ? std::atoi(fixedGrammar) % 4 : data[0] % 4;
    std::u16string text;
    if (size >= 2 && data[1] == 0xFF) {
        text = kolvane::Utf8ToText(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    } else {
        for (std::size_t i = 1; i < size; ++i) text.push_back(data[i]);
    }

    kolvane::TfsScript script;
    script.SetParent(&BuiltinsUnit());
    script.syntaxType_ = kLanguages[languageIndex];
    script.SetText(text);
    bool compiled = false;
    try {
        compiled = script.Compile();
    } catch (const kolvane::Error&) {
        return 0;  // a directive naming an unknown language, nesting too deep
    }
    if (!compiled) {
        if (script.errorMsg_.empty() || !ValidPosition(script.errorPos_)) std::abort();
        return 0;
    }
    Watchdog watchdog(script, std::chrono::milliseconds(20));
    try {
        script.Execute();
    } catch (const kolvane::Error&) {
        // Runtime errors are what a script may legitimately produce.
    }
    return 0;
}
